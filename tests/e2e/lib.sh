# Shared by the end-to-end scripts: a private X server, the programs run on
# it with their boxes answered by key presses, and checks on what they saved.
#
# Source it, then call e2e_begin. Every case of a script runs in a subshell
# through e2e_case, so that one failing case reports itself and the others
# still run; the script fails at the end (e2e_finish) when any case failed.
#
# Works without DISPLAY, without stdin and with or without a window manager
# (e2e_start_wm). The main window is never managed: it draws its own frame,
# so its outer position is its X position and it is 606 x 622 for its
# 600 x 600 picture.

# Each case changes E2E_* variables inside its own subshell on purpose.
# shellcheck disable=SC2030,SC2031

set -euo pipefail
shopt -s inherit_errexit

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# How long one program run may take before it counts as hung. The sanitizer
# build is several times slower, and the test machine may be busy.
E2E_RUN_LIMIT=${E2E_RUN_LIMIT:-240}
# Waits last until what is waited for happens (a window shows, a run ends)
# or what it waits on ends; this only ends a wait that would hang.
E2E_WAIT=${E2E_WAIT:-180}

# The clock is faked by preloading libfaketime itself: its wrapper program
# keeps a semaphore per process id that a killed run leaves behind, and a
# later run given the same id then fails to start.
E2E_FAKETIME_LIBRARY=${E2E_FAKETIME_LIBRARY:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}

e2e_failed_cases=()
e2e_case_count=0

# --- set-up and tear-down

e2e_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "e2e: $tool is missing (see scripts/setup-debian.sh)" >&2; exit 1; }
  done
}

e2e_python() {
  # pyenv's shim takes about a second per call; the system one does not.
  if [[ -x /usr/bin/python3 ]]; then /usr/bin/python3 "$@"; else python3 "$@"; fi
}

# Starts the private X server (size WxH, default 1024x768) and a scratch
# folder ($E2E_SCRATCH); both go away when the script ends, however it ends.
e2e_begin() {
  local size=${1:-1024x768}
  e2e_need Xvfb xdotool xwininfo xprop xev xrdb djpeg timeout setpriv
  [[ -f "$E2E_FAKETIME_LIBRARY" ]] || { echo "e2e: $E2E_FAKETIME_LIBRARY is missing (libfaketime)" >&2; exit 1; }
  E2E_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/orvessa-e2e.XXXXXX")
  E2E_XVFB_PID=""
  trap e2e_end EXIT
  trap 'exit 130' INT TERM HUP

  # Nothing from the caller's desktop may leak into the runs: the program
  # must pick the private server, and the desktop's URL handlers and
  # session services stay out of it.
  unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME BROWSER DEFAULT_BROWSER \
    XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID SESSION_MANAGER \
    LC_ALL
  export LANG=C.UTF-8
  export XDG_RUNTIME_DIR="$E2E_SCRATCH/runtime"
  # A session bus that is not there: nothing of the caller's session is
  # reached, and none is launched (libdbus would try when the address is
  # unset, and leaks on the way).
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_SCRATCH/no-session-bus"
  mkdir -m 700 "$XDG_RUNTIME_DIR"

  # -displayfd picks a free display number and writes it once the server
  # accepts connections, so parallel tests never collide.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$E2E_SCRATCH/display" \
    </dev/null >"$E2E_SCRATCH/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local deadline=$((SECONDS + 30)) number=""
  while ((SECONDS < deadline)); do
    number=$(head -n 1 "$E2E_SCRATCH/display" 2>/dev/null || true)
    [[ "$number" =~ ^[0-9]+$ ]] && break
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "e2e: Xvfb did not start:" >&2
    cat "$E2E_SCRATCH/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$number"
  xwininfo -root >/dev/null || { echo "e2e: cannot reach Xvfb on $DISPLAY" >&2; exit 1; }
}

