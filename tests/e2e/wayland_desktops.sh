#!/usr/bin/env bash
# Whole runs in the Wayland sessions people use: GNOME's mutter, KDE's KWin
# and sway, each headless with XWayland and a terminal of its own holding
# the keyboard, the program started as a desktop starts it (gio launch of its
# installed desktop entry), keys pressed through the compositor as a
# keyboard sends them (mutter's remote-desktop interface, KWin's fake input,
# the virtual keyboard of wtype on sway), never on the X side. Each run is
# held at a step of its slide by what it asks of the compositor
# (wayland_trace.py, x11_trace.py), not by timing.
#
# Checked: the slide from each edge (and, where the compositor can show it,
# the screen mid-slide and at rest with the report), Return answering the
# report, the mount the same as the one made under X, the keyboard back
# with the terminal afterwards, nothing typed for the program reaching the
# terminal; Alt+F4 on the way in and at rest after a failed save closing the
# window, the terminal still there with the keyboard; with two outputs
# (sway), nothing of the window on the other one before it rests.
#
# The compositor runs in namespaces of its own (mounts with a private /tmp,
# network, processes), so that its display numbers and sockets never meet
# another run's, and everything it starts ends with it.
#
# Usage: wayland_desktops.sh COMPOSITOR BUILD PROGRAM
#   COMPOSITOR: mutter, kwin, sway, sway-outputs (two outputs) or weston
#   (which offers no way to press keys as a keyboard does: there, the slide
#   through XWayland, the window holding the keyboard, the report and the
#   mount)
# Needs ORVESSA_TESTDATA_DIR and root (namespaces, the compositor's user);
# exits with 77 (skipped) where namespaces cannot be had. With
# E2E_SCREENSHOTS=DIR the screenshots taken mid-slide and at rest are kept
# there.
compositor=$1 build=$2 program=$3

if [[ -z "${ORVESSA_E2E_NAMESPACES:-}" ]]; then
  if ((EUID != 0)) || ! unshare --mount --net --pid --fork --mount-proc true 2>/dev/null; then
    echo "skipped: the compositors run in namespaces of their own, which need root"
    exit 77
  fi
  exec unshare --mount --net --pid --fork --mount-proc env ORVESSA_E2E_NAMESPACES=1 bash "$0" "$@"
fi

