#!/usr/bin/env bash
# Many photos dropped at once: the launcher starts one run per photo, and
# the runs take turns. At no moment is more than one run's window shown;
# each run slides in, saves its mount and reports as a single run does, and
# its report answers Return alone (nobody gives it the keyboard). A run
# killed while it waits, or while it slides, lets the next one go on.
#
# Usage: taking_turns.sh PROGRAM [MANAGER]
#   MANAGER: a window manager (see e2e_start_wm); none by default.
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/lib.sh"

program=$1
manager=${2:-none}
rocket=$(e2e_test_data photos/skimage_rocket.jpg)
photos=20

# The runs come from the top (the local clock reads :00), the shortest way.
# libfaketime is preloaded; ASan (when the build has it) must then be told
# not to insist on being first.
clock=(FAKETIME_DONT_FAKE_MONOTONIC=1 "LD_PRELOAD=$E2E_FAKETIME_LIBRARY" "FAKETIME=@2024-05-01 10:00:00" TZ=UTC
  "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")

# Reads the X server's events (e2e_watch_windows) and prints the most main
# windows (606 x 622) and the most windows of any kind that were ever shown
# at the same time.
most_shown_at_once() {
  awk '
    /^CreateNotify event/ { created = 1; next }
    /^MapNotify event/ { mapped = 1; next }
    /^(UnmapNotify|DestroyNotify) event/ { gone = 1; next }
    created {
      created = 0
      if (match($0, /window 0x[0-9a-f]+/)) {
        id = substr($0, RSTART + 7, RLENGTH - 7)
        main[id] = ($0 ~ /width 606, height 622/)
      }
      next
    }
    mapped || gone {
      if (match($0, /window 0x[0-9a-f]+/)) {
        id = substr($0, RSTART + 7, RLENGTH - 7)
        if (mapped && !(id in shown)) { shown[id] = 1; all++; if (main[id]) mains++ }
        if (gone && (id in shown)) { delete shown[id]; all--; if (main[id]) mains-- }
        if (mains > most_mains) most_mains = mains
        if (all > most_all) most_all = all
      }
      mapped = gone = 0
    }
    END { print most_mains + 0, most_all + 0 }' "$E2E_WATCH_LOG"
}

