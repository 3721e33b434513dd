#!/usr/bin/env bash
# Builds the libraries the Windows programs link statically (libjpeg-turbo,
# libexif, Little CMS, libpng, giflib, libwebp, libtiff, libde265, dav1d,
# libheif, brotli, highway, libjxl) and GoogleTest for their tests, for
# 64-bit Windows, from Debian's own source packages of exactly the versions
# the Linux build links, so that both systems decode and encode alike.
#
# Usage: windows-libraries.sh FOLDER
#
# Sources are fetched with `apt-get source` through a source list written
# here from this machine's own Debian entries (a private apt folder: the
# machine's apt set-up is not touched), built with Debian's mingw-w64 and
# installed into FOLDER/prefix. Each source package is kept as Debian
# publishes it (its .dsc and tarballs) in FOLDER/sources/NAME, and what was
# built is written down in FOLDER/records/NAME (the version the Linux build
# links, the version built, the newest one the archive lists): the notices,
# the sources archive and the bill of materials of the release are made
# from these. A library already built at its version by the same recipe is
# not built again.
#
# Where the archive no longer keeps the sources of the version the Linux
# build links (a mirror may keep only the newest security update's, or
# none), the build stops before it builds anything and names each such
# library with both versions, unless ORVESSA_ALLOW_OLDER_SOURCES=1 asks
# for the newest sources it does keep;
# such a build says so on every run, and its notices and bill of materials
# say so too.
#
# The libraries are built reproducibly: no path of the build folder and no
# date of the build goes into them (each is dated by its own Debian
# changelog, as Debian dates its builds).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps=${1:?usage: windows-libraries.sh FOLDER}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
prefix="$deps/prefix"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
jobs=$(nproc)
allow_older=${ORVESSA_ALLOW_OLDER_SOURCES:-}
# Raised when a recipe below changes, so that cached builds are redone.
recipe=2

# What each library is built from: the Linux build's binary package, whose
# source package and version are the ones built here.
packages=(libjpeg62-turbo-dev libexif-dev liblcms2-dev libpng-dev libgif-dev libwebp-dev libtiff-dev libde265-dev
  libdav1d-dev libheif-dev libbrotli-dev libhwy-dev libjxl-dev libgtest-dev)
# Built for the tests alone, never into the programs.
for_tests=" libgtest-dev "

# Paths of this folder never go into the libraries: the compilers write
# them relative to it.
map_flags="-ffile-prefix-map=$deps/="
c_flags="-O2 -g $map_flags"

# The source package and version behind an installed binary package.
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1" 2>/dev/null ||
    { echo "windows-libraries: $1 is not installed (scripts/setup-debian.sh installs it)" >&2; exit 1; }
}

