#!/usr/bin/env bash
# The Wine prefixes the Windows tests run in.
#
#   wine-prefix.sh make FOLDER    once per test run: a fresh prefix in
#       FOLDER/template (wineboot), with folders of its own instead of links
#       to the user's home, and a Japanese font for the boxes' texts (the
#       machine's IPA Gothic); and a copy of it in FOLDER/units for the test
#       programs.
#   wine-prefix.sh copy FOLDER TO  a copy of the template for one script
#       (TO/prefix, TO/home), which then has a Wine of its own: its own
#       display, registry and desktop.
#
# A copy takes a second: the large files (the system's libraries) are
# linked, the small ones (settings) and the registry (system.reg, over a
# megabyte) copied, since Wine rewrites those in place: a linked registry
# would be every copy's and the template's at once, and change under a
# script copying it.
set -euo pipefail

copy_prefix() {
  local from=$1 to=$2
  mkdir -p "$to/home" "$to/prefix"
  (cd "$from/prefix" && find . -type f \( -size -512k -o -name '*.reg' \) -print0 | tar --null -cf - -T -) |
    (cd "$to/prefix" && tar -xf -)
  cp -a --link --no-clobber "$from/prefix/." "$to/prefix/"
}

mode=${1:?usage: wine-prefix.sh make FOLDER | copy FOLDER TO}
folder=${2:?usage: wine-prefix.sh make FOLDER | copy FOLDER TO}
if [[ $mode == copy ]]; then
  [[ -f "$folder/template/prefix/system.reg" ]] || { echo "wine-prefix: no template in $folder" >&2; exit 1; }
  copy_prefix "$folder/template" "${3:?usage: wine-prefix.sh copy FOLDER TO}"
  exit 0
fi
[[ $mode == make ]] || { echo "wine-prefix: make or copy, not $mode" >&2; exit 1; }
for tool in wine wineboot wineserver fc-list; do
  command -v "$tool" >/dev/null || { echo "wine-prefix: $tool is missing (scripts/test.sh installs it)" >&2; exit 1; }
done
[[ "$(fc-list : file)" == */ipag.ttf* ]] || { echo "wine-prefix: IPA Gothic is missing (fonts-ipafont-gothic)" >&2; exit 1; }

# A Wine left running in an earlier run's prefixes goes first.
for prefix in "$folder"/*/prefix; do
  [[ -d "$prefix" ]] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
done
rm -rf "$folder"
mkdir -p "$folder/template/home"
export WINEPREFIX="$folder/template/prefix" HOME="$folder/template/home" WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if ! wineboot -i >"$folder/wineboot.log" 2>&1; then
  echo "wine-prefix: wineboot failed:" >&2
  tail -n 20 "$folder/wineboot.log" >&2
  exit 1
fi
wineserver -w
# Made once: Wine would otherwise bring it up to date on every start (this
# Wine has no 32-bit half, so the update never finishes), seconds a time.
echo disable >"$WINEPREFIX/.update-timestamp"

# Desktop, Documents and the like are links to the user's home: make them
# the prefix's own folders, so that copies of the prefix share nothing.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [[ -L "$link" ]]; then
    rm "$link"
    mkdir "$link"
  fi
done

# The boxes' texts are Japanese: the interface fonts are replaced by IPA
# Gothic, which has the Latin letters too (as on a Windows set to Japanese;
# an English Windows links Japanese fonts of its own to them instead).
replacements='HKCU\Software\Wine\Fonts\Replacements'
for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
  wine reg add "$replacements" /v "$face" /t REG_SZ /d IPAGothic /f >/dev/null ||
    { echo "wine-prefix: cannot replace the font $face" >&2; exit 1; }
done
wineserver -w

copy_prefix "$folder/template" "$folder/units"
echo "Wine prefix ready in $folder"