e2e_end() {
  local status=$?
  if [[ -n "${E2E_WM_PID:-}" ]]; then
    kill -TERM -- "-$E2E_WM_PID" 2>/dev/null || true
    wait "$E2E_WM_PID" 2>/dev/null || true
  fi
  if [[ -n "${E2E_XVFB_PID:-}" ]]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
  fi
  if [[ -n "${E2E_SCRATCH:-}" && -d "$E2E_SCRATCH" ]]; then
    chmod -R u+rwX "$E2E_SCRATCH" 2>/dev/null || true
    rm -rf "$E2E_SCRATCH"
  fi
  exit "$status"
}

# e2e_start_wm NAME: runs a window manager on the private server for the rest
# of the script (none, openbox, xfwm4, metacity, mutter, kwin_x11) and
# returns once it has taken over the screen.
e2e_start_wm() {
  local name=$1
  E2E_WM_PID=""
  [[ $name == none ]] && return 0
  local -a command
  case $name in
    mutter) command=(mutter --x11 --replace) ;;
    kwin_x11) command=(kwin_x11 --replace) ;;
    metacity) command=(metacity --replace) ;;
    xfwm4) command=(xfwm4 --replace) ;;
    openbox) command=(openbox --replace) ;;
    *) echo "e2e: no such window manager: $name" >&2; exit 1 ;;
  esac
  e2e_need "${command[0]}" dbus-run-session setsid
  # Nothing of the caller's settings is read. A session bus of its own
  # (some managers read their settings through one) goes with it: the
  # manager runs in a process group of its own, ended whole at the end.
  GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 HOME="$E2E_SCRATCH" XDG_CONFIG_HOME="$E2E_SCRATCH/config" \
    setsid dbus-run-session -- "${command[@]}" </dev/null >"$E2E_SCRATCH/wm.log" 2>&1 &
  E2E_WM_PID=$!
  e2e_await_start "$name" "$E2E_WM_PID" "$E2E_SCRATCH/wm.log" e2e_manager_is_there
  # It says it is there before it manages anything: it has started once it
  # manages a window (and marks it so, as managers do).
  xmessage -name orvessa-e2e-probe -geometry 40x20+0+0 probe </dev/null >"$E2E_SCRATCH/probe.log" 2>&1 &
  local probe=$!
  e2e_await_start "$name" "$E2E_WM_PID" "$E2E_SCRATCH/wm.log" e2e_probe_managed
  kill "$probe"
  wait "$probe" 2>/dev/null || true
}

# The starting manager manages the probe window. Until it does, the probe
# asks again to be shown: a manager taking over the screen leaves a window
# mapped before it to itself, and one starting up may pass over a request
# that came meanwhile (openbox on a busy machine).
e2e_probe_managed() {
  local id root parent
  id=$(xdotool search --classname orvessa-e2e-probe 2>/dev/null | tail -n 1)
  [[ -n "$id" ]] || return 1
  e2e_manages orvessa-e2e-probe && return 0
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  parent=$(xwininfo -children -id "$id" 2>/dev/null | awk '/Parent window id:/ { print $4 }')
  # Framed already: the manager is at it.
  [[ "$parent" == "$root" ]] || return 1
  e2e_window_shown "$id" && xdotool windowunmap --sync "$id" 2>/dev/null
  xdotool windowmap "$id" 2>/dev/null
  return 1
}

# A manager says it is there by naming its check window on the root.
e2e_manager_is_there() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# e2e_manages NAME: the manager manages the window whose instance is NAME.
e2e_manages() {
  local id
  for id in $(xdotool search --classname "$1" 2>/dev/null); do
    xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state: Normal' && return 0
  done
  return 1
}

# e2e_await_start NAME PID LOG COMMAND...: waits until COMMAND succeeds;
# when the process PID ends first (or E2E_WAIT passes: it hangs), the script
# ends with the last lines of LOG.
e2e_await_start() {
  local name=$1 pid=$2 log=$3 deadline=$((SECONDS + E2E_WAIT))
  shift 3
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= deadline)); then
      echo "e2e: $name did not start:" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# e2e_case NAME FUNCTION ARGS...: runs one case in a subshell and records
