#!/usr/bin/env bash
# The Windows installer, installed silently under Wine for the user alone:
# both programs in the user's programs folder, Start menu entries, desktop
# icons and "Send to" entries, an uninstaller listed among the installed
# apps; a photo mounted through the desktop icon; then uninstalled, with
# nothing of it left. In Japanese where the user's Windows is Japanese.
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
  local language=$1 uninstall_name=$2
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
  for program in orvessa.exe orvessa-color.exe; do
    cmp -s "$programs/$program" "$dist/$program" || e2e_fail "$program was not installed as built"
  done
  [[ -f "$programs/uninstall.exe" && -f "$programs/README.txt" && -f "$programs/LICENSE.txt" ]] ||
    e2e_fail "the programs folder holds: $(ls -A "$programs")"
  local link
  for link in "$start/Orvessa.lnk" "$start/Orvessa Color.lnk" "$start/$uninstall_name.lnk" \
    "$desktop/Orvessa.lnk" "$desktop/Orvessa Color.lnk" "$sendto/Orvessa.lnk" "$sendto/Orvessa Color.lnk"; do
    [[ -f "$link" ]] || e2e_fail "no shortcut ${link#"$home/"}"
  done
  local entry
  entry=$(DISPLAY="" wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r')
  grep -q 'DisplayName *REG_SZ *Orvessa$' <<<"$entry" || e2e_fail "not listed among the installed apps: $entry"
  grep -q 'UninstallString *REG_SZ *"C:\\users\\.*\\AppData\\Local\\Programs\\Orvessa\\uninstall.exe"$' <<<"$entry" ||
    e2e_fail "the uninstaller is not registered: $entry"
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

e2e_begin 1024x768
e2e_wine_begin "$wine_folder"
e2e_need localedef
e2e_case "installed, used and uninstalled in English" install_use_and_uninstall C.UTF-8 "Uninstall Orvessa"
e2e_case "installed, used and uninstalled in Japanese" \
  install_use_and_uninstall ja_JP.UTF-8 "Orvessa のアンインストール"
e2e_finish
