#!/usr/bin/env bash
# Saves that cannot finish, run for real: the mount would pass the file-size
# limit (ulimit -f, as on shared machines), or the program is told to end
# (logout, shutdown, Ctrl+C, a timer's alarm, a signal from another program,
# a closed pipe) while the save waits for a slow disk, or the earlier mount
# is read-only. None of them may leave a temporary file behind or touch an
# earlier mount; a private earlier mount stays private. (Every other signal
# that ends a process is sent to the save alone by
# tests/platform/signals_during_save.sh.)
#
# Usage: interrupted_save.sh PROGRAM
# Needs ORVESSA_TESTDATA_DIR; the signal cases need strace (skipped where
# the system does not let it trace).
source "$(dirname "$0")/lib.sh"

program=$1
rocket=$(e2e_test_data photos/skimage_rocket.jpg)
output="Orvessa ～ rocket.jpg"

# A folder with the photo and an earlier mount (mode $1); sets FOLDER, EARLIER
# (a copy of the earlier mount to compare with) and BEFORE (the listing).
prepare() {
  local mode=$1
  FOLDER=$(mktemp -d "$E2E_SCRATCH/$E2E_CASE_NAME.XXXXXX")
  cp "$rocket" "$FOLDER/rocket.jpg"
  EARLIER="$FOLDER.earlier"
  printf 'an earlier mount\n' >"$EARLIER"
  cp "$EARLIER" "$FOLDER/$output"
  chmod "$mode" "$FOLDER/$output"
  BEFORE=$(e2e_snapshot "$FOLDER")
}

check_folder_as_before() {
  cmp -s "$EARLIER" "$FOLDER/$output" || e2e_fail "the earlier mount was changed"
  [[ "$(e2e_snapshot "$FOLDER")" == "$BEFORE" ]] ||
    e2e_fail "the folder changed: before"$'\n'"$BEFORE"$'\n'"after"$'\n'"$(e2e_snapshot "$FOLDER")"
}

# The save fails in the middle of the screen: the error box comes, and once
# it is dismissed the window stays until it is closed; the run ends with 0.
expect_failed_save() {
  local main box
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  e2e_expect_arrived "$main" "the box"
  e2e_press "$box" Return
  e2e_wait_window_gone "$box" "the error box"
  sleep 0.5
  e2e_program_running || e2e_fail "the program ended after the box; a failed save leaves the window up"
  e2e_window_shown "$main" || e2e_fail "the window went away after the failed save"
  e2e_close_window "$main"
  e2e_expect_clean_exit "the program, closed after the failed save"
}

file_size_limit() {
  E2E_CASE_NAME=limit prepare 644
  # 8 KiB: the mount is several times larger. SIGXFSZ keeps its default
  # action, as in any shell.
  e2e_start --minute 45 --cwd "$FOLDER" bash -c 'trap - XFSZ; ulimit -f 8 && exec "$@"' limit "$program" rocket.jpg
  expect_failed_save
  check_folder_as_before
}

read_only_mount() {
  E2E_CASE_NAME=read-only prepare 444
  e2e_start --minute 45 --cwd "$FOLDER" "$program" rocket.jpg
  expect_failed_save
  check_folder_as_before
  [[ "$(stat -c %a "$FOLDER/$output")" == 444 ]] || e2e_fail "the read-only mount is now $(stat -c %a "$FOLDER/$output")"
}

private_mount() {
  E2E_CASE_NAME=private prepare 600
  e2e_start --minute 45 --cwd "$FOLDER" "$program" rocket.jpg
  local box
  box=$(e2e_wait_window "Orvessa")
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program, after the report was dismissed"
  [[ "$(stat -c %a "$FOLDER/$output")" == 600 ]] || e2e_fail "the private mount came back $(stat -c %a "$FOLDER/$output")"
  e2e_check_mount_file "$FOLDER/$output"
}

can_trace() {
  strace -f -o /dev/null true 2>/dev/null && return 0
  echo "skipped: strace cannot trace processes here"
  return 1
}

