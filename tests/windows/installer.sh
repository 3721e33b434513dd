#!/usr/bin/env bash
# The Windows installer, installed silently under Wine for the user alone:
# both programs in the user's programs folder with the third-party notices,
# Start menu entries (the notices among them), desktop icons and "Send to"
# entries, an uninstaller listed among the installed apps with the size the
# folder takes; a photo mounted through the desktop icon; then uninstalled,
# with nothing of it left. In Japanese where the user's Windows is
# Japanese. Installed elsewhere, the next installation goes there too.
# While an Orvessa runs, neither the installer nor the uninstaller changes
# anything: a silent one gives up (the user is asked to close it), and the
# uninstaller stays listed.
#
# Usage: installer.sh WINE_FOLDER DIST
#   WINE_FOLDER  the tests' Wine prefixes (wine-prefix.sh make)
#   DIST         the folder with the installer and the programs
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

wine_folder=$1
dist=$2
installer=$(find "$dist" -maxdepth 1 -name 'Orvessa-*-setup.exe' | head -n 1)
[[ -n "$installer" ]] || { echo "e2e: no installer in $dist" >&2; exit 1; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvessa'

# Everything of the user's in the prefix that an installation could touch:
# files (with their sizes) and the registry's uninstall entries.
user_state() {
  (cd "$WINEPREFIX/drive_c" && find users ProgramData -path '*/Temp' -prune -o -print | LC_ALL=C sort)
  DISPLAY="" wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' || true
}

# The user's folder in the prefix (C:\users\NAME).
user_folder() {
  local folder
  for folder in "$WINEPREFIX"/drive_c/users/*; do
    [[ "$(basename "$folder")" == Public ]] || { echo "$folder"; return 0; }
  done
  e2e_fail "the prefix has no user folder"
}

install_use_and_uninstall() {
  local language=$1 uninstall_name=$2 notices_name=$3
  local before
  before=$(user_state)
  # Wine speaks the language of the locale it is started in; the locale is
  # made here, where only these runs see it.
  local locales="$E2E_SCRATCH/locales"
  if [[ ! -d "$locales/$language" ]]; then
    mkdir -p "$locales"
    localedef -i "${language%%.*}" -f UTF-8 "$locales/$language" >/dev/null 2>&1 ||
      e2e_fail "localedef cannot make $language"
  fi
  LOCPATH=$locales LANG=$language LC_ALL=$language wine "$installer" /S </dev/null >"$E2E_SCRATCH/install.log" 2>&1 ||
    e2e_fail "the installer ended with $? ($(tail -n 3 "$E2E_SCRATCH/install.log"))"

  local home programs start desktop sendto
  home=$(user_folder)
  programs="$home/AppData/Local/Programs/Orvessa"
  start="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Orvessa"
  desktop="$home/Desktop"
  sendto="$home/AppData/Roaming/Microsoft/Windows/SendTo"
  local program
  # Every program of dist/ (the two editions and their decoders), as built,
  # the texts and the uninstaller, and nothing else.
  local program shipped=(LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt uninstall.exe)
  for program in "$dist"/*.exe; do
    program=$(basename "$program")
    [[ "$program" == *-setup.exe ]] && continue
    shipped+=("$program")
    cmp -s "$programs/$program" "$dist/$program" || e2e_fail "$program was not installed as built"
  done
  [[ "$(ls -A "$programs" | LC_ALL=C sort)" == "$(printf '%s\n' "${shipped[@]}" | LC_ALL=C sort)" ]] ||
    e2e_fail "the programs folder holds: $(ls -A "$programs")"
  cmp -s "$programs/THIRD-PARTY-NOTICES.txt" "$notices" || e2e_fail "the notices installed are not the zip's"
  local link
  for link in "$start/Orvessa.lnk" "$start/Orvessa Color.lnk" "$start/$uninstall_name.lnk" "$start/$notices_name.lnk" \
    "$desktop/Orvessa.lnk" "$desktop/Orvessa Color.lnk" "$sendto/Orvessa.lnk" "$sendto/Orvessa Color.lnk"; do
    [[ -f "$link" ]] || e2e_fail "no shortcut ${link#"$home/"}"
  done
  local entry
  entry=$(DISPLAY="" wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r')
  grep -q 'DisplayName *REG_SZ *Orvessa$' <<<"$entry" || e2e_fail "not listed among the installed apps: $entry"
  grep -q 'UninstallString *REG_SZ *"C:\\users\\.*\\AppData\\Local\\Programs\\Orvessa\\uninstall.exe"$' <<<"$entry" ||
    e2e_fail "the uninstaller is not registered: $entry"
  check_listed_size "$programs" "$entry"
  echo "installed for the user alone, with its shortcuts and its entry among the apps"

  # A photo given to the desktop icon.
  local folder="$E2E_SCRATCH/photos-$language"
  mkdir -p "$folder"
  cp "$(e2e_test_data photos/imaging_branches.jpg)" "$folder/branches.jpg"
  # Started as the desktop starts what an icon stands for: the shell
  # follows the shortcut and runs the program on its own.
  local photo
  photo=$(e2e_windows_path "$folder/branches.jpg")
  e2e_wine_start --minute 45 start /unix "$desktop/Orvessa Color.lnk" "$photo"
  e2e_expect_clean_exit "start"
  local box="" deadline=$((SECONDS + E2E_WAIT))
  until box=$(e2e_find_window "Orvessa"); do
    ((SECONDS < deadline)) || e2e_fail "no report came of the run through the desktop icon"
    sleep 0.1
  done
  e2e_press "$box" Return
  local running
  running=$(printf '%s' "orvessa-color.exe $photo" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
  while pgrep -f -- "$running" >/dev/null; do
    ((SECONDS < deadline)) || e2e_fail "the program started through the desktop icon did not end"
    sleep 0.1
  done
  e2e_check_mount_file "$folder/Orvessa ～ branches.jpg"
  echo "a photo given to the desktop icon was mounted"

  # The uninstaller runs from a copy of itself and returns at once; it is
  # done when the programs' folder is gone.
  LOCPATH=$locales LANG=$language LC_ALL=$language wine "$programs/uninstall.exe" /S </dev/null \
    >"$E2E_SCRATCH/uninstall.log" 2>&1 ||
    e2e_fail "the uninstaller ended with $?"
  deadline=$((SECONDS + E2E_WAIT))
  while [[ -e "$programs" ]] && ((SECONDS < deadline)); do sleep 0.2; done
  wineserver -w
  local after
  after=$(user_state)
  [[ "$after" == "$before" ]] || e2e_fail "the uninstaller left things behind:
$(diff <(echo "$before") <(echo "$after"))"
  echo "uninstalled with nothing left"
}

# The size the apps list shows is what the folder takes, in kilobytes.
check_listed_size() {
  local folder=$1 entry=$2 listed taken
  listed=$(sed -n 's/.*EstimatedSize *REG_DWORD *0x\([0-9a-f]*\).*/\1/p' <<<"$entry")
  [[ -n "$listed" ]] || e2e_fail "the apps list is given no size: $entry"
  listed=$((16#$listed))
  taken=$(($(find "$folder" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }') / 1024))
  ((listed >= taken - 8 && listed <= taken + 8)) ||
    e2e_fail "the apps list shows $listed KB, the folder takes $taken KB"
  echo "the apps list shows the $listed KB the folder takes"
}

# Runs the installer silently with ARGS...; prints its exit code.
install_silently() {
  local status=0
  wine "$installer" /S "$@" </dev/null >>"$E2E_SCRATCH/install.log" 2>&1 || status=$?
  echo "$status"
}

# Installed into a folder of the user's choice, the next installation (an
# upgrade, say) proposes the same folder, and goes there.
remembered_folder() {
  local before
  before=$(user_state)
  local chosen="$E2E_SCRATCH/elsewhere/Orvessa"
  mkdir -p "$(dirname "$chosen")"
  local status
  status=$(install_silently "/D=$(e2e_windows_path "$chosen")")
  ((status == 0)) || e2e_fail "the installer into another folder ended with $status"
  [[ -f "$chosen/orvessa.exe" ]] || e2e_fail "nothing was installed into the folder chosen"
  rm "$chosen/README.txt"
  status=$(install_silently)
  ((status == 0)) || e2e_fail "the second installation ended with $status"
  [[ -f "$chosen/README.txt" ]] || e2e_fail "the second installation did not go where the first went"
  [[ ! -e "$(user_folder)/AppData/Local/Programs/Orvessa" ]] ||
    e2e_fail "the second installation went to the default folder instead of the one chosen before"
  local entry
  entry=$(DISPLAY="" wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r')
  check_listed_size "$chosen" "$entry"
  wine "$chosen/uninstall.exe" /S "_?=$(e2e_windows_path "$chosen")" </dev/null >/dev/null 2>&1 ||
    e2e_fail "the uninstaller ended with $?"
  rm -f "$chosen/uninstall.exe"
  rmdir "$chosen" || e2e_fail "the uninstaller left: $(ls -A "$chosen")"
  [[ "$(user_state)" == "$before" ]] || e2e_fail "the uninstaller left things behind:
$(diff <(echo "$before") <(user_state))"
  echo "installed into the folder chosen, and again there"
}

# What the installation holds: every file with its checksum, and the apps
# list's entry.
installation() {
  (cd "$1" && find . -type f -exec sha256sum {} + | LC_ALL=C sort)
  DISPLAY="" wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' || true
  find "$(user_folder)" -name '*.lnk' | LC_ALL=C sort
}

# While an installed Orvessa runs (its report waiting for an answer), a
# silent installation gives up and changes nothing, and so does a silent
# removal, which keeps Orvessa among the installed apps; once it is closed,
# both go through.
while_running() {
  local programs
  programs="$(user_folder)/AppData/Local/Programs/Orvessa"
  local status
  status=$(install_silently)
  ((status == 0)) || e2e_fail "the installer ended with $status"
  local folder="$E2E_SCRATCH/running"
  mkdir -p "$folder"
  cp "$(e2e_test_data photos/skimage_rocket.jpg)" "$folder/rocket.jpg"
  e2e_wine_start --minute 45 "$programs/orvessa-color.exe" "$(e2e_windows_path "$folder/rocket.jpg")"
  local box
  box=$(e2e_wait_window "Orvessa")
  local installed
  installed=$(installation "$programs")

  status=$(install_silently)
  ((status != 0)) || e2e_fail "the installer went on over a running Orvessa"
  [[ "$(installation "$programs")" == "$installed" ]] || e2e_fail "the installer changed the installation:
$(diff <(echo "$installed") <(installation "$programs"))"
  echo "the installer over a running Orvessa ended with $status and changed nothing"

  status=0
  wine "$programs/uninstall.exe" /S "_?=$(e2e_windows_path "$programs")" </dev/null >/dev/null 2>&1 || status=$?
  ((status != 0)) || e2e_fail "the uninstaller went on while Orvessa ran"
  [[ "$(installation "$programs")" == "$installed" ]] || e2e_fail "the uninstaller removed things:
$(diff <(echo "$installed") <(installation "$programs"))"
  echo "the uninstaller while Orvessa ran ended with $status and removed nothing; Orvessa is still listed"

  e2e_press "$box" Return
  e2e_expect_clean_exit "orvessa-color.exe, after its report"
  status=$(install_silently)
  ((status == 0)) || e2e_fail "the installer, Orvessa closed, ended with $status"
  wine "$programs/uninstall.exe" /S "_?=$(e2e_windows_path "$programs")" </dev/null >/dev/null 2>&1 ||
    e2e_fail "the uninstaller, Orvessa closed, ended with $?"
  [[ "$(ls -A "$programs")" == uninstall.exe ]] || e2e_fail "the uninstaller left: $(ls -A "$programs")"
  rm -r "$programs"
  echo "with Orvessa closed, installed and uninstalled"
}

e2e_begin 1024x768
e2e_wine_begin "$wine_folder"
e2e_need localedef unzip sha256sum
notices="$E2E_SCRATCH/notices.txt"
unzip -p "$(find "$dist" -maxdepth 1 -name 'Orvessa-*-windows.zip' | head -n 1)" '*/THIRD-PARTY-NOTICES.txt' >"$notices" ||
  { echo "e2e: no notices in the zip" >&2; exit 1; }
e2e_case "installed, used and uninstalled in English" \
  install_use_and_uninstall C.UTF-8 "Uninstall Orvessa" "Third-party notices"
e2e_case "installed, used and uninstalled in Japanese" \
  install_use_and_uninstall ja_JP.UTF-8 "Orvessa のアンインストール" "サードパーティ ソフトウェアに関する通知"
e2e_case "installed into another folder, installed again there" remembered_folder
e2e_case "installed and uninstalled while Orvessa runs" while_running
e2e_finish