# whether it failed.
e2e_case() {
  local name=$1
  shift
  # E2E_ONLY (a regular expression) picks cases by name, for debugging.
  [[ -z "${E2E_ONLY:-}" || "$name" =~ $E2E_ONLY ]] || return 0
  ((e2e_case_count += 1))
  echo "--- $name"
  # Not run as a condition: inside one, bash would ignore errexit.
  local status=0
  set +e
  (
    set -e
    E2E_CASE=$name
    E2E_PROGRAM_GROUP="" E2E_WATCH_PID=""
    trap e2e_case_end EXIT
    "$@"
  ) </dev/null
  status=$?
  set -e
  if ((status == 0)); then
    echo "ok: $name"
  else
    echo "FAILED: $name" >&2
    e2e_failed_cases+=("$name")
  fi
}

e2e_case_end() {
  local status=$?
  if [[ -n "${E2E_WATCH_PID:-}" ]]; then
    kill "$E2E_WATCH_PID" 2>/dev/null || true
    wait "$E2E_WATCH_PID" 2>/dev/null || true
  fi
  # Whatever the case left running goes with it (stopped ones included).
  if [[ -n "${E2E_PROGRAM_GROUP:-}" ]] && kill -0 "$E2E_PROGRAM_GROUP" 2>/dev/null; then
    kill -CONT -- "-$E2E_PROGRAM_GROUP" 2>/dev/null || true
    kill -KILL -- "-$E2E_PROGRAM_GROUP" 2>/dev/null || true
    wait "$E2E_PROGRAM_GROUP" 2>/dev/null || true
  fi
  exit "$status"
}

e2e_finish() {
  if ((${#e2e_failed_cases[@]})); then
    echo "${#e2e_failed_cases[@]} of $e2e_case_count cases failed:" >&2
    printf '  %s\n' "${e2e_failed_cases[@]}" >&2
    exit 1
  fi
  echo "all $e2e_case_count cases passed"
}

# Ends the current case as failed, with what the program printed.
e2e_fail() {
  echo "FAIL [$E2E_CASE]: $*" >&2
  if [[ -n "${E2E_PROGRAM_LOG:-}" && -s "$E2E_PROGRAM_LOG" ]]; then
    echo "  program output (last lines):" >&2
    tail -n 40 "$E2E_PROGRAM_LOG" | sed 's/^/    /' >&2
  fi
  if [[ -n "${DISPLAY:-}" ]]; then
    echo "  windows on the screen:" >&2
    xwininfo -root -children 2>/dev/null | grep -E '^ +0x' | sed 's/^ */    /' >&2 || true
  fi
  exit 1
}

# --- running a program

# e2e_start [options] PROGRAM ARGS...: starts the program in the background
# in its own process group and returns at once.
#   --minute MM   the local clock reads HH:MM:00 when it starts (libfaketime;
#                 only the wall clock is faked, so the program's timers run)
#   --tz ZONE     TZ for the run (default: a half-hour zone, so that a
#                 program reading UTC instead of local time would be caught)
#   --cwd DIR     working folder (default: the scratch folder)
#   --as-user U   run as this user (only when running as root)
#   --env VAR=VAL extra environment (repeatable)
#   --held HOLD   the program runs on a display of its own that follows its
#                 window's moves by its own requests (x11_trace.py) and holds
#                 it where HOLD says ("[N:]CONDITION" over the corner's x
#                 and y), however busy the machine is; e2e_trace_wait hears
#                 what the run does, e2e_trace_go_on lets it go on
e2e_start() {
  local minute="" tz="IST-5:30" cwd="$E2E_SCRATCH" user="" held=""
  local -a extra_env=()
  while (($#)); do
    case $1 in
      --minute) minute=$2; shift 2 ;;
      --tz) tz=$2; shift 2 ;;
      --cwd) cwd=$2; shift 2 ;;
      --as-user) user=$2; shift 2 ;;
      --env) extra_env+=("$2"); shift 2 ;;
      --held) held=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local -a command=(env)
  # As another user, that user's own home and runtime folder stand in for
  # ours (the runtime folder, where runs take turns, made in the scratch
  # folder: nothing is left in the temporary folder).
  if [[ -n "$user" ]]; then
    local runtime="$E2E_SCRATCH/runtime-$user"
    if [[ ! -d "$runtime" ]]; then
      mkdir -m 700 "$runtime"
      chown "$user" "$runtime"
    fi
    command=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups --
      env XDG_RUNTIME_DIR="$runtime" HOME=/nonexistent)
  fi
  command+=(TZ="$tz" "${extra_env[@]}")
  if [[ -n "$minute" ]]; then
    # libfaketime is preloaded; ASan (when the build has it) must then be
    # told not to insist on being first.
    command+=(FAKETIME_DONT_FAKE_MONOTONIC=1 "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
      "LD_PRELOAD=$E2E_FAKETIME_LIBRARY" "FAKETIME=@2024-05-01 10:$minute:00")
  fi
  command+=("$@")
  E2E_PROGRAM_LOG=$(mktemp "$E2E_SCRATCH/program-log.XXXXXX")
  chmod 666 "$E2E_PROGRAM_LOG"
  if [[ -n "$held" ]]; then
    e2e_trace_start --cwd "$cwd" /usr/bin/python3 "$E2E_DIR/x11_trace.py" 606 622 "$held" -- "${command[@]}"
    return 0
  fi
  # timeout runs in a process group of its own; the group id is its pid.
  (cd "$cwd" && exec timeout -k 5 "$E2E_RUN_LIMIT" "${command[@]}" </dev/null >"$E2E_PROGRAM_LOG" 2>&1) &
  E2E_PROGRAM_GROUP=$!
}

