#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given first). Further
# arguments go to CMake. ORVESSA_TARGETS (names separated by blanks) builds
# only those targets; everything is built by default.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
read -r -a targets <<<"${ORVESSA_TARGETS:-}"
if ((${#targets[@]})); then
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" -j"$(nproc)"
fi