twenty_dropped_at_once() {
  local folder i
  folder=$(mktemp -d "$E2E_SCRATCH/dropped.XXXXXX")
  local -a dropped=()
  for ((i = 1; i <= photos; i++)); do
    cp "$rocket" "$folder/photo $i.jpg"
    dropped+=("$folder/photo $i.jpg")
  done
  # The launcher as a file manager has it: one run per dropped file. Each
  # run goes through a small wrapper that sets its clock and writes down how
  # it ended. The clock is preloaded into each run, not into gio: libfaketime
  # shares its state with the processes its first process starts, and ends
  # any of them that starts after that first process has gone.
  cat >"$E2E_SCRATCH/run-and-tell.sh" <<EOF
#!/bin/sh
env $(printf '%q ' "${clock[@]}")"$program" "\$1" >>"$E2E_SCRATCH/runs.log" 2>&1
echo \$? >"\$1.status"
EOF
  chmod +x "$E2E_SCRATCH/run-and-tell.sh"
  cat >"$E2E_SCRATCH/orvessa-e2e.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Orvessa under test
Exec=$E2E_SCRATCH/run-and-tell.sh %f
EOF
  e2e_watch_windows
  (cd "$E2E_SCRATCH" && exec timeout -k 5 "$E2E_RUN_LIMIT" \
    gio launch "$E2E_SCRATCH/orvessa-e2e.desktop" "${dropped[@]}" </dev/null >>"$E2E_SCRATCH/gio.log" 2>&1) ||
    e2e_fail "gio could not launch the runs: $(cat "$E2E_SCRATCH/gio.log")"

  # Every report is answered with Return alone, as it comes.
  local answered=0 box deadline=$((SECONDS + photos * 10 + E2E_WAIT))
  while ((answered < photos)); do
    if ((SECONDS >= deadline)); then
      # What the runs said, and how each that ended ended.
      tail -n 20 "$E2E_SCRATCH/runs.log" >&2 || true
      grep -H . "$folder"/*.status >&2 || true
      e2e_fail "$answered of $photos reports came in $((SECONDS - deadline + photos * 10 + E2E_WAIT)) s; the runs: $(pgrep -af "$folder/" || true)"
    fi
    if box=$(e2e_find_window "Orvessa"); then
      # Once it has the keyboard, as a report takes it when it comes.
      e2e_await_focus "$box"
      xdotool key Return
      local gone_by=$((SECONDS + E2E_WAIT))
      while e2e_window_shown "$box"; do
        ((SECONDS < gone_by)) || e2e_fail "report $((answered + 1)) did not go with Return alone"
        sleep 0.05
      done
      ((answered += 1))
    fi
    sleep 0.05
  done
  local ended_by=$((SECONDS + E2E_WAIT))
  while pgrep -f "$folder/" >/dev/null; do
    ((SECONDS < ended_by)) || e2e_fail "runs were left over: $(pgrep -af "$folder/")"
    sleep 0.1
  done

  local mains all
  read -r mains all < <(most_shown_at_once)
  ((mains == 1)) || e2e_fail "$mains windows of the runs were shown at the same time"
  ((all <= 2)) || e2e_fail "$all windows were shown at the same time (a window and its report are two)"
  local status mount
  for ((i = 1; i <= photos; i++)); do
    status=$(cat "$folder/photo $i.jpg.status" 2>/dev/null || echo none)
    [[ $status == 0 ]] || e2e_fail "the run on photo $i ended with $status"
    mount="$folder/Orvessa ～ photo $i.jpg"
    [[ -f "$mount" ]] || e2e_fail "photo $i was not mounted"
    if ((i == 1)); then
      e2e_check_mount_file "$mount"
    else
      cmp -s "$mount" "$folder/Orvessa ～ photo 1.jpg" || e2e_fail "the mount of photo $i differs from photo 1's"
    fi
  done
  echo "$photos runs, one at a time (at most $mains window and $all windows shown at once), $answered reports answered with Return"
}

# start_run FOLDER: starts the program on FOLDER/rocket.jpg in the
# background, from the bottom (the longest way); its process id is in
# RUN_PID, and it is killed when the case ends.
start_run() {
  (cd "$1" && exec env "${clock[@]}" "FAKETIME=@2024-05-01 10:30:00" "$program" "$1/rocket.jpg") \
    </dev/null >>"$E2E_SCRATCH/runs.log" 2>&1 &
  RUN_PID=$!
  started_runs+=("$RUN_PID")
}

# await_turn PID: waits until the run PID waits for its turn: it sleeps in
# flock (the system call 73 on x86-64, 32 on arm64), as nothing else in a run
# does.
await_turn() {
  local pid=$1 deadline=$((SECONDS + E2E_WAIT)) call
  while :; do
    read -r call _ <"/proc/$pid/syscall" 2>/dev/null || e2e_fail "run $pid ended while it should wait for its turn"
    case "$(uname -m):$call" in
      x86_64:73 | aarch64:32) return 0 ;;
    esac
    ((SECONDS < deadline)) || e2e_fail "run $pid does not wait for its turn (in system call $call)"
    sleep 0.02
  done
}

started_runs=()
end_started_runs() {
  local status=$? pid
  for pid in "${started_runs[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  (exit "$status")
  e2e_case_end
}

killed_waiting_or_sliding() {
  trap end_started_runs EXIT
  local first second third
  first=$(e2e_folder_with "$rocket" first)
  second=$(e2e_folder_with "$rocket" second)
  third=$(e2e_folder_with "$rocket" third)
  local before_first before_second
  before_first=$(e2e_snapshot "$first")
  before_second=$(e2e_snapshot "$second")
  e2e_watch_windows

  local first_pid second_pid third_pid main
  # The first, held on its way in, is killed there.
  e2e_start --minute 30 --tz UTC --held "y < 768" "$program" "$first/rocket.jpg"
  e2e_held_on_the_way
  main=$(e2e_wait_window "Orvessa！")
  first_pid=$(e2e_window_pid "$main")
  start_run "$second"
  second_pid=$RUN_PID
  start_run "$third"
  third_pid=$RUN_PID
  # Both wait for their turn (blocked in flock), showing nothing.
  await_turn "$second_pid"
  await_turn "$third_pid"
  # The second, killed while it waits, is gone, and nothing else.
  kill -KILL "$second_pid"
  wait "$second_pid" 2>/dev/null || true
  kill -KILL "$first_pid"
  e2e_trace_wait ended
  wait "$E2E_PROGRAM_GROUP" 2>/dev/null || true
  E2E_PROGRAM_GROUP=""

  # The third goes on and ends as a run ends.
  local third_main="" id
  deadline=$((SECONDS + E2E_WAIT))
  while [[ -z "$third_main" ]]; do
    ((SECONDS < deadline)) || e2e_fail "the third run did not go on after the others were killed"
    kill -0 "$third_pid" 2>/dev/null || e2e_fail "the third run ended without a window"
    if id=$(e2e_find_window "Orvessa！") && [[ "$(xdotool getwindowpid "$id" 2>/dev/null)" == "$third_pid" ]]; then
      third_main=$id
    fi
    sleep 0.05
  done
  E2E_PROGRAM_GROUP=$third_pid
  local box
  box=$(e2e_wait_window "Orvessa")
  e2e_await_focus "$box"
  xdotool key Return
  local status=0
  wait "$third_pid" || status=$?
  E2E_PROGRAM_GROUP=""
  ((status == 0)) || e2e_fail "the third run ended with $status"
  e2e_check_mount_file "$third/Orvessa ～ rocket.jpg"
  [[ "$(e2e_snapshot "$first")" == "$before_first" ]] || e2e_fail "the first run, killed, left: $(e2e_snapshot "$first")"
  [[ "$(e2e_snapshot "$second")" == "$before_second" ]] || e2e_fail "the second run, killed, left: $(e2e_snapshot "$second")"
  local mains
  read -r mains _ < <(most_shown_at_once)
  ((mains == 1)) || e2e_fail "$mains windows of the runs were shown at the same time"
  echo "a run killed while it waited and one killed on its way in: the next went on and mounted its photo"
}

e2e_begin 1024x768
e2e_need gio pgrep
e2e_start_wm "$manager"
name=$(basename "$program")
e2e_case "$name under $manager: $photos photos dropped at once" twenty_dropped_at_once
e2e_case "$name under $manager: runs killed while waiting and sliding" killed_waiting_or_sliding
e2e_finish