# e2e_trace_start [--cwd DIR] COMMAND...: starts a helper that follows a run and talks
# line by line (x11_trace.py, wayland_trace.py) in the background, in a
# process group of its own (E2E_PROGRAM_GROUP) and within the run's time
# limit: it hears e2e_trace_go_on through a pipe, what it says goes into
# E2E_TRACE_LOG (e2e_trace_wait reads it), and what the run prints into
# E2E_PROGRAM_LOG.
e2e_trace_start() {
  local cwd=$E2E_SCRATCH
  if [[ $1 == --cwd ]]; then
    cwd=$2
    shift 2
  fi
  E2E_PROGRAM_LOG=${E2E_PROGRAM_LOG:-$(mktemp "$E2E_SCRATCH/program-log.XXXXXX")}
  E2E_TRACE_LOG=$(mktemp "$E2E_SCRATCH/trace.XXXXXX")
  E2E_TRACE_SEEN=0
  local pipe
  pipe=$(mktemp -u "$E2E_SCRATCH/trace-in.XXXXXX")
  mkfifo "$pipe"
  (cd "$cwd" && exec timeout -k 5 "$E2E_RUN_LIMIT" "$@" <"$pipe" >"$E2E_TRACE_LOG" 2>>"$E2E_PROGRAM_LOG") &
  E2E_PROGRAM_GROUP=$!
  exec {E2E_TRACE_IN}>"$pipe"
  rm -f "$pipe"
}

