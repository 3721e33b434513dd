#!/usr/bin/env bash
# Two builds of the same sources give the same bytes: the Windows release
# is built a second time from the same sources and libraries in another
# folder, a day later by the clock (libfaketime), in another time zone and
# locale and with another umask, and every file of dist/ (both programs,
# the zip, the installer, the sources archive and the bill of materials)
# must be byte for byte the first build's.
#
# Usage: reproducible.sh SOURCES BUILD
#   SOURCES  the project's sources
#   BUILD    the first build's folder (its dist/, and its libraries in
#            libraries/prefix or where its CMake cache says)
set -euo pipefail
sources=$1
build=$2
libraries=$(sed -n 's/^ORVESSA_WINDOWS_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[[ -d "$libraries" ]] || { echo "reproducible: no Windows libraries in $build's cache" >&2; exit 1; }
faketime_library=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[[ -f "$faketime_library" ]] || { echo "reproducible: libfaketime is missing" >&2; exit 1; }

second="$build/second-build"
rm -rf "$second"
mkdir -p "$second"
started=$SECONDS
(
  umask 077
  export TZ=Pacific/Chatham LC_ALL=C.UTF-8 LD_PRELOAD="$faketime_library" FAKETIME="+1d" FAKETIME_DONT_FAKE_MONOTONIC=1
  unset SOURCE_DATE_EPOCH
  cmake -S "$sources" -B "$second" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$sources/cmake/mingw-w64-x86_64.cmake" \
    -DORVESSA_WINDOWS_PREFIX="$libraries" -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_TESTS=OFF \
    -DORVESSA_BUILD_BENCH=OFF >"$second.log" 2>&1
  cmake --build "$second" -j"$(nproc)" >>"$second.log" 2>&1
) || { echo "reproducible: the second build failed:" >&2; tail -n 30 "$second.log" >&2; exit 1; }
echo "second build in $second: $((SECONDS - started)) s"

failed=0
for file in "$build"/dist/*; do
  name=$(basename "$file")
  if [[ ! -f "$second/dist/$name" ]]; then
    echo "the second build made no $name" >&2
    failed=1
  elif cmp -s "$file" "$second/dist/$name"; then
    echo "same bytes: $name ($(stat -c %s "$file") bytes)"
  else
    echo "$name differs between the two builds, first at: $(cmp "$file" "$second/dist/$name" | head -n 1)" >&2
    failed=1
  fi
done
extra=$(comm -13 <(ls "$build/dist") <(ls "$second/dist"))
[[ -z "$extra" ]] || { echo "only the second build made: $extra" >&2; failed=1; }
((failed == 0)) && rm -rf "$second" "$second.log"
exit "$failed"
