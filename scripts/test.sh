#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Fails when a test
# fails, and then ends with a short list of what failed and why. On CI
# (CI=true) the whole suite also runs once more in a build with
# AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer, and
# the fuzz targets run once over their seeds and every input they ever
# tripped on (no new fuzzing: fuzz/fuzz.sh does that).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
thorough=""
[[ "${CI:-}" == "true" || "${ORVESSA_SANITIZE:-}" == "1" ]] && thorough=1

echo "Orvessa tests: installs the Debian packages that are missing, builds both programs and runs"
echo "every test: unit and window tests, real X servers, whole runs of the programs, the package;"
echo "then cross-builds the Windows programs and their installer and tests them under Wine."
if [[ -n "$thorough" ]]; then
  echo "Then the same again under the address and undefined-behaviour sanitizers, and the fuzz seeds."
  echo "About 45 minutes on two cores from a fresh clone (plus the package downloads)."
else
  echo "About 30 minutes on two cores from a fresh clone (plus the package downloads)."
fi
echo

test_packages=(
  googletest libgtest-dev libjpeg-turbo-progs zlib1g-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils faketime libfaketime
  desktop-file-utils dpkg-dev man-db groff-base libglib2.0-bin strace
  # photos tagged, turned and colour-converted by independent tools
  libimage-exiftool-perl imagemagick liblcms2-utils icc-profiles-free colord-data libgs-common
  # each kind's own encoder and command-line decoder
  webp libheif-examples libjxl-tools libtiff-tools netpbm
  # the window managers and the Wayland compositor the whole runs are
  # watched under (about 300 packages, 110 MB: only the tests want them);
  # their settings are read over a session bus of their own
  openbox xfwm4 xfconf metacity mutter kwin-x11 dbus-daemon weston
  # the Wayland desktops (KWin, sway, mutter headless with XWayland), a
  # terminal of their own, keys pressed through each compositor (mutter's
  # remote desktop over D-Bus, KWin's fake input, wtype), their screenshots
  kwin-wayland sway xwayland wtype grim plasma-wayland-protocols python3-gi gir1.2-glib-2.0
  # a nested X server whose RandR monitors can be laid out (two monitors)
  xserver-xephyr
  # the package as a distribution checks it: lintian, the software-centre
  # listing, mailcap, the copyright file's parser, the scalable icons drawn
  lintian appstream appstream-compose mailcap python3-debian librsvg2-bin
  # the Windows programs run under Wine (64-bit), their boxes in Japanese,
  # the installer in Japanese (locale sources), an immutable folder
  wine wine64 locales e2fsprogs
)
# The sanitizer build and the fuzz targets.
[[ -z "$thorough" ]] || test_packages+=(clang libclang-rt-14-dev)
"$top/scripts/setup-debian.sh" "${test_packages[@]}"

failed=0
# run_tests BUILD TITLE [ctest options]: runs a build's tests; on failure
# says which failed and why.
run_tests() {
  local build=$1 title=$2
  shift 2
  local results="$build/test-results.xml"
  rm -f "$results"
  if ! ctest --test-dir "$build" --output-on-failure --output-junit "$results" -j"$(nproc)" "$@"; then
    python3 "$top/scripts/failure_summary.py" "$results" "$title"
    failed=1
  fi
}

"$top/scripts/build.sh" "$top/build"
run_tests "$top/build" "tests"

# The Windows programs, cross-built from the same sources (the first time
# with the libraries from Debian's source packages), tested under Wine; the
# Linux build's mounts are their reference. A test run takes the libraries'
# sources the machine's package sources give, older ones too where a mirror
# no longer keeps a security update's (a release build is made without
# this, and stops there); the release's notices and bill of materials then
# say so. CycloneDX's validator for the bill of materials comes from npm.
validator="$top/build-windows/sbom-validator"
mkdir -p "$validator"
cp "$top"/tests/windows/sbom/{package.json,package-lock.json,validate.mjs} "$validator/"
command -v npm >/dev/null || "$top/scripts/setup-debian.sh" nodejs npm
(cd "$validator" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
ORVESSA_ALLOW_OLDER_SOURCES=1 "$top/scripts/build-windows.sh" "$top/build-windows" -DORVESSA_BUILD_TESTS=ON \
  -DORVESSA_BUILD_BENCH=ON -DORVESSA_LINUX_PROGRAMS="$top/build/app" -DORVESSA_SBOM_VALIDATOR="$validator"
run_tests "$top/build-windows" "Windows tests under Wine"

if [[ -n "$thorough" ]]; then
  "$top/scripts/build.sh" "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DORVESSA_SANITIZE=ON \
    -DORVESSA_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$top/tests/lsan.supp" \
    run_tests "$top/build-sanitize" "tests under the sanitizers"

  CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVESSA_BUILD_FUZZERS=ON -DORVESSA_BUILD_BENCH=OFF >/dev/null
  # Every fuzz target this build has (one per kind of picture it reads).
  mapfile -t fuzz_targets < <(cd "$top/build-fuzz/fuzz" && ls ./*.args | sed 's|^\./||; s|\.args$||')
  cmake --build "$top/build-fuzz" --target "${fuzz_targets[@]}" -j"$(nproc)"
  run_tests "$top/build-fuzz" "fuzz seeds" -L fuzz
fi

exit "$failed"