# e2e_trace_wait WHAT: waits until a run started with --held reports WHAT
# (stopped, box, unboxed, ended: see x11_trace.py) after what was heard
# before; sets E2E_TRACE_LINE to that line. A run that ends first fails the
# case, unless WHAT is "ended".
e2e_trace_wait() {
  local what=$1 deadline=$((SECONDS + E2E_WAIT)) line
  local -a lines
  while ((SECONDS < deadline)); do
    mapfile -t -s "$E2E_TRACE_SEEN" lines <"$E2E_TRACE_LOG"
    for line in "${lines[@]}"; do
      ((E2E_TRACE_SEEN += 1))
      if [[ "$line" == "$what"* ]]; then
        E2E_TRACE_LINE=$line
        return 0
      fi
      [[ "$line" == ended* ]] && e2e_fail "the program ended (${line#ended }) before it was $what"
    done
    if ! kill -0 "$E2E_PROGRAM_GROUP" 2>/dev/null && ((${#lines[@]} == 0)); then
      # It may have said its last between the read above and its end.
      mapfile -t -s "$E2E_TRACE_SEEN" lines <"$E2E_TRACE_LOG"
      ((${#lines[@]})) && continue
      e2e_fail "the run ended before it was $what"
    fi
    sleep 0.02
  done
  e2e_fail "the run was not $what within ${E2E_WAIT}s"
}

# The run held by --held goes on.
e2e_trace_go_on() { echo continue >&"$E2E_TRACE_IN"; }

# Prints each place the run held by --held gave its window so far ("LEFT TOP
# WIDTH HEIGHT" a line, in order).
e2e_trace_places() { sed -n 's/^placed //p' "$E2E_TRACE_LOG"; }

# Waits for the program to end; fails unless it ends with exit code 0.
e2e_expect_clean_exit() {
  local what=${1:-"the program"}
  local deadline=$((SECONDS + E2E_WAIT))
  while kill -0 "$E2E_PROGRAM_GROUP" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
  if kill -0 "$E2E_PROGRAM_GROUP" 2>/dev/null; then
    e2e_fail "$what did not end within ${E2E_WAIT}s"
  fi
  local status=0
  wait "$E2E_PROGRAM_GROUP" || status=$?
  E2E_PROGRAM_GROUP=""
  ((status == 124)) && e2e_fail "$what hung and was killed after ${E2E_RUN_LIMIT}s"
  ((status == 0)) || e2e_fail "$what ended with exit code $status instead of 0"
}

e2e_program_running() { [[ -n "${E2E_PROGRAM_GROUP:-}" ]] && kill -0 "$E2E_PROGRAM_GROUP" 2>/dev/null; }

# --- windows

# Prints the id of a shown window whose name is exactly NAME (names are
# compared whole: the box "Orvessa" is not the window "Orvessa！").
e2e_find_window() {
  local name=$1 id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$name" ]]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Waits until a window named exactly NAME is shown and prints its id.
e2e_wait_window() {
  local name=$1 deadline=$((SECONDS + E2E_WAIT)) id
  while ((SECONDS < deadline)); do
    if id=$(e2e_find_window "$name"); then
      echo "$id"
      return 0
    fi
    e2e_program_running || e2e_fail "the program ended before a window named \"$name\" was shown"
    sleep 0.05
  done
  e2e_fail "no window named \"$name\" was shown within ${E2E_WAIT}s"
}

# Waits until the window is no longer shown.
e2e_wait_window_gone() {
  local id=$1 what=$2 deadline=$((SECONDS + E2E_WAIT))
  while ((SECONDS < deadline)); do
    e2e_window_shown "$id" || return 0
    sleep 0.05
  done
  e2e_fail "$what was still shown after ${E2E_WAIT}s"
}

e2e_window_shown() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# Prints "LEFT TOP WIDTH HEIGHT" of the window on the screen.
e2e_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF }
    /^ *Height:/ { h = $NF }
    END { if (w == "") exit 1; print x, y, w, h }'
}

# Prints the child of the root window that holds the window: the frame a
# window manager put around it, or the window itself.
e2e_toplevel() {
  local id root parent
  id=$(printf '0x%x' "$1")
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  while parent=$(xwininfo -children -id "$id" 2>/dev/null | awk '/Parent window id:/ { print $4 }') &&
    [[ -n "$parent" && "$parent" != "$root" ]]; do
    id=$parent
  done
  echo "$id"
}

# Prints "LEFT TOP WIDTH HEIGHT" of the window with the frame a window
# manager drew around it (as the manager tells it: some managers' frame
# windows also hold invisible borders to grab for resizing).
e2e_outer_geometry() {
  local x y w h left=0 right=0 top=0 bottom=0 extents
  read -r x y w h < <(e2e_geometry "$1")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  [[ -n "$extents" ]] && read -r left right top bottom <<<"$extents"
  echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}

# Prints the root window's children, topmost first.
e2e_stacking() {
  xwininfo -root -children | awk '/^ +0x/ { print $1 }'
}

# Fails unless nothing shown above the window covers any of it, the windows
# named after it (top-levels) excepted.
e2e_check_nothing_over() {
  local main=$1 main_top id allowed info x y w h mx my mw mh
  shift
  main_top=$(e2e_toplevel "$main")
  read -r mx my mw mh < <(e2e_geometry "$main_top")
  local -a order
  mapfile -t order < <(e2e_stacking)
  for id in "${order[@]}"; do
    [[ $id == "$main_top" ]] && return 0
    for allowed in "$@"; do [[ $id == "$allowed" ]] && continue 2; done
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    grep -q 'Class: InputOnly' <<<"$info" && continue
    read -r x y w h < <(e2e_geometry "$id") || continue
    if ((x < mx + mw && mx < x + w && y < my + mh && my < y + h && w > 1 && h > 1)); then
      e2e_fail "window $id ($w x $h at $x, $y) lies over the window; stacking, topmost first: ${order[*]:0:12}"
    fi
  done
  e2e_fail "the window $main_top is not among the root window's children"
}

# Fails unless the box lies directly over the window, and nothing else that
# is shown lies over either.
e2e_check_box_over() {
  local box=$1 main=$2 box_top main_top
  box_top=$(e2e_toplevel "$box")
  main_top=$(e2e_toplevel "$main")
  local -a order
  mapfile -t order < <(e2e_stacking)
  local i box_at=-1 main_at=-1
  for i in "${!order[@]}"; do
    [[ ${order[i]} == "$box_top" ]] && box_at=$i
    [[ ${order[i]} == "$main_top" ]] && main_at=$i
  done
  ((box_at >= 0 && main_at == box_at + 1)) ||
    e2e_fail "the box ($box_top) is not directly over the window ($main_top); stacking, topmost first: ${order[*]:0:12}"
  e2e_check_nothing_over "$box" && e2e_check_nothing_over "$main" "$box_top"
}

# Fails unless the window (id) has come to rest in the middle of the 1024 x
# 768 screen, where the slide from one of the four edges stops it (outer
# size 606 x 622). WHAT names the box that came with it.
e2e_expect_arrived() {
  local id=$1 what=$2 place
  place=$(e2e_geometry "$id")
  case $place in
    "209 94 606 622" | "204 73 606 622" | "209 44 606 622" | "238 73 606 622") ;;
    *) e2e_fail "$what came with the window at $place, not in the middle" ;;
  esac
}

# e2e_mount PROGRAM PHOTO MINUTE COPY: a whole run on a copy of PHOTO (from
# the edge MINUTE chooses), its report answered; the mount is copied to COPY.
e2e_mount() {
  local program=$1 photo=$2 minute=$3 copy=$4 folder box
  folder=$(e2e_folder_with "$photo" mount)
  e2e_start --minute "$minute" "$program" "$folder/rocket.jpg"
  e2e_wait_window "Orvessa！" >/dev/null
  box=$(e2e_wait_window "Orvessa")
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program"
  cp "$folder/Orvessa ～ rocket.jpg" "$copy"
}

# e2e_held_on_the_way: for a run started with --held, waits until it is
# held and sets HELD_X and HELD_Y to where its window is.
e2e_held_on_the_way() {
  e2e_trace_wait stopped
  read -r _ HELD_X HELD_Y _ <<<"$E2E_TRACE_LINE"
}

# e2e_expect_ended_on_the_way FOLDER BEFORE HOW: after a run held with
# --held on its way in from the bottom was closed (HOW says how) and let go
# on, it ends at once, cleanly and without a box, the window never reaches
# the middle, and the photo's FOLDER is as it was (BEFORE: its e2e_snapshot).
e2e_expect_ended_on_the_way() {
  local folder=$1 before=$2 how=$3
  e2e_trace_wait ended
  ! grep -q '^box' "$E2E_TRACE_LOG" || e2e_fail "the run went on to a box after $how"
  e2e_expect_clean_exit "the program, after $how"
  [[ "$(e2e_trace_places | tail -n 1)" != "209 44 606 622" ]] || e2e_fail "the window slid on to the middle after $how"
  [[ "$(e2e_snapshot "$folder")" == "$before" ]] ||
    e2e_fail "the folder changed after $how:"$'\n'"$(e2e_snapshot "$folder")"
}

# Presses KEY in the window: it gets the keyboard focus first, then the key
# goes through the X server as a typed one would.
e2e_press() {
  local id=$1 key=$2
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  xdotool key "$key"
}

# Fails unless the box is a modal one that belongs to the window and lies
# directly over it.
e2e_check_box_belongs_to() {
  local box=$1 owner=$2 properties
  properties=$(xprop -id "$box" WM_TRANSIENT_FOR _NET_WM_STATE)
  grep -qi "window id # $(printf '0x%x' "$owner")\$" <<<"$properties" ||
    e2e_fail "the box does not belong to the window $(printf '0x%x' "$owner"): $properties"
  # Only a window manager reads the state; no manager handles a box the
  # program stacks itself.
  if ! xwininfo -id "$box" | grep -q 'Override Redirect State: yes'; then
    grep -q '_NET_WM_STATE_MODAL' <<<"$properties" || e2e_fail "the box is not modal: $properties"
  fi
  e2e_check_box_over "$box" "$owner"
}

# Waits until the window has the keyboard focus.
e2e_await_focus() {
  local id=$1 deadline=$((SECONDS + E2E_WAIT))
  until [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$(($1))" ]]; do
    ((SECONDS < deadline)) || e2e_fail "window $id did not get the keyboard"
    sleep 0.02
  done
}

# Asks the window to close, as a window manager's close box does.
e2e_close_window() {
  e2e_python "$E2E_DIR/close_window.py" "$1" || e2e_fail "could not ask window $1 to close"
}

# The process behind the window (as the window says).
e2e_window_pid() {
  xdotool getwindowpid "$1" 2>/dev/null || e2e_fail "window $1 does not name its process"
}

# Records from now on every top-level window's creation and every change of
# its place or size (the X server reports each one), so that a slide can be
# followed step by step without racing it.
e2e_watch_windows() {
  E2E_WATCH_LOG=$(mktemp "$E2E_SCRATCH/windows.XXXXXX")
  xev -root -event substructure -event property >"$E2E_WATCH_LOG" 2>&1 &
  E2E_WATCH_PID=$!
  e2e_watch_sync
}

# Returns once the watcher has written down everything that happened so
# far: the X server reports in order, so once a root property change made
# now is in the log, so is all before it.
e2e_watch_sync() {
  local marker="_ORVESSA_E2E_MARK_$RANDOM$RANDOM" deadline=$((SECONDS + E2E_WAIT))
  until grep -q "($marker)" "$E2E_WATCH_LOG"; do
    ((SECONDS < deadline)) || e2e_fail "the window watcher (xev) fell silent"
    xprop -root -f "$marker" 8s -set "$marker" 1
    sleep 0.05
  done
}

# Prints "LEFT TOP WIDTH HEIGHT" for each place the window had, from its
# creation on, in order.
e2e_window_track() {
  local hex
  hex=$(printf '0x%x' "$1")
  e2e_watch_sync
  awk -v window="$hex" '
    /^(CreateNotify|ConfigureNotify) event/ { pending = 1; next }
    pending {
      pending = 0
      if (index($0, "window " window ", (") && match($0, /[(]-?[0-9]+,-?[0-9]+[)], width [0-9]+, height [0-9]+/)) {
        place = substr($0, RSTART, RLENGTH)
        gsub(/[(),]|width|height/, " ", place)
        $0 = place
        print $1, $2, $3, $4
      }
    }' "$E2E_WATCH_LOG"
}

# Prints "LEFT TOP WIDTH HEIGHT" of the place where the window was first
# mapped: the first place anyone could see it.
e2e_window_first_shown_at() {
  local hex
  hex=$(printf '0x%x' "$1")
  e2e_watch_sync
  awk -v window="$hex" '
    /^(CreateNotify|ConfigureNotify) event/ { pending = "place"; next }
    /^MapNotify event/ { pending = "map"; next }
    pending == "place" {
      pending = ""
      if (index($0, "window " window ", (") && match($0, /[(]-?[0-9]+,-?[0-9]+[)], width [0-9]+, height [0-9]+/)) {
        place = substr($0, RSTART, RLENGTH)
        gsub(/[(),]|width|height/, " ", place)
        split(place, at, " ")
        last = at[1] " " at[2] " " at[3] " " at[4]
      }
      next
    }
    pending == "map" {
      pending = ""
      if (index($0, "window " window ",")) { print last; exit }
    }' "$E2E_WATCH_LOG"
}

# --- files and pictures

# Prints the test picture RELATIVE (or the folder) of tests/data, where the
# build says it is.
e2e_test_data() {
  echo "${ORVESSA_TESTDATA_DIR:?ORVESSA_TESTDATA_DIR names the test pictures}${1:+/$1}"
}

# e2e_folder_with PHOTO NAME: makes a fresh folder in the scratch space
# with a copy of PHOTO as rocket.jpg, and prints it.
e2e_folder_with() {
  local photo=$1 folder
  folder=$(mktemp -d "$E2E_SCRATCH/$2.XXXXXX")
  cp "$photo" "$folder/rocket.jpg"
  echo "$folder"
}

# Lists a folder's entries (names with size and mode), to compare before and
# after a run.
e2e_snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%p %s %m\n' | LC_ALL=C sort)
}

# Decodes the JPEG into a PPM file; fails on any decoder complaint.
e2e_decode() {
  local jpeg=$1 ppm=$2 errors
  [[ "$(od -An -tx1 -N3 "$jpeg" | tr -d ' \n')" == "ffd8ff" ]] || e2e_fail "$jpeg does not start like a JPEG"
  errors=$(djpeg -pnm -outfile "$ppm" "$jpeg" 2>&1) || e2e_fail "$jpeg does not decode cleanly: $errors"
  [[ -z "$errors" ]] || e2e_fail "$jpeg decodes with complaints: $errors"
}

# e2e_pixels PPM X Y [X Y ...]: sets PPM_WIDTH, PPM_HEIGHT and PIXELS, one
# "R G B" per point, in order.
e2e_pixels() {
  local ppm=$1 output
  shift
  output=$(e2e_python "$E2E_DIR/ppm_pixels.py" "$ppm" "$@") || e2e_fail "cannot read the pixels of $ppm"
  mapfile -t PIXELS <<<"$output"
  read -r PPM_WIDTH PPM_HEIGHT <<<"${PIXELS[0]}"
  PIXELS=("${PIXELS[@]:1}")
}

# Luma as the artwork defines "dark": below 128.
e2e_luma() { echo $(((299 * $1 + 587 * $2 + 114 * $3) / 1000)); }

# Checks what every saved mount is: a JPEG that decodes cleanly to 600 x 600
# with white paper in its corners. Leaves the decoded picture in PPM.
e2e_check_mount_file() {
  local jpeg=$1 i r g b
  local -a corners=(3 3 596 3 3 596 596 596)
  PPM=$(mktemp "$E2E_SCRATCH/mount.XXXXXX")
  e2e_decode "$jpeg" "$PPM"
  e2e_pixels "$PPM" "${corners[@]}"
  [[ "$PPM_WIDTH x $PPM_HEIGHT" == "600 x 600" ]] || e2e_fail "the mount is $PPM_WIDTH x $PPM_HEIGHT, not 600 x 600"
  for i in 0 1 2 3; do
    read -r r g b <<<"${PIXELS[i]}"
    ((r >= 235 && g >= 235 && b >= 235)) ||
      e2e_fail "corner (${corners[2 * i]}, ${corners[2 * i + 1]}) of the mount is ($r,$g,$b), not white paper"
  done
}

# e2e_expect_centred ID WHAT [SCREEN_WIDTH SCREEN_HEIGHT]: fails unless the
# window lies in the middle of the screen (1024 x 768 unless given), to
# within a pixel.
e2e_expect_centred() {
  local id=$1 what=$2 width=${3:-1024} height=${4:-768} x y w h
  read -r x y w h < <(e2e_geometry "$id")
  (((x - (width - w) / 2) ** 2 <= 1 && (y - (height - h) / 2) ** 2 <= 1)) ||
    e2e_fail "$what at ($x, $y), $w x $h, is not centred on the $width x $height screen"
}
