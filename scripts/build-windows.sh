#!/usr/bin/env bash
# Builds the Windows programs orvessa.exe and orvessa-color.exe (64-bit,
# Windows 10 and 11), their installer, a zip, the bill of materials and the
# sources archive of the libraries built in, on Debian 12 as root, and
# leaves them in build-windows/dist/ (or FOLDER/dist when the folder is
# given first). Further arguments go to CMake.
#
# It installs Debian's cross compiler and tools with apt, builds the
# libraries the programs link statically from Debian's own source packages
# of exactly the versions the Linux build links (scripts/windows-libraries.sh;
# kept in FOLDER/libraries for later builds: the first build takes the
# longest, 8 to 70 minutes on two cores as busy as they are), and
# cross-builds both programs from the same sources as the Linux ones.
#
# Where the machine's package sources no longer give those versions'
# sources, it stops and says which; ORVESSA_ALLOW_OLDER_SOURCES=1 builds
# from the sources they give instead, and the release's notices and bill of
# materials then say so.
#
# Two builds of the same commit, in any folder and at any time, give the
# same bytes: everything is dated by the last commit (or SOURCE_DATE_EPOCH).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-windows}
shift || true
mkdir -p "$build"
build=$(cd "$build" && pwd)

# The posix thread flavour of Debian's mingw-w64 (see
# cmake/mingw-w64-x86_64.cmake), nasm for libjpeg-turbo's and dav1d's SIMD
# code, meson for dav1d, what Debian's source packages are fetched and
# prepared with, Debian's zlib for mingw-w64 (for libpng, libtiff and the
# tests' PNG reader), NSIS for the installer, and python3-debian for the
# libraries' copyright files.
"$top/scripts/setup-debian.sh" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  nasm meson dpkg-dev autoconf automake libtool autopoint gettext libz-mingw-w64-dev nsis python3-debian

bash "$top/scripts/windows-libraries.sh" "$build/libraries"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DORVESSA_WINDOWS_PREFIX="$build/libraries/prefix" -DCMAKE_BUILD_TYPE=Release \
  -DORVESSA_BUILD_TESTS=OFF -DORVESSA_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
echo "Windows programs, installer, zip, bill of materials and sources archive: $build/dist"
ls -1 "$build/dist"