# A private /tmp (X servers keep their lock files and sockets there), with
# what the test reads from the shared one (a build in a temporary folder)
# bound back into it.
private_tmp() {
  local kept path first
  exec {kept}</tmp
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  for path in "$@"; do
    [[ "$path" == /tmp/?* ]] || continue
    first=${path#/tmp/}
    first=${first%%/*}
    [[ -e "/tmp/$first" ]] && continue
    if [[ -d "/proc/self/fd/$kept/$first" ]]; then mkdir "/tmp/$first"; else touch "/tmp/$first"; fi
    # As given: mount would otherwise make the path canonical, which leads
    # to the new /tmp, and bind the empty folder onto itself.
    mount --no-canonicalize --bind "/proc/self/fd/$kept/$first" "/tmp/$first"
  done
  exec {kept}<&-
  mkdir -m 1777 /tmp/.X11-unix /tmp/.ICE-unix
  # And a private /dev/shm: libfaketime names its semaphore by the process
  # id, which in a namespace of its own is small and the same as in the
  # test beside it, which then took or removed it (a run ended at once).
  mount -t tmpfs -o mode=1777 tmpfs /dev/shm
}
here=$(cd "$(dirname "$0")" && pwd)
private_tmp "$here" "$build" "$program" "${ORVESSA_TESTDATA_DIR:-}" "${TMPDIR:-}"

source "$here/lib.sh"

program_name=$(basename "$program")
rocket=$(e2e_test_data photos/skimage_rocket.jpg)
# The screen (each output) is 1024 x 768; the window is 606 x 622 outside.
width=1024 height=768

e2e_need unshare gio weston-terminal dbus-daemon
case $compositor in
  mutter) e2e_need mutter ;;
  kwin) e2e_need kwin_wayland ;;
  sway | sway-outputs) e2e_need sway wtype grim runuser ;;
  weston) e2e_need weston xdotool xprop ;;
  *) echo "e2e: no such compositor: $compositor" >&2; exit 1 ;;
esac

# --- the session

# Starts the compositor with XWayland and a terminal holding the keyboard;
# sets WAYLAND_DISPLAY, DISPLAY (and XAUTHORITY), and what presses keys.
start_session() {
  local session="$E2E_SCRATCH/session"
  mkdir -m 755 "$session"
  chmod 755 "$E2E_SCRATCH"
  unset DISPLAY
  export XDG_RUNTIME_DIR="$session/runtime" HOME="$session/home"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  mkdir -m 755 "$HOME"
  # What the terminal is typed: every byte as it comes (raw).
  KEYS_TYPED="$session/typed"
  printf '#!/bin/sh\nstty raw -echo\nexec cat >%s\n' "$KEYS_TYPED" >"$session/record-keys"
  chmod 755 "$session/record-keys"
  case $compositor in
    mutter) start_mutter ;;
    kwin) start_kwin ;;
    sway | sway-outputs) start_sway ;;
    weston) start_weston ;;
  esac
  e2e_await_start "the terminal" "$TERMINAL_PID" "$session/terminal.log" test -e "$KEYS_TYPED"
  # Nothing can be typed on weston.
  [[ $compositor == weston ]] && return 0
  # The terminal has the keyboard: what is typed reaches it.
  e2e_await_start "the terminal's keyboard" "$TERMINAL_PID" "$session/terminal.log" typed_reaches_terminal
  : >"$KEYS_TYPED"
}

typed_reaches_terminal() {
  press text:a
  sleep 0.1
  [[ -s "$KEYS_TYPED" ]]
}

start_terminal() {
  "$@" weston-terminal --shell="$E2E_SCRATCH/session/record-keys" </dev/null >"$E2E_SCRATCH/session/terminal.log" 2>&1 &
  TERMINAL_PID=$!
}

start_mutter() {
  local session="$E2E_SCRATCH/session"
  # Buses of its own: a session bus, and a stand-in for the system bus on
  # which nothing answers (no login manager: a headless session).
  cat >"$session/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$session/system-bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow own="*"/><allow user="*"/></policy></busconfig>
EOF
  dbus-daemon --config-file="$session/system-bus.conf" --fork --nopidfile
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$session/system-bus"
  mount -t tmpfs tmpfs /run/systemd 2>/dev/null || true
  dbus-daemon --session --address="unix:path=$session/session-bus" --fork --nopidfile
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$session/session-bus"
  mutter --wayland --headless --virtual-monitor "${width}x$height" --wayland-display=orvessa-e2e \
    </dev/null >"$session/compositor.log" 2>&1 &
  COMPOSITOR_PID=$!
  e2e_await_start mutter "$COMPOSITOR_PID" "$session/compositor.log" test -S "$XDG_RUNTIME_DIR/orvessa-e2e"
  export WAYLAND_DISPLAY=orvessa-e2e
  e2e_await_start XWayland "$COMPOSITOR_PID" "$session/compositor.log" xwayland_is_there
  start_terminal
  start_keys "mutter's remote desktop" e2e_python "$E2E_DIR/session_keys.py"
}

# start_keys WHAT COMMAND...: runs what presses the keys, told line by line
# through a pair of pipes (see session_keys.py).
start_keys() {
  local what=$1 ready
  shift
  mkfifo "$E2E_SCRATCH/session/keys-in" "$E2E_SCRATCH/session/keys-out"
  "$@" <"$E2E_SCRATCH/session/keys-in" >"$E2E_SCRATCH/session/keys-out" 2>"$E2E_SCRATCH/session/keys.log" &
  exec {KEYS_IN}>"$E2E_SCRATCH/session/keys-in" {KEYS_OUT}<"$E2E_SCRATCH/session/keys-out"
  read -r -t "$E2E_WAIT" -u "$KEYS_OUT" ready || true
  [[ "$ready" == ready ]] || { echo "e2e: $what did not start:" >&2; cat "$E2E_SCRATCH/session/keys.log" >&2; exit 1; }
}

# The compositor's XWayland answers (the lowest display number: mutter
# keeps another for its own services).
xwayland_is_there() {
  local number
  number=$(find /tmp/.X11-unix -name 'X*' -type s -printf '%f\n' | tr -d X | sort -n | head -n 1)
  [[ -n "$number" ]] || return 1
  export DISPLAY=":$number"
  if [[ $compositor == mutter ]]; then
    XAUTHORITY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth*' | head -n 1)
    export XAUTHORITY
  fi
  case $compositor in
    # Its XWayland lets in the user it runs as alone.
    sway | sway-outputs) as_session_user env DISPLAY="$DISPLAY" xwininfo -root >/dev/null 2>&1 ;;
    *) xwininfo -root >/dev/null 2>&1 ;;
  esac
}

start_kwin() {
  local session="$E2E_SCRATCH/session"
  # The installed binary carries file capabilities that a container may
  # refuse to run; a copy has none.
  cp "$(command -v kwin_wayland)" "$session/kwin_wayland"
  # KWin hands its fake input only to programs whose desktop entry asks for
  # it by name.
  mkdir -p "$HOME/.local/share/applications"
  cat >"$HOME/.local/share/applications/orvessa-e2e-keys.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Orvessa test keys
Exec=$(readlink -f "$FAKE_INPUT_KEYS")
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
EOF
  dbus-daemon --session --address="unix:path=$session/session-bus" --fork --nopidfile
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$session/session-bus"
  KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$session/kwin_wayland" --virtual --xwayland --width "$width" \
    --height "$height" --socket orvessa-e2e </dev/null >"$session/compositor.log" 2>&1 &
  COMPOSITOR_PID=$!
  e2e_await_start KWin "$COMPOSITOR_PID" "$session/compositor.log" test -S "$XDG_RUNTIME_DIR/orvessa-e2e"
  export WAYLAND_DISPLAY=orvessa-e2e
  e2e_await_start XWayland "$COMPOSITOR_PID" "$session/compositor.log" xwayland_is_there
  start_terminal
  start_keys "KWin's fake input" "$FAKE_INPUT_KEYS"
}

start_sway() {
  local session="$E2E_SCRATCH/session" outputs=1
  [[ $compositor == sway-outputs ]] && outputs=2
  # sway will not run as root: it runs as nobody, its terminal too.
  chown nobody "$XDG_RUNTIME_DIR" "$HOME" "$session"
  cat >"$session/sway.conf" <<EOF
xwayland enable
output HEADLESS-1 resolution ${width}x$height position 0 0
output HEADLESS-2 resolution ${width}x$height position $width 0
focus output HEADLESS-1
EOF
  runuser -u nobody -- env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=$outputs \
    XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" HOME="$HOME" sway -c "$session/sway.conf" \
    </dev/null >"$session/compositor.log" 2>&1 &
  COMPOSITOR_PID=$!
  e2e_await_start sway "$COMPOSITOR_PID" "$session/compositor.log" sway_socket
  as_session_user() { runuser -u nobody -- env XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" "$@"; }
  e2e_await_start XWayland "$COMPOSITOR_PID" "$session/compositor.log" xwayland_is_there
  # A keyboard that stays: each wtype brings its own and takes it away again,
  # and a seat without any keyboard hands none to the program.
  as_session_user wtype -s 3600000 </dev/null >/dev/null 2>&1 &
  start_terminal as_session_user
}

start_weston() {
  local session="$E2E_SCRATCH/session"
  weston --backend=headless-backend.so --xwayland --socket=orvessa-e2e --width="$width" --height="$height" \
    --idle-time=0 </dev/null >"$session/compositor.log" 2>&1 &
  COMPOSITOR_PID=$!
  e2e_await_start weston "$COMPOSITOR_PID" "$session/compositor.log" test -S "$XDG_RUNTIME_DIR/orvessa-e2e"
  export WAYLAND_DISPLAY=orvessa-e2e
  e2e_await_start XWayland "$COMPOSITOR_PID" "$session/compositor.log" xwayland_is_there
  start_terminal
}

sway_socket() {
  local socket
  socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-*' -type s | head -n 1)
  [[ -n "$socket" ]] || return 1
  export WAYLAND_DISPLAY=${socket##*/}
}

# press KEYS: presses keys through the compositor (see session_keys.py).
press() {
  local line
  case $compositor in
    mutter | kwin)
      echo "$1" >&"$KEYS_IN"
      read -r -t "$E2E_WAIT" -u "$KEYS_OUT" line || e2e_fail "the keys \"$1\" were not pressed"
      ;;
    sway | sway-outputs)
      case $1 in
        text:*) as_session_user wtype "${1#text:}" ;;
        Alt_L+F4) as_session_user wtype -M alt -k F4 -m alt ;;
        *) as_session_user wtype -k "$1" ;;
      esac
      ;;
  esac
}