# Writes the machine's Debian package entries as source entries into a
# private apt folder and reads their indexes once.
apt_folder="$deps/apt"
apt_options=()
prepare_apt() {
  ((${#apt_options[@]})) && return 0
  mkdir -p "$apt_folder/lists/partial" "$apt_folder/parts"
  python3 "$top/scripts/debian-source-list.py" "$apt_folder/parts/debian.sources"
  apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_folder/parts"
    -o "Dir::State::Lists=$apt_folder/lists" -o "Dir::Cache=$apt_folder/cache" -o APT::Sandbox::User=root)
  mkdir -p "$apt_folder/cache/archives/partial"
  apt-get "${apt_options[@]}" -qq update
}

# The versions of SOURCE the archive lists, newest first (by Debian's
# ordering of versions).
listed_versions() {
  local -a versions sorted=()
  mapfile -t versions < <(apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  local version i
  for version in "${versions[@]}"; do
    for ((i = 0; i < ${#sorted[@]}; i++)); do
      dpkg --compare-versions "$version" gt "${sorted[i]}" && break
    done
    sorted=("${sorted[@]:0:i}" "$version" "${sorted[@]:i}")
  done
  ((${#sorted[@]})) && printf '%s\n' "${sorted[@]}"
  return 0
}

# download SOURCE VERSION INTO: the source package's files (.dsc and
# tarballs, checked by apt against the archive's index) into the empty
# folder INTO; fails when the archive cannot give them.
download() {
  rm -rf "$3"
  mkdir -p "$3"
  (cd "$3" && apt-get "${apt_options[@]}" -qq source --download-only "$1=$2" >/dev/null 2>&1)
}

# The sources of SOURCE: the version WANTED when the archive gives it;
# otherwise, where older sources are allowed, the newest it gives, and
# else both versions are named and it fails. Leaves the files in
# $deps/sources/SOURCE and sets `taken` and `newest`.
taken=""
newest=""
fetch() {
  local source=$1 wanted=$2 package=$3
  prepare_apt
  local files="$deps/sources/$source" candidate offered=""
  local -a listed
  mapfile -t listed < <(listed_versions "$source")
  newest=${listed[0]:-$wanted}
  if download "$source" "$wanted" "$files"; then
    taken=$wanted
    return 0
  fi
  for candidate in "${listed[@]}"; do
    [[ "$candidate" == "$wanted" ]] && continue
    if download "$source" "$candidate" "$files"; then
      offered=$candidate
      break
    fi
  done
  rm -rf "$files"
  if [[ -z "$offered" ]]; then
    echo "windows-libraries: no source of $source can be fetched from this machine's package sources" \
      "(the Linux build links $wanted)" >&2
    return 1
  fi
  if [[ -z "$allow_older" ]]; then
    refuse_other "$source" "$wanted" "$offered" "$package" "$newest"
    return 1
  fi
  download "$source" "$offered" "$files"
  taken=$offered
}

# Says why SOURCE is not built: the sources of WANTED cannot be had,
# OFFERED can, and NEWEST is the newest version the archive lists.
refuse_other() {
  local source=$1 wanted=$2 offered=$3 package=$4 newest=$5
  {
    echo "windows-libraries: $source $wanted, which the Linux build links, cannot be fetched from this machine's"
    echo "  package sources; the newest they give is $offered."
    if [[ "$newest" != "$offered" && "$newest" != "$wanted" ]]; then
      echo "  Debian's current one, $newest, cannot be fetched either."
    fi
    if [[ "$newest" == "$offered" ]] && dpkg --compare-versions "$offered" gt "$wanted"; then
      echo "  That one is newer: bring the Linux build's $package up to date (apt-get install $package) and build again."
    else
      echo "  Built from it, the Windows programs would lack Debian's later fixes of $source."
    fi
  } >&2
}

# Says, on every build, that SOURCE was built from other sources than the
# Linux build's.
tell_other() {
  local source=$1 wanted=$2 built=$3
  echo "windows-libraries: $source is built from $built, not from $wanted (which the Linux build links, and whose" \
    "sources cannot be fetched here): allowed by ORVESSA_ALLOW_OLDER_SOURCES" >&2
}

# Runs a build step with its output in the library's log, shown only when
# the step fails. A step that takes long says now and then that it is at
# work, and how far it has come where ninja counts its steps.
log=""
library=""
quietly() {
  local status="" started=$SECONDS done_fd
  exec {done_fd}< <(
    status=0
    "$@" >>"$log" 2>&1 </dev/null || status=$?
    echo "$status"
  )
  until read -r -t 60 -u "$done_fd" status; do
    local steps minutes=$(((SECONDS - started + 30) / 60))
    steps=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" 2>/dev/null | tail -n 1 | tr -d '[]' || true)
    if [[ -n "$steps" ]]; then
      echo "  ... $library: $minutes min at it, step ${steps%/*} of ${steps#*/}"
    else
      echo "  ... $library: $minutes min at it"
    fi
  done
  exec {done_fd}<&-
  if [[ "$status" != 0 ]]; then
    echo "windows-libraries: failed: $*" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

cmake_library() {
  local source=$1 build=$2
  shift 2
  quietly cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$map_flags" -DCMAKE_CXX_FLAGS="$map_flags" \
    -DORVESSA_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@"
  quietly cmake --build "$build" -j"$jobs"
  quietly cmake --install "$build"
}

autotools_library() {
  local source=$1 build=$2
  shift 2
  mkdir -p "$build"
  # Debian makes some configure scripts at build time, as here.
  [[ -x "$source/configure" ]] || (cd "$source" && quietly autoreconf -fi)
  (cd "$build" && PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" \
    quietly "$source/configure" --host="$host" --prefix="$prefix" --disable-shared --enable-static \
    CC="$host-gcc-posix" AR="$host-ar" RANLIB="$host-ranlib" CFLAGS="$c_flags" "$@")
  quietly make -C "$build" -j"$jobs"
  quietly make -C "$build" install
}

meson_library() {
  local source=$1 build=$2
  shift 2
  cat >"$deps/meson-cross.txt" <<CROSS
[binaries]
c = '$host-gcc-posix'
cpp = '$host-g++-posix'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
nasm = 'nasm'
pkg-config = 'pkg-config'

[built-in options]
c_args = ['$map_flags']
cpp_args = ['$map_flags']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
CROSS
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" quietly meson setup "$build" "$source" \
    --cross-file "$deps/meson-cross.txt" --prefix "$prefix" --libdir lib --buildtype release -Ddefault_library=static "$@"
  quietly meson compile -C "$build" -j "$jobs"
  quietly meson install -C "$build"
}

# Reads the record of SOURCE into record_<key> variables; false without one.
read_record() {
  local file="$deps/records/$1" key value
  record_recipe="" record_wanted="" record_built="" record_newest=""
  [[ -f "$file" ]] || return 1
  while IFS='=' read -r key value; do
    case $key in
      recipe) record_recipe=$value ;;
      wanted) record_wanted=$value ;;
      built) record_built=$value ;;
      newest) record_newest=$value ;;
    esac
  done <"$file"
}

# Whether SOURCE is built already as it should be now: 0 yes, 1 no, 2 it
# was built from other sources than WANTED's, which are not allowed (and
# says so). Such a library is built again once WANTED's can be fetched.
built_already() {
  local source=$1 wanted=$2 package=$3
  read_record "$source" || return 1
  [[ "$record_recipe" == "$recipe" && "$record_wanted" == "$wanted" && -d "$deps/sources/$source" ]] || return 1
  [[ "$record_built" == "$wanted" ]] && return 0
  prepare_apt
  download "$source" "$wanted" "$deps/probe" && { rm -rf "$deps/probe"; return 1; }
  rm -rf "$deps/probe"
  if [[ -z "$allow_older" ]]; then
    refuse_other "$source" "$wanted" "$record_built" "$package" "$record_newest"
    return 2
  fi
  tell_other "$source" "$wanted" "$record_built"
  return 0
}

# build NUMBER BINARY-PACKAGE: the library behind that Linux package, for
# Windows.
build() {
  local number=$1 package=$2 source wanted folder work started=$SECONDS
  read -r source wanted < <(source_of "$package")
  [[ -n "${to_build[$source]:-}" ]] || return 0
  taken=${taken_of[$source]}
  newest=${newest_of[$source]}
  library=$source
  mkdir -p "$deps/logs"
  log="$deps/logs/$source.log"
  : >"$log"
  echo "library $number of ${#packages[@]}: $source $taken (from Debian's source package)"
  [[ "$taken" == "$wanted" ]] || tell_other "$source" "$wanted" "$taken"
  # Unpacked afresh, its patches applied, from the files kept.
  folder="$deps/src/$source"
  rm -rf "$folder"
  mkdir -p "$deps/src"
  quietly dpkg-source -x "$(find "$deps/sources/$source" -maxdepth 1 -name '*.dsc' | head -n 1)" "$folder"
  # Dated as Debian dates its build: by the source package's changelog.
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$folder/debian/changelog" -S Timestamp)
  export SOURCE_DATE_EPOCH
  work="$deps/build/$source"
  rm -rf "$work"
  case $source in
    libjpeg-turbo)
      # With the SIMD code, as Debian builds it for Linux: the floating-point
      # inverse DCT then gives the same pixels on both systems.
      cmake_library "$folder" "$work" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
        -DWITH_SIMD=1 -DREQUIRE_SIMD=1 ;;
    libexif)
      autotools_library "$folder" "$work" --disable-nls --disable-docs ;;
    lcms2)
      autotools_library "$folder" "$work" --without-jpeg --without-tiff --without-zlib ;;
    googletest)
      cmake_library "$folder" "$work" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON ;;
    # The other kinds of picture, each with only what reading it needs.
    libpng1.6)
      cmake_library "$folder" "$work" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF ;;
    giflib)
      # A plain makefile: the library alone, and its header.
      quietly make -C "$folder" -j"$jobs" CC="$host-gcc-posix" AR="$host-ar" OFLAGS="-O2 $map_flags" libgif.a
      mkdir -p "$prefix/lib" "$prefix/include"
      cp "$folder/libgif.a" "$prefix/lib/"
      cp "$folder/gif_lib.h" "$prefix/include/" ;;
    libwebp)
      cmake_library "$folder" "$work" -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
        -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF ;;
    tiff)
      # Deflate, JPEG and WebP compression besides libtiff's own.
      cmake_library "$folder" "$work" -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
        -Dtiff-docs=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dlibdeflate=OFF -Dwebp=ON -Djpeg=ON -Dzlib=ON ;;
    libde265)
      cmake_library "$folder" "$work" -DBUILD_SHARED_LIBS=OFF -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF ;;
    dav1d)
      meson_library "$folder" "$work" -Denable_tools=false -Denable_tests=false ;;
    libheif)
      # HEIC through libde265, AVIF through dav1d: decoders only.
      cmake_library "$folder" "$work" -DBUILD_SHARED_LIBS=OFF -DWITH_EXAMPLES=OFF -DWITH_LIBDE265=ON -DWITH_DAV1D=ON \
        -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_X265=OFF -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF \
        -DWITH_GDK_PIXBUF=OFF -DENABLE_PLUGIN_LOADING=OFF ;;
    brotli)
      # It makes shared libraries whatever it is told, and names the static
      # ones apart: only these are kept, under the names others link by.
      cmake_library "$folder" "$work" -DBUILD_SHARED_LIBS=OFF -DBROTLI_DISABLE_TESTS=ON
      for part in common dec enc; do
        mv -f "$prefix/lib/libbrotli$part-static.a" "$prefix/lib/libbrotli$part.a"
        rm -f "$prefix/lib/libbrotli$part.dll.a" "$prefix/bin/libbrotli$part.dll"
      done ;;
    highway)
      cmake_library "$folder" "$work" -DBUILD_SHARED_LIBS=OFF -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF \
        -DHWY_ENABLE_CONTRIB=OFF -DBUILD_TESTING=OFF ;;
    jpeg-xl)
      cmake_library "$folder" "$work" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DJPEGXL_ENABLE_TOOLS=OFF \
        -DJPEGXL_ENABLE_MANPAGES=OFF -DJPEGXL_ENABLE_BENCHMARK=OFF -DJPEGXL_ENABLE_EXAMPLES=OFF \
        -DJPEGXL_ENABLE_JNI=OFF -DJPEGXL_ENABLE_SJPEG=OFF -DJPEGXL_ENABLE_OPENEXR=OFF -DJPEGXL_ENABLE_SKCMS=OFF \
        -DJPEGXL_ENABLE_DOXYGEN=OFF -DJPEGXL_ENABLE_PLUGINS=OFF -DJPEGXL_ENABLE_TRANSCODE_JPEG=OFF \
        -DJPEGXL_FORCE_SYSTEM_BROTLI=ON -DJPEGXL_FORCE_SYSTEM_HWY=ON -DJPEGXL_FORCE_SYSTEM_LCMS2=ON ;;
    *)
      echo "windows-libraries: no recipe for $source" >&2
      exit 1 ;;
  esac
  unset SOURCE_DATE_EPOCH
  rm -rf "$work"
  local part=programs
  [[ "$for_tests" == *" $package "* ]] && part=tests
  printf '%s\n' "recipe=$recipe" "package=$package" "wanted=$wanted" "built=$taken" "newest=$newest" "part=$part" \
    >"$deps/records/$source"
  local seconds=$((SECONDS - started))
  echo "  $source built in $((seconds / 60)) min $((seconds % 60)) s"
}

# The sources of every library to build are fetched before any is built,
# so that all that cannot be had are named at once.
declare -A to_build=() taken_of=() newest_of=()
refused=""
for package in "${packages[@]}"; do
  read -r source wanted < <(source_of "$package")
  status=0
  built_already "$source" "$wanted" "$package" || status=$?
  ((status == 0)) && continue
  if ((status == 2)); then
    refused=1
    continue
  fi
  mkdir -p "$deps/records"
  rm -f "$deps/records/$source"
  if fetch "$source" "$wanted" "$package"; then
    to_build[$source]=1
    taken_of[$source]=$taken
    newest_of[$source]=$newest
  else
    refused=1
  fi
done
if [[ -n "$refused" ]]; then
  echo "windows-libraries: nothing was built. To build from the sources at hand all the same, set" \
    "ORVESSA_ALLOW_OLDER_SOURCES=1: the release's notices and bill of materials then say which libraries were" \
    "built from other sources." >&2
  exit 1
fi

for i in "${!packages[@]}"; do
  build $((i + 1)) "${packages[i]}"
done
