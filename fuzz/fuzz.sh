#!/usr/bin/env bash
# Fuzzes the picture intake: builds the fuzz targets when needed, then runs
# each in turn, one process at a time, for the given seconds (default 600).
#
#   fuzz/fuzz.sh [seconds-per-target] [target...]
#
# Targets: fuzz_jpeg_intake, fuzz_bmp_intake, fuzz_colour_profile, and
# fuzz_<kind>_intake for each other kind this build reads (png, gif, webp,
# heif, tiff, jxl); all of them when none is named.
# The working corpus lives outside the repository and grows from run to run;
# the seed pictures are read in place. Seeds, limits and dictionary are the
# ones the build gives each target (fuzz/CMakeLists.txt), so fuzzing starts
# from what the fuzz tests run over. Inputs that crash, leak, run out of
# memory or time out are written to the artifacts folder printed at the end;
# a crash ends that target's run and the script goes on with the next one,
# unless FUZZ_KEEP_GOING=1: then libFuzzer runs its fuzzing in one child
# process at a time, keeping every failing input and carrying on.
#
# Environment:
#   ORVESSA_FUZZ_BUILD     build folder (default <repo>/build-fuzz)
#   ORVESSA_FUZZ_SCRATCH   corpora, artifacts and logs (default /tmp)
#   FUZZ_KEEP_GOING        1: carry on past crashes, timeouts and running out of memory
#   FUZZ_ARGS              further libFuzzer flags, e.g. "-use_value_profile=1"
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
seconds=${1:-600}
shift || true
targets=("$@")
build=${ORVESSA_FUZZ_BUILD:-$top/build-fuzz}
scratch=${ORVESSA_FUZZ_SCRATCH:-/tmp}
corpora=$scratch/orvessa-fuzz-corpus
artifacts=$scratch/orvessa-fuzz-artifacts
logs=$scratch/orvessa-fuzz-logs

if [[ ! -f $build/build.ninja ]]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVESSA_BUILD_FUZZERS=ON -DORVESSA_BUILD_BENCH=OFF >/dev/null
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  # The build writes an arguments file for each target it has.
  mapfile -t targets < <(cd "$build/fuzz" && ls ./*.args | sed 's|^\./||; s|\.args$||')
fi
# One compile at a time: the machine is shared.
cmake --build "$build" --target "${targets[@]}" -j1

# Leaks a library makes on its own, out of our code's reach, are listed
# there and not reported; the fuzz tests use the same list.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$top/tests/lsan.supp"

keep_going=()
[[ ${FUZZ_KEEP_GOING:-} == 1 ]] && keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

summary=()
for target in "${targets[@]}"; do
  arguments_file=$build/fuzz/$target.args
  if [[ ! -f $arguments_file ]]; then
    echo "unknown target: $target" >&2
    exit 2
  fi
  mapfile -t arguments <"$arguments_file"
  mkdir -p "$corpora/$target" "$artifacts/$target" "$logs"
  log=$logs/$target.log
  # Inputs that once failed make good seeds, but one that still fails would
  # end the run before it starts: they join only when their tests all pass.
  regressions=$here/regressions/$target
  if [[ -d $regressions ]]; then
    if ctest --test-dir "$build/fuzz" -R "^${target}_regression_" >"$logs/$target.regressions.log" 2>&1; then
      arguments+=("$regressions")
    else
      echo "note: an input in $regressions still fails (see $logs/$target.regressions.log); fuzzing without them"
    fi
  fi
  echo "== $target for ${seconds}s (log: $log)"
  started=$SECONDS
  kept_before=$(find "$artifacts/$target" -type f | wc -l)
  set +e
  # The working corpus comes first: libFuzzer adds what it finds to the first
  # folder only, so the seeds are never written to.
  # shellcheck disable=SC2086 # FUZZ_ARGS is a list of flags
  "$build/fuzz/$target" "$corpora/$target" "${arguments[@]}" -max_len=65536 -report_slow_units=3 \
    -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/$target/" \
    "${keep_going[@]}" ${FUZZ_ARGS:-} >"$log" 2>&1
  status=$?
  set -e
  elapsed=$((SECONDS - started))
  # A single process ends with its stats; the forking one only has its
  # progress lines ("#<runs>: cov: ...").
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [[ -n $execs ]] || execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+' || true)
  found=$(($(find "$artifacts/$target" -type f | wc -l) - kept_before))
  result="ok"
  if [[ $status -ne 0 || $found -gt 0 ]]; then
    result="FAILED (exit $status, $found failing inputs kept): see $log"
  fi
  summary+=("$target: ${execs:-?} runs in ${elapsed:-?}s, ${last:-no stats}; $result")
done

echo
echo "corpora:   $corpora"
echo "artifacts: $artifacts"
for line in "${summary[@]}"; do echo "$line"; done
