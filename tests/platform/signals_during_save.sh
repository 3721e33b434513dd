#!/usr/bin/env bash
# Every signal whose default action ends the process, sent while a save is
# held at its flush to the disk (strace delays fsync by 10 s): the save's
# temporary file is removed, the earlier file of that name is left as it
# was, and the process ends by the signal, as it would have without the
# save. One process per signal, all at once, each saving into a folder of
# its own with the program's save (save_probe).
#
# Usage: signals_during_save.sh SAVE_PROBE
# Skipped where strace cannot trace. Signals that someone took before the
# save set up its own handling (a sanitizer takes SEGV, BUS and FPE) are
# left to them, and skipped too.
set -euo pipefail
probe=$(realpath "$1")

signals=(HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 PIPE ALRM TERM STKFLT VTALRM PROF XCPU IO PWR SYS
  RTMIN RTMIN+1 RTMAX)

if ! strace -f -o /dev/null true 2>/dev/null; then
  echo "skipped: strace cannot trace processes here"
  exit 0
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvessa-signals.XXXXXX")
# Ends every process group still running (each runner's id is its group's).
cleanup() {
  local group
  for group in "$scratch"/*.group; do
    [[ -f "$group" ]] && kill -KILL -- "-$(cat "$group")" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

snapshot() { (cd "$1" && find . -printf '%p %s %m\n' | sort); }

# Each under strace, in a process group of its own, with every signal at its
# default (a background job starts with INT and QUIT ignored), without core
# files (they would land in the folder), and without the sanitizer's leak
# check, which cannot run in a traced process. A subshell waits for it and
# keeps its status, so that the shell reports no death by a signal.
for signal in "${signals[@]}"; do
  folder=$scratch/$signal
  mkdir "$folder"
  printf 'an earlier mount\n' >"$folder/mount.jpg"
  snapshot "$folder" >"$scratch/$signal.before"
  (
    setsid bash -c 'cd "$1" && ulimit -c 0 && exec env --default-signal \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=10000000 "$2" mount.jpg' \
      save "$folder" "$probe" >"$scratch/$signal.out" 2>"$scratch/$signal.err" </dev/null &
    echo $! >"$scratch/$signal.group"
    status=0
    wait $! || status=$?
    echo "$status" >"$scratch/$signal.status"
  ) 2>/dev/null &
done

failures=0
fail() {
  echo "FAIL: SIG$1: $2" >&2
  [[ -s "$scratch/$1.err" ]] && sed 's/^/    /' "$scratch/$1.err" >&2
  failures=$((failures + 1))
}

# Waits until the save's temporary file holds everything (it is then held
# at its flush), and prints the probe's process id.
held_save() {
  local signal=$1 folder=$scratch/$1 deadline=$((SECONDS + 60)) file
  while ((SECONDS < deadline)); do
    file=$(find "$folder" -maxdepth 1 -name '.orvessa-save-*' -print -quit)
    if [[ -n "$file" && "$(stat -c %s "$file" 2>/dev/null)" == 100000 ]]; then
      head -n 1 "$scratch/$signal.out"
      return 0
    fi
    [[ -f "$scratch/$signal.status" ]] && return 1
    sleep 0.05
  done
  return 1
}

declare -A sent=()
for signal in "${signals[@]}"; do
  number=$(kill -l "$signal")
  if ! pid=$(held_save "$signal"); then
    fail "$signal" "the save never got to its flush"
    continue
  fi
  if [[ " $(sed -n 's/^taken//p' "$scratch/$signal.out") " == *" $number "* ]]; then
    echo "skipped: SIG$signal, which the process had given a handler of its own"
    kill -KILL -- "-$(cat "$scratch/$signal.group")" 2>/dev/null || true
    continue
  fi
  kill -s "$signal" "$pid"
  sent[$signal]=$number
done

wait
for signal in "${!sent[@]}"; do
  status=$(cat "$scratch/$signal.status")
  folder=$scratch/$signal
  ((status == 128 + sent[$signal])) || fail "$signal" "ended with status $status, not $((128 + sent[$signal]))"
  [[ "$(cat "$folder/mount.jpg")" == "an earlier mount" ]] || fail "$signal" "the earlier file was changed"
  [[ "$(snapshot "$folder")" == "$(cat "$scratch/$signal.before")" ]] ||
    fail "$signal" "the folder changed:"$'\n'"$(snapshot "$folder")"
done

if ((failures > 0)); then
  echo "$failures of ${#signals[@]} signals failed" >&2
  exit 1
fi
echo "all ${#sent[@]} signals sent during the save left the folder as it was"
