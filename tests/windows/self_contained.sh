#!/usr/bin/env bash
# Each Windows program is one file: it imports nothing but Windows' own
# libraries (every other library is linked in). The two editions carry
# their icon, their version and their manifest.
#
# Usage: self_contained.sh DIST
set -euo pipefail
dist=$1
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "$objdump is missing (binutils-mingw-w64-x86-64)" >&2; exit 1; }
# Windows' own, present on every Windows 10 and 11.
allowed=" advapi32.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shcore.dll shell32.dll user32.dll "
failed=0
for edition in orvessa.exe orvessa-color.exe; do
  [[ -f "$dist/$edition" ]] || { echo "no $dist/$edition" >&2; exit 1; }
done
for path in "$dist"/*.exe; do
  program=$(basename "$path")
  [[ "$program" == *-setup.exe ]] && continue
  imports=$("$objdump" -p "$path" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  for dll in $imports; do
    if [[ "$allowed" != *" $dll "* ]]; then
      echo "$program imports $dll, which Windows does not have" >&2
      failed=1
    fi
  done
  echo "$program imports: $(echo $imports)"
  [[ "$program" == orvessa.exe || "$program" == orvessa-color.exe ]] || continue
  # An edition's resources: the icon, the version information, the manifest
  # (with the scale awareness and long paths), read from the file itself.
  # The resource section's first level: its types (RT_GROUP_ICON 14,
  # RT_VERSION 16, RT_MANIFEST 24).
  types=$("$objdump" -p "$path" | sed -n '/The .rsrc Resource Directory section/,$p' |
    sed -n 's/^[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p')
  for kind in "e icon" "10 version" "18 manifest"; do
    grep -qx "${kind%% *}" <<<"$types" || { echo "$program carries no ${kind#* } resource" >&2; failed=1; }
  done
  for setting in '>PerMonitorV2, PerMonitor</dpiAwareness>' '>true/pm</dpiAware>' '<longPathAware' \
    'Microsoft.Windows.Common-Controls'; do
    grep -qa -- "$setting" "$path" || { echo "$program's manifest lacks $setting" >&2; failed=1; }
  done
done
exit "$failed"
