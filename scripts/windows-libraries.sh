#!/usr/bin/env bash
# Builds the libraries the Windows programs link statically (libjpeg-turbo,
# libexif, Little CMS) and GoogleTest for their tests, for 64-bit Windows,
# from Debian's own source packages of exactly the versions the Linux build
# links, so that both systems decode and encode alike.
#
# Usage: windows-libraries.sh FOLDER
# Sources are fetched with `apt-get source` through a source list written
# here from this machine's own Debian entries (a private apt folder: the
# machine's apt set-up is not touched), built with Debian's mingw-w64 and
# installed into FOLDER/prefix. A library already built at its version is
# not built again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps=${1:?usage: windows-libraries.sh FOLDER}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
prefix="$deps/prefix"
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
jobs=$(nproc)
# Raised when a recipe below changes, so that cached builds are redone.
recipe=1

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
  python3 - "$apt_folder/parts/debian.sources" <<'PY'
import glob, re, sys
entries = []
# One-line entries (sources.list and *.list) and deb822 ones (*.sources).
for name in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(name, encoding="utf-8").read().splitlines()
    except OSError:
        continue
    for line in lines:
        line = line.split("#", 1)[0].strip()
        if not line.startswith("deb "):
            continue
        fields = line[4:].strip()
        options = ""
        if fields.startswith("["):
            options, fields = fields[1:].split("]", 1)
        parts = fields.split()
        if len(parts) < 3:
            continue
        stanza = ["Types: deb-src", "URIs: " + parts[0], "Suites: " + parts[1], "Components: " + " ".join(parts[2:])]
        for option in options.split():
            key, _, value = option.partition("=")
            if key == "signed-by":
                stanza.append("Signed-By: " + value)
        entries.append("\n".join(stanza))
for name in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in re.split(r"\n\s*\n", open(name, encoding="utf-8").read()):
        lines = [l for l in stanza.splitlines() if l.strip() and not l.lstrip().startswith("#")]
        types = [l for l in lines if l.lower().startswith("types:")]
        if not types or "deb" not in types[0].split(":", 1)[1].split():
            continue
        if any(l.lower().startswith("enabled:") and l.split(":", 1)[1].strip().lower() == "no" for l in lines):
            continue
        entries.append("\n".join("Types: deb-src" if l.lower().startswith("types:") else l for l in lines))
if not entries:
    sys.exit("windows-libraries: this machine lists no Debian package sources")
open(sys.argv[1], "w", encoding="utf-8").write("\n\n".join(entries) + "\n")
PY
  apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_folder/parts"
    -o "Dir::State::Lists=$apt_folder/lists" -o "Dir::Cache=$apt_folder/cache" -o APT::Sandbox::User=root)
  mkdir -p "$apt_folder/cache/archives/partial"
  apt-get "${apt_options[@]}" -qq update
}

# fetch SOURCE VERSION: unpacks Debian's source package (its patches
# applied) and prints the folder it is in. When the archive no longer has
# that version's files (a mirror may keep only the newest security update,
# or none), the newest version it does have is taken instead, and said so.
fetch() {
  local source=$1 version=$2 folder="$deps/src/$1-${2//:/_}"
  if [[ ! -f "$folder/.unpacked" ]]; then
    prepare_apt
    local download="$deps/src/download-$source" candidate fetched=""
    local -a candidates=("$version")
    mapfile -t -O 1 candidates < <(apt-cache "${apt_options[@]}" showsrc "$source" 2>/dev/null |
      sed -n 's/^Version: //p' | sort -u | sort -r -V)
    for candidate in "${candidates[@]}"; do
      rm -rf "$download"
      mkdir -p "$download"
      if (cd "$download" && apt-get "${apt_options[@]}" -qq source "$source=$candidate" >/dev/null 2>&1); then
        fetched=$candidate
        break
      fi
    done
    local unpacked
    unpacked=$(find "$download" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [[ -n "$fetched" && -n "$unpacked" ]] ||
      { echo "windows-libraries: no source of $source could be fetched (wanted $version)" >&2; exit 1; }
    [[ "$fetched" == "$version" ]] ||
      echo "windows-libraries: $source $version (the Linux build's) cannot be fetched; building $fetched" >&2
    rm -rf "$folder"
    mv "$unpacked" "$folder"
    rm -rf "$download"
    echo "$fetched" >"$folder/.unpacked"
  fi
  echo "$folder"
}

# Runs a build step with its output in the library's log, shown only when
# the step fails.
log=""
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    echo "windows-libraries: failed: $*" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

cmake_library() {
  local source=$1 build=$2
  shift 2
  quietly cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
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
    CC="$host-gcc-posix" AR="$host-ar" RANLIB="$host-ranlib" "$@")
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

# build BINARY-PACKAGE: the library behind that Linux package, for Windows.
build() {
  local package=$1 source version folder stamp work
  read -r source version < <(source_of "$package")
  stamp="$deps/stamps/$source-${version//:/_}-$recipe"
  [[ -f "$stamp" ]] && return 0
  echo "Building $source $version for Windows (from Debian's source package)"
  mkdir -p "$deps/logs"
  log="$deps/logs/$source.log"
  : >"$log"
  folder=$(fetch "$source" "$version")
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
      quietly make -C "$folder" -j"$jobs" CC="$host-gcc-posix" AR="$host-ar" libgif.a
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
  rm -rf "$work"
  mkdir -p "$deps/stamps"
  touch "$stamp"
}

build libjpeg62-turbo-dev
build libexif-dev
build liblcms2-dev
build libgtest-dev
build libpng-dev
build libgif-dev
build libwebp-dev
build libtiff-dev
build libde265-dev
build libdav1d-dev
build libheif-dev
build libbrotli-dev
build libhwy-dev
build libjxl-dev
