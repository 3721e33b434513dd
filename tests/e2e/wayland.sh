#!/usr/bin/env bash
# A Wayland session without any X server and without layers: the program
# runs as a Wayland client of the compositor (weston here, without a screen)
# instead of giving up. The window does not slide (a Wayland client may not
# place it), but the mount is made, byte for byte the one made under X, and
# the report is shown centred over the window (a popup of it).
#
# Usage: wayland.sh PROGRAM
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/lib.sh"

program=$1
rocket=$(e2e_test_data photos/skimage_rocket.jpg)

under_x() {
  e2e_mount "$program" "$rocket" 45 "$E2E_SCRATCH/under-x.jpg"
}

start_compositor() {
  e2e_need weston setsid
  setsid weston --backend=headless-backend.so --socket=orvessa-e2e --width=1024 --height=768 --idle-time=0 \
    </dev/null >"$E2E_SCRATCH/weston.log" 2>&1 &
  E2E_WM_PID=$!
  e2e_await_start weston "$E2E_WM_PID" "$E2E_SCRATCH/weston.log" test -S "$XDG_RUNTIME_DIR/orvessa-e2e"
}

without_x() {
  [[ -f "$E2E_SCRATCH/under-x.jpg" ]] || e2e_fail "there is no mount from the run under X"
  local folder
  folder=$(e2e_folder_with "$rocket" wayland)
  # The protocol log names every window the program makes: the window by
  # its title, the report as a popup over it.
  e2e_start --minute 45 --env DISPLAY= --env WAYLAND_DISPLAY=orvessa-e2e --env WAYLAND_DEBUG=client \
    "$program" "$folder/rocket.jpg"
  local deadline=$((SECONDS + E2E_WAIT))
  until grep -q 'xdg_surface@[0-9]*\.get_popup(' "$E2E_PROGRAM_LOG"; do
    e2e_program_running || e2e_fail "the program ended without showing its report"
    ((SECONDS < deadline)) || e2e_fail "no report box was shown within ${E2E_WAIT}s"
    sleep 0.1
  done
  grep -q 'set_title("Orvessa！")' "$E2E_PROGRAM_LOG" || e2e_fail "the window was not shown"
  # The compositor puts the report where it says: centred over the window.
  local placed x y w h
  until placed=$(grep -o 'xdg_popup@[0-9]*\.configure([-0-9]*, [-0-9]*, [0-9]*, [0-9]*)' "$E2E_PROGRAM_LOG" | head -n 1) &&
    [[ -n "$placed" ]]; do
    ((SECONDS < deadline)) || e2e_fail "the compositor did not place the report"
    sleep 0.1
  done
  read -r x y w h <<<"$(sed 's/.*(//; s/[,)]//g' <<<"$placed")"
  ((x == (606 - w) / 2 && y == (622 - h) / 2)) ||
    e2e_fail "the report ($w x $h) lies at ($x, $y) in the window, not centred over it"
  cmp -s "$folder/Orvessa ～ rocket.jpg" "$E2E_SCRATCH/under-x.jpg" ||
    e2e_fail "the mount made on Wayland differs from the one made under X"
  echo "on Wayland: the window and the report were shown, and the mount is the one made under X"
  # Nothing here can press a key in the box; the case's end stops the program.
}

e2e_begin 1024x768
name=$(basename "$program")
E2E_ONLY="" e2e_case "$name: under X" under_x
start_compositor
e2e_case "$name: on Wayland without any X server" without_x
e2e_finish