# screenshot FILE.ppm [OUTPUT]: what the compositor shows (nothing on
# mutter, which has no way to ask it).
screenshot() {
  case $compositor in
    kwin) e2e_python "$E2E_DIR/kwin_screenshot.py" Virtual-0 "$1" ;;
    sway | sway-outputs) as_session_user grim -t ppm -o "${2:-HEADLESS-1}" - >"$1" ;;
    *) return 1 ;;
  esac
  [[ -z "${E2E_SCREENSHOTS:-}" ]] || cp "$1" "$E2E_SCREENSHOTS/$compositor-$(basename "$1")"
}

# --- a run

# launch PHOTO STOP: starts the program on PHOTO as the desktop does, held at
# its STOP-th placement on the screen (0: never), and follows it.
launch() {
  local photo=$1 stop=$2
  local -a command=(gio launch "$E2E_SCRATCH/prefix/share/applications/$program_name.desktop" "$photo")
  # What the program prints comes with the case's failure.
  E2E_PROGRAM_LOG=$(mktemp "$E2E_SCRATCH/program-log.XXXXXX")
  export ORVESSA_TRACE_COPY=$E2E_PROGRAM_LOG
  # Both kinds of window are followed by what the program asks for: its own
  # Wayland surfaces, or its X windows where it goes through XWayland.
  if [[ $compositor == mutter || $compositor == weston ]]; then
    local hold=""
    ((stop > 0)) && hold="$stop: -606 < x < $width and -622 < y < $height"
    e2e_trace_start /usr/bin/python3 "$E2E_DIR/x11_trace.py" 606 622 "$hold" -- "${command[@]}"
  else
    e2e_trace_start /usr/bin/python3 "$E2E_DIR/wayland_trace.py" "$program_name" "$stop" -- "${command[@]}"
  fi
}

