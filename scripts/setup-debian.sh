#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, as root.
# Only packages that are missing are installed. Further package names given
# as arguments are installed too (the test command adds its own).
#
# Another apt or dpkg run (a desktop's automatic updates, say) may hold the
# package manager's locks: then this waits for it, saying so, for at most
# ORVESSA_APT_WAIT seconds (default 900) before it gives up.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libjpeg62-turbo-dev libxcb1-dev libxcb-randr0-dev libxcb-shape0-dev
  libxcb-xinput-dev
  # the windows of a Wayland session as the programs' own surfaces (the
  # layer-shell protocol comes from Debian's wlroots source at configure time)
  libwayland-dev libxkbcommon-dev wayland-protocols
  # photo metadata: EXIF orientation, ICC colour profiles
  libexif-dev liblcms2-dev
  # the decoder's sandbox
  libseccomp-dev
  # the other kinds of picture (libheif brings its HEVC and AV1 decoders,
  # which the HEIF reader also asks for each image's size)
  libpng-dev libgif-dev libwebp-dev libheif-dev libde265-dev libdav1d-dev libtiff-dev libjxl-dev
  # run: Japanese glyphs for the boxes, the browser hand-off, Wayland without
  # any X server
  fonts-ipafont-gothic xdg-utils qt6-wayland
  # tests and benchmarks (small helper scripts)
  python3
  "$@"
)

apt_wait=${ORVESSA_APT_WAIT:-900}

# Runs an apt command; while another run holds a lock, waits and tries again.
apt_run() {
  local deadline=$((SECONDS + apt_wait)) status output waiting=""
  while :; do
    status=0
    output=$("$@" 2>&1 </dev/null) || status=$?
    if ((status == 0)); then
      [[ -z "$output" ]] || printf '%s\n' "$output"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' <<<"$output"; then
      printf '%s\n' "$output" >&2
      return "$status"
    fi
    if ((SECONDS >= deadline)); then
      printf '%s\n' "$output" >&2
      echo "Another package manager run still holds apt's lock after ${apt_wait}s; try again when it is done." >&2
      return "$status"
    fi
    if [[ -z "$waiting" ]]; then
      echo "Another package manager run (automatic updates?) holds apt's lock; waiting for it, at most ${apt_wait}s..."
      waiting=1
    fi
    sleep "${ORVESSA_APT_RETRY:-5}"
  done
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_run apt-get update -qq
  apt_run apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