# LeakSanitizer (in the sanitizer build) cannot look for leaks in a traced
# process, and says so by failing the run.
untraced_leak_check="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# After the rename the folder itself is flushed, so that a power cut after
# the report keeps the new mount under its name.
folder_flushed() {
  E2E_CASE_NAME=flushed prepare 644
  can_trace || return 0
  local trace="$FOLDER.trace"
  e2e_start --cwd "$FOLDER" --env "$untraced_leak_check" strace -f -qq -y -o "$trace" -e trace=fsync,rename,renameat,renameat2 \
    "$program" "$FOLDER/rocket.jpg"
  local box
  box=$(e2e_wait_window "Orvessa")
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program, after the report was dismissed"
  # strace -y names each descriptor's file: "fsync(7</path/to/folder>)".
  awk -v folder="$(realpath "$FOLDER")" '
    /rename.*orvessa-save-.*Orvessa/ && / = 0$/ { renamed = 1; next }
    renamed && index($0, "fsync(") && index($0, "<" folder ">)") && / = 0$/ { flushed = 1 }
    END { exit !flushed }' "$trace" ||
    e2e_fail "the folder was not flushed after the rename:"$'\n'"$(grep -E 'fsync|rename' "$trace")"
}

# Waits for the save's temporary file to be written in full (its size stops
# changing), and prints its name.
wait_for_temporary_file() {
  local deadline=$((SECONDS + E2E_WAIT)) file size last=-1
  while ((SECONDS < deadline)); do
    file=$(find "$FOLDER" -maxdepth 1 -name '.orvessa-save-*' -print -quit)
    if [[ -n "$file" ]]; then
      size=$(stat -c %s "$file" 2>/dev/null || echo 0)
      ((size > 0 && size == last)) && { echo "$file"; return 0; }
      last=$size
    fi
    e2e_program_running || e2e_fail "the program ended before its save began"
    sleep 0.1
  done
  e2e_fail "no temporary file of the save appeared within ${E2E_WAIT}s"
}

# The save is held at its flush to the disk for 10 s (strace delays fsync),
# the signal comes meanwhile: the program removes its temporary file and
# ends by that signal.
signal_during_save() {
  local signal=$1
  E2E_CASE_NAME=$signal prepare 644
  can_trace || return 0
  # No faked clock here: the edge the window comes from does not matter.
  # --default-signal: a background job starts with SIGINT ignored; a
  # program started from a terminal has it at its default.
  e2e_start --cwd "$FOLDER" --env "$untraced_leak_check" env --default-signal="$signal" \
    strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=10000000 "$program" rocket.jpg
  local main pid
  main=$(e2e_wait_window "Orvessa！")
  pid=$(e2e_window_pid "$main")
  wait_for_temporary_file >/dev/null
  kill -s "$signal" "$pid"
  local deadline=$((SECONDS + E2E_WAIT))
  while e2e_program_running && ((SECONDS < deadline)); do sleep 0.05; done
  e2e_program_running && e2e_fail "the program did not end within ${E2E_WAIT}s of $signal"
  local status=0 expected
  wait "$E2E_PROGRAM_GROUP" || status=$?
  E2E_PROGRAM_GROUP=""
  expected=$((128 + $(kill -l "$signal")))
  ((status == expected)) || e2e_fail "the run ended with status $status, not $expected (ended by $signal)"
  check_folder_as_before
}

e2e_begin 1024x768
e2e_need strace realpath
e2e_case "$(basename "$program"): file-size limit during the save" file_size_limit
e2e_case "$(basename "$program"): read-only earlier mount" read_only_mount
e2e_case "$(basename "$program"): private earlier mount" private_mount
e2e_case "$(basename "$program"): folder flushed after the rename" folder_flushed
for signal in TERM HUP INT USR1 ALRM PIPE; do
  e2e_case "$(basename "$program"): SIG$signal during the save" signal_during_save "$signal"
done
e2e_finish