# follow WHAT: waits until the run reports WHAT (stopped, box, unboxed,
# ended); sets LAST to that line and PLACES to the window's places so far.
follow() {
  e2e_trace_wait "$1"
  LAST=$E2E_TRACE_LINE
  mapfile -t PLACES < <(e2e_trace_places)
}

go_on() { e2e_trace_go_on; }

# Fails unless the window, held at L T, came in from EDGE: the part of it on
# the screen lies against that edge.
expect_coming_from() {
  local edge=$1 left=$2 top=$3
  case $edge in
    left) ((left < 0 && left > -606 && top == 73)) ;;
    right) ((left > width - 606 && left < width && top == 73)) ;;
    top) ((top < 0 && top > -622 && left == 209)) ;;
    bottom) ((top > height - 622 && top < height && left == 209)) ;;
  esac || e2e_fail "held at ($left, $top), the window does not come in from the $edge edge"
}

# Fails unless what the terminal was typed is exactly TEXT.
expect_typed() {
  local typed
  typed=$(od -An -c "$KEYS_TYPED" | tr -s ' ' | sed 's/^ //')
  [[ "$typed" == "$1" ]] || e2e_fail "the terminal was typed \"$typed\", not \"$1\""
}

# The terminal still runs and has the keyboard: what is typed now reaches it.
expect_terminal_has_keyboard() {
  kill -0 "$TERMINAL_PID" 2>/dev/null || e2e_fail "the terminal is gone"
  : >"$KEYS_TYPED"
  press text:ok
  local deadline=$((SECONDS + E2E_WAIT))
  until [[ "$(tr -d '\0' <"$KEYS_TYPED")" == ok ]]; do
    ((SECONDS < deadline)) || e2e_fail "the terminal did not get the keyboard back: it got $(od -An -c "$KEYS_TYPED")"
    sleep 0.1
  done
}

expect_ended() {
  follow ended
  [[ "$LAST" == "ended 0" ]] || e2e_fail "the program ended with ${LAST#ended }, not 0"
}

# --- the cases

reference_mount() {
  e2e_mount "$program" "$rocket" 45 "$E2E_SCRATCH/under-x.jpg"
  e2e_decode "$E2E_SCRATCH/under-x.jpg" "$E2E_SCRATCH/under-x.ppm"
}

