# Shared by the Windows end-to-end scripts, sourced after ../e2e/lib.sh:
# the Windows programs run under Wine on lib.sh's private X server, in a
# Wine of the script's own.
#
# Under Wine without a window manager, Windows draws every frame (the
# programs' tool window, the boxes' caption bars) and places every window
# where the program says, as on Windows itself; there is no window manager
# to give the keyboard to a box, so keys are pressed into a window after it
# was given the focus (e2e_press).

E2E_WINDOWS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# e2e_wine_begin WINE_FOLDER [LOGPIXELS]: a copy of the tests' Wine prefix
# (made by wine-prefix.sh in WINE_FOLDER) for this script; with LOGPIXELS
# its screen is scaled (144 is 150 %). Addresses handed to the shell are
# written down in $E2E_BROWSER_RECORD instead of being opened.
e2e_wine_begin() {
  local folder=$1 dpi=${2:-96}
  e2e_need wine wineserver chattr
  bash "$E2E_WINDOWS_DIR/wine-prefix.sh" copy "$folder" "$E2E_SCRATCH/wine"
  export WINEPREFIX="$E2E_SCRATCH/wine/prefix" HOME="$E2E_SCRATCH/wine/home" WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
  E2E_BROWSER_RECORD="$E2E_SCRATCH/browser.record"
  cat >"$E2E_SCRATCH/browser" <<BROWSER
#!/bin/sh
printf '%s\n' "\$*" >>"$E2E_BROWSER_RECORD"
BROWSER
  chmod 755 "$E2E_SCRATCH/browser"
  # Frames drawn by Windows' own rules; the shell's web browser is the
  # recorder; the screen's scale.
  e2e_wine_registry 'HKCU\Software\Wine\X11 Driver' Decorated REG_SZ N
  e2e_wine_registry 'HKCU\Software\Wine\WineBrowser' Browsers REG_SZ "$E2E_SCRATCH/browser"
  e2e_wine_registry 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$dpi"
  wineserver -k 2>/dev/null || true
  trap e2e_wine_end EXIT
}

# The script's Wine goes before lib.sh's X server and scratch folder.
e2e_wine_end() {
  local status=$?
  wineserver -k 2>/dev/null || true
  (exit "$status")
  e2e_end
}

e2e_wine_registry() {
  DISPLAY="" wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 ||
    { echo "e2e: cannot set $1\\$2 in the Wine prefix" >&2; exit 1; }
}

# The Windows name of a Linux path, as Wine's Z: drive shows it.
e2e_windows_path() {
  local path=$1
  printf 'Z:%s\n' "${path//\//\\}"
}

# e2e_wine_start [e2e_start options] PROGRAM.EXE ARGS...: starts a Windows
# program, in a Wine started afresh (its clock is then the one the options
# give, from the Wine server on).
e2e_wine_start() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  local -a options=()
  while [[ $# -gt 0 && $1 == --* ]]; do
    options+=("$1" "$2")
    shift 2
  done
  e2e_start "${options[@]}" wine "$@"
}

# e2e_linux_mount PROGRAM PHOTO MINUTE COPY: the Linux build's mount of a
# copy of PHOTO, from the edge MINUTE chooses, its report answered; the
# mount is copied to COPY.
e2e_linux_mount() {
  local program=$1 photo=$2 minute=$3 copy=$4 folder box
  folder=$(mktemp -d "$E2E_SCRATCH/linux.XXXXXX")
  cp "$photo" "$folder/photo.jpg"
  e2e_start --minute "$minute" "$program" "$folder/photo.jpg"
  e2e_wait_window "Orvessa！" >/dev/null
  box=$(e2e_wait_window "Orvessa")
  e2e_press "$box" Return
  e2e_expect_clean_exit "the Linux build"
  cp "$folder/Orvessa ～ photo.jpg" "$copy"
}

# Prints the ids of all shown windows named exactly NAME.
e2e_windows_named() {
  local name=$1 id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$name" ]] && echo "$id"
  done
  return 0
}

# Prints "LEFT TOP" of every place at which a window of W x H was shown
# since e2e_watch_windows, in order (a window moved while it is hidden is
# not seen there).
e2e_places_of_size() {
  local width=$1 height=$2
  e2e_watch_sync
  awk -v want="$width $height" '
    /^(CreateNotify|ConfigureNotify|MapNotify|UnmapNotify) event/ { kind = $1; pending = 1; next }
    pending {
      pending = 0
      if (!match($0, /window 0x[0-9a-f]+/)) next
      id = substr($0, RSTART + 7, RLENGTH - 7)
      if (kind == "UnmapNotify") { shown[id] = 0; next }
      if (kind == "MapNotify") shown[id] = 1
      else if (match($0, /[(]-?[0-9]+,-?[0-9]+[)], width [0-9]+, height [0-9]+/)) {
        geometry = substr($0, RSTART, RLENGTH)
        gsub(/[(),]|width|height/, " ", geometry)
        split(geometry, g, " ")
        place[id] = g[1] " " g[2]
        size[id] = g[3] " " g[4]
      }
      if (shown[id] && size[id] == want) print place[id]
    }' "$E2E_WATCH_LOG"
}