# from_edge MINUTE EDGE: a whole run from that edge, held on its way and
# looked at; Return answers the report.
from_edge() {
  local minute=$1 edge=$2 folder left top
  folder=$(e2e_folder_with "$rocket" "$edge")
  : >"$KEYS_TYPED"
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 FAKETIME_DONT_FAKE_MONOTONIC=1 \
    LD_PRELOAD=$E2E_FAKETIME_LIBRARY FAKETIME="@2024-05-01 10:$minute:00" \
    launch "$folder/rocket.jpg" 3
  follow stopped
  read -r _ left top _ <<<"$LAST"
  local held="$left $top"
  expect_coming_from "$edge" "$left" "$top"
  if screenshot "$E2E_SCRATCH/$edge-on-the-way.ppm"; then
    e2e_python "$E2E_DIR/screenshot_check.py" window "$E2E_SCRATCH/$edge-on-the-way.ppm" \
      "$E2E_SCRATCH/under-x.ppm" "$left" "$top" || e2e_fail "mid-slide, the screen does not show the window"
  fi
  go_on
  follow box
  local box_width box_height
  read -r _ box_width box_height <<<"$LAST"
  read -r left top _ <<<"${PLACES[-1]}"
  if screenshot "$E2E_SCRATCH/$edge-at-rest.ppm"; then
    e2e_python "$E2E_DIR/screenshot_check.py" window "$E2E_SCRATCH/$edge-at-rest.ppm" "$E2E_SCRATCH/under-x.ppm" \
      "$left" "$top" "$box_width" "$box_height" || e2e_fail "at rest, the screen does not show the window and report"
  fi
  press Return
  expect_ended
  cmp -s "$folder/Orvessa ～ rocket.jpg" "$E2E_SCRATCH/under-x.jpg" ||
    e2e_fail "the mount differs from the one made under X"
  # Nothing pressed for the program reached the terminal.
  expect_typed ""
  expect_terminal_has_keyboard
  echo "from the $edge: held at ($held) on the way, rested at ($left $top), Return answered, the same mount"
}

closed_on_the_way() {
  local folder before
  folder=$(e2e_folder_with "$rocket" closing)
  before=$(e2e_snapshot "$folder")
  : >"$KEYS_TYPED"
  launch "$folder/rocket.jpg" 3
  follow stopped
  press Alt_L+F4
  go_on
  follow ended
  ! grep -q '^box' "$E2E_TRACE_LOG" || e2e_fail "the run went on to a box after Alt+F4"
  [[ "$LAST" == "ended 0" ]] || e2e_fail "after Alt+F4 the program ended with \"$LAST\""
  [[ "$(e2e_snapshot "$folder")" == "$before" ]] || e2e_fail "the folder changed after Alt+F4 on the way"
  expect_typed ""
  expect_terminal_has_keyboard
  echo "Alt+F4 on the way in closed the window, saved nothing, and the terminal kept the keyboard"
}

closed_after_failed_save() {
  local folder
  folder=$(e2e_folder_with "$rocket" read-only)
  # Read-only for root too (until the case ends).
  mount --bind -o ro "$folder" "$folder"
  READ_ONLY_FOLDER=$folder
  trap end_read_only_case EXIT
  : >"$KEYS_TYPED"
  launch "$folder/rocket.jpg" 0
  follow box
  press Return
  # The box is gone, the window stays: Alt+F4 closes it.
  follow unboxed
  press Alt_L+F4
  expect_ended
  [[ ! -e "$folder/Orvessa ～ rocket.jpg" ]] || e2e_fail "a mount was saved in a read-only folder"
  expect_typed ""
  expect_terminal_has_keyboard
  echo "after a failed save Return dismissed the box and Alt+F4 closed the window at rest"
}

# On weston: the window slides in through XWayland from the left, held on
# its way; a window weston manages holds the keyboard for it; the report
# comes (closed as a window manager's close box closes it) and the mount is
# the one made under X.
through_xwayland() {
  local folder left top id holder=""
  folder=$(e2e_folder_with "$rocket" weston)
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 FAKETIME_DONT_FAKE_MONOTONIC=1 \
    LD_PRELOAD=$E2E_FAKETIME_LIBRARY FAKETIME="@2024-05-01 10:45:00" \
    launch "$folder/rocket.jpg" 3
  follow stopped
  read -r _ left top _ <<<"$LAST"
  expect_coming_from left "$left" "$top"
  for id in $(xdotool search --name '^Orvessa！$' 2>/dev/null); do
    [[ "$(e2e_geometry "$id")" == *" 1 1" ]] && holder=$id
  done
  [[ -n "$holder" ]] || e2e_fail "no window holds the keyboard for the one sliding in"
  xprop -id "$holder" WM_STATE | grep -q 'window state: Normal' ||
    e2e_fail "weston does not manage the window that holds the keyboard: $(xprop -id "$holder" WM_STATE)"
  go_on
  follow box
  local box
  box=$(e2e_wait_window "Orvessa")
  e2e_close_window "$box"
  expect_ended
  cmp -s "$folder/Orvessa ～ rocket.jpg" "$E2E_SCRATCH/under-x.jpg" ||
    e2e_fail "the mount differs from the one made under X"
  echo "through XWayland: held at ($left, $top) on the way, the keyboard held by a managed window, the same mount"
}

end_read_only_case() {
  local status=$?
  umount "$READ_ONLY_FOLDER"
  (exit "$status")
  e2e_case_end
}

# With a second output beside the first, the window from the right edge
# shows nothing on it before it rests.
nothing_on_the_other_output() {
  local folder left
  folder=$(e2e_folder_with "$rocket" outputs)
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 FAKETIME_DONT_FAKE_MONOTONIC=1 \
    LD_PRELOAD=$E2E_FAKETIME_LIBRARY FAKETIME="@2024-05-01 10:15:00" \
    launch "$folder/rocket.jpg" 3
  follow stopped
  read -r _ left _ <<<"$LAST"
  ((left + 606 > width)) || e2e_fail "held at $left, the window does not reach past the first output"
  screenshot "$E2E_SCRATCH/second-output.ppm" HEADLESS-2 || e2e_fail "no screenshot of the second output"
  e2e_python "$E2E_DIR/screenshot_check.py" blank "$E2E_SCRATCH/second-output.ppm" ||
    e2e_fail "the second output shows something while the window comes in beside it"
  screenshot "$E2E_SCRATCH/first-output.ppm" HEADLESS-1
  e2e_python "$E2E_DIR/screenshot_check.py" window "$E2E_SCRATCH/first-output.ppm" "$E2E_SCRATCH/under-x.ppm" \
    "$left" 73 || e2e_fail "the first output does not show the window's part on it"
  go_on
  follow box
  press Return
  expect_ended
  echo "held at $left with part of it beyond the first output, the second output showed nothing"
}

e2e_begin "${width}x$height"
[[ -n "${E2E_DEBUG:-}" ]] && set -x
FAKE_INPUT_KEYS="$(dirname "$program")/../tests/e2e/fake_input_keys"
[[ -x "$FAKE_INPUT_KEYS" ]] || FAKE_INPUT_KEYS=$(find "$build" -name fake_input_keys -type f -perm -u+x | head -n 1)
# Installed as a desktop installs it: the desktop entry is what gio starts.
cmake --install "$build" --prefix "$E2E_SCRATCH/prefix" >"$E2E_SCRATCH/install.log" 2>&1 ||
  { cat "$E2E_SCRATCH/install.log" >&2; exit 1; }
export PATH="$E2E_SCRATCH/prefix/bin:$PATH"
E2E_ONLY="" e2e_case "$program_name: the mount under X" reference_mount
# The X server of the reference goes: the compositor's XWayland is the only
# one from now on.
kill "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" 2>/dev/null || true
E2E_XVFB_PID=""
unset DISPLAY
start_session
if [[ $compositor == sway-outputs ]]; then
  e2e_case "$compositor: nothing on the other output" nothing_on_the_other_output
elif [[ $compositor == weston ]]; then
  e2e_case "$compositor: through XWayland" through_xwayland
else
  e2e_case "$compositor: from the top" from_edge 00 top
  e2e_case "$compositor: from the right" from_edge 15 right
  e2e_case "$compositor: from the bottom" from_edge 30 bottom
  e2e_case "$compositor: from the left" from_edge 45 left
  e2e_case "$compositor: Alt+F4 on the way in" closed_on_the_way
  e2e_case "$compositor: Alt+F4 at rest after a failed save" closed_after_failed_save
fi
e2e_finish
