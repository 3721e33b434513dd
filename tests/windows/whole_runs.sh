#!/usr/bin/env bash
# The Windows programs, whole, under Wine on a private X server: from each
# edge the window slides into view step by step, stops where the
# arithmetic says, and saves exactly the mount the Linux build saves of the
# same photo; its report lies over it, centred, and Return answers it.
# Without a photo it explains itself and hands the information page to the
# shell; a missing photo, a folder that cannot be written, photos dropped
# together and names in any script each get what a user would expect.
#
# Usage: whole_runs.sh WINE_FOLDER WINDOWS_PROGRAMS LINUX_PROGRAMS INFO_SITE
#   WINE_FOLDER       the tests' Wine prefixes (wine-prefix.sh make)
#   WINDOWS_PROGRAMS  the folder holding orvessa.exe and orvessa-color.exe
#   LINUX_PROGRAMS    the folder holding the Linux build's orvessa and
#                     orvessa-color, whose mounts are the reference
#   INFO_SITE         the address the build was configured with
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/wine_lib.sh"

wine_folder=$1
windows_programs=$2
linux_programs=$3
site=$4
for program in orvessa orvessa-color; do
  [[ -f "$windows_programs/$program.exe" ]] || { echo "e2e: no $windows_programs/$program.exe" >&2; exit 1; }
  [[ -x "$linux_programs/$program" ]] ||
    { echo "e2e: no Linux build's $program in $linux_programs (ORVESSA_LINUX_PROGRAMS)" >&2; exit 1; }
done

# On the 1024 x 768 screen the tool window is 606 x 622 with the frame
# Windows (here Wine) draws around its 600 x 600 client area.
declare -A parked=([top]="209 -642" [right]="1644 73" [bottom]="209 1388" [left]="-626 73")
declare -A arrived=([top]="209 94" [right]="204 73" [bottom]="209 44" [left]="238 73")
size="606 622"

# A phone photo as cameras store it: landscape pixels tagged to be turned a
# quarter turn clockwise (by exiftool, independently of the program).
phone_photo() {
  local photo="$E2E_SCRATCH/phone.jpg"
  if [[ ! -f "$photo" ]]; then
    cp "$(e2e_test_data photos/seeding_by_Clements_Engelhardt.jpg)" "$photo"
    exiftool -q -q -overwrite_original -n -Orientation=6 "$photo" || e2e_fail "exiftool cannot tag the photo"
  fi
  echo "$photo"
}

# Fails unless the places the window had make a slide from EDGE seen on
# the screen: parked outside, then 32 px steps along one line to where it
# stops, at least ten of them on the screen, the first at most a quarter
# in view.
check_slide() {
  local main=$1 edge=$2 stop=$3
  local -a track
  mapfile -t track < <(e2e_window_track "$main" | uniq)
  local summary="${track[0]:-nothing} ... ${track[${#track[@]} - 1]:-nothing} (${#track[@]} places)"
  local i start=-1
  for i in "${!track[@]}"; do
    [[ "${track[i]}" == "${parked[$edge]} $size" ]] && start=$i
  done
  ((start >= 0)) || e2e_fail "from the $edge the window should wait at (${parked[$edge]}); its places: $summary"
  [[ "${track[${#track[@]} - 1]}" == "$stop $size" ]] || e2e_fail "the window moved on after the report: $summary"
  local dx=0 dy=0 x y w h px py shown=0 first=""
  case $edge in
    top) dy=32 ;; bottom) dy=-32 ;; left) dx=32 ;; right) dx=-32 ;;
  esac
  for ((i = start + 1; i < ${#track[@]}; i++)); do
    read -r px py w h <<<"${track[i - 1]}"
    read -r x y w h <<<"${track[i]}"
    ((x == px + dx && y == py + dy)) && [[ "$w $h" == "$size" ]] ||
      e2e_fail "sliding from the $edge, the window went from ($px, $py) to ${track[i]}"
    # How much of it is on the screen, in percent.
    local seen_w=$(((x + w < 1024 ? x + w : 1024) - (x > 0 ? x : 0)))
    local seen_h=$(((y + h < 768 ? y + h : 768) - (y > 0 ? y : 0)))
    if ((seen_w > 0 && seen_h > 0)); then
      ((shown += 1))
      [[ -z "$first" ]] && first=$((100 * seen_w * seen_h / (w * h)))
    fi
  done
  ((shown >= 10)) || e2e_fail "from the $edge the window was seen at only $shown places on the screen: $summary"
  ((first <= 25)) || e2e_fail "from the $edge the window came into view $first % at once"
  echo "slid from the $edge: $summary; $shown places on the screen, first $first % in view"
}

# A photo as an iPhone saves it: HEIC (made by libheif's own encoder).
heic_photo() {
  local photo="$E2E_SCRATCH/IMG_0001.HEIC"
  [[ -f "$photo" ]] || heif-enc -q 85 -o "$photo" "$(e2e_test_data photos/imaging_branches.jpg)" >/dev/null ||
    e2e_fail "heif-enc cannot make a HEIC photo"
  echo "$photo"
}

whole_run() {
  local minute=$1 edge=$2 program=$3 photo=$4 name=$5
  local folder="$E2E_SCRATCH/$edge-$minute"
  mkdir -p "$folder/$(dirname "$name")"
  cp "$photo" "$folder/$name"
  local photo_folder
  photo_folder=$(dirname "$folder/$name")

  e2e_watch_windows
  e2e_wine_start --minute "$minute" "$windows_programs/$program.exe" "$(e2e_windows_path "$folder/$name")"
  local main box
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  local stop
  stop=$(e2e_geometry "$main")
  [[ "$stop" == "${arrived[$edge]} $size" ]] ||
    e2e_fail "from the $edge the window should stop at (${arrived[$edge]}) as ${size/ / x }; it is at $stop"
  check_slide "$main" "$edge" "${arrived[$edge]}"
  # First seen on its way in (Wine maps a window only once part of it is on
  # the screen): never a flash of it anywhere else before.
  local first
  first=$(e2e_places_of_size 606 622 | head -n 1)
  e2e_window_track "$main" | uniq | sed -n "/^${parked[$edge]} $size\$/,\$p" | grep -qx -- "$first $size" ||
    e2e_fail "the window was first shown at ($first), not on its way in from the $edge"

  # The report: over the window, centred on the screen.
  e2e_check_box_over "$box" "$main"
  e2e_expect_centred "$box" "the report box"
  e2e_press "$box" Return
  e2e_expect_clean_exit "$program.exe, after the report was answered"

  local base
  base=$(basename "$name")
  local mount="$photo_folder/Orvessa ～ ${base%.*}.jpg"
  [[ -f "$mount" ]] || e2e_fail "no mount was saved as \"$mount\"; the folder holds: $(ls -A "$photo_folder")"
  [[ "$(ls -A "$photo_folder" | LC_ALL=C sort | tr '\n' '|')" == \
    "$(printf '%s\n' "$base" "$(basename "$mount")" | LC_ALL=C sort | tr '\n' '|')" ]] ||
    e2e_fail "the folder should hold the photo and the mount only, holds: $(ls -A "$photo_folder")"
  e2e_check_mount_file "$mount"
  e2e_linux_mount "$linux_programs/$program" "$photo" "$minute" "$E2E_SCRATCH/linux-$edge.jpg"
  cmp -s "$mount" "$E2E_SCRATCH/linux-$edge.jpg" ||
    e2e_fail "the mount differs from the Linux build's mount of the same photo"
  echo "the mount is byte for byte the Linux build's"
}

no_photo() {
  local answer=$1 program=$2 expected=$3
  rm -f "$E2E_BROWSER_RECORD"
  e2e_wine_start "$program"
  local instruction question
  instruction=$(e2e_wait_window "Orvessa")
  e2e_expect_centred "$instruction" "the instruction box"
  e2e_press "$instruction" Return
  e2e_wait_window_gone "$instruction" "the instruction box"
  question=$(e2e_wait_window "確認")
  e2e_expect_centred "$question" "the question"
  e2e_press "$question" "$answer"
  e2e_expect_clean_exit "the program, after the question"
  local recorded="" deadline=$((SECONDS + 10))
  if [[ -n "$expected" ]]; then
    until [[ -s "$E2E_BROWSER_RECORD" ]] || ((SECONDS >= deadline)); do sleep 0.1; done
  fi
  sleep 0.5
  [[ -f "$E2E_BROWSER_RECORD" ]] && recorded=$(<"$E2E_BROWSER_RECORD")
  # The browser may be handed a blank as it is or escaped; the program
  # escapes nothing itself.
  [[ "$recorded" == "$expected" || "$recorded" == "${expected// /%20}" ]] ||
    e2e_fail "the shell should have been handed \"$expected\", got \"$recorded\""
  echo "handed to the shell: ${recorded:-nothing}"
}

# A photo that is not there: the box names it, nothing slides in, nothing is
# written, and the run ends with 0.
missing_photo() {
  local folder="$E2E_SCRATCH/missing"
  mkdir -p "$folder"
  local path
  path=$(e2e_windows_path "$folder/gone.jpg")
  e2e_watch_windows
  e2e_wine_start --minute 45 "$windows_programs/orvessa.exe" "$path"
  local box
  box=$(e2e_wait_window "Orvessa")
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program, after the box"
  local seen
  seen=$(e2e_places_of_size 606 622 | awk '$1 > -606 && $1 < 1024 && $2 > -622 && $2 < 768' | head -n 1)
  [[ -z "$seen" ]] || e2e_fail "the window came into view at $seen without a photo"
  [[ -z "$(ls -A "$folder")" ]] || e2e_fail "the run wrote: $(ls -A "$folder")"
}

# A photo named as Windows takes names too: with "/" for "\", relative to
# the working folder, with a trailing dot (which Windows drops). Each is
# mounted beside the photo under the name of the file opened, and nothing
# else is written.
other_names() {
  local way=$1 folder="$E2E_SCRATCH/names-$1" name="photo.jpg" given cwd
  mkdir -p "$folder/sub"
  cp "$(e2e_test_data photos/skimage_rocket.jpg)" "$folder/sub/$name"
  cwd=$folder
  case $way in
    slashes) given="Z:$folder/sub/$name" ;;
    relative) given="sub/$name" ;;
    dot) given="$(e2e_windows_path "$folder/sub/$name")." ;;
  esac
  e2e_wine_start --minute 45 --cwd "$cwd" "$windows_programs/orvessa.exe" "$given"
  local box
  box=$(e2e_wait_window "Orvessa")
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program given \"$given\""
  [[ "$(ls -A "$folder/sub" | LC_ALL=C sort | tr '\n' '|')" == "Orvessa ～ photo.jpg|photo.jpg|" ]] ||
    e2e_fail "given \"$given\", the folder holds: $(ls -A "$folder/sub")"
  e2e_check_mount_file "$folder/sub/Orvessa ～ photo.jpg"
  echo "given \"$given\": mounted as Orvessa ～ photo.jpg beside it"
}

# A photo whose name is 250 characters long, and is not there: the box
# naming it lies whole on the screen, centred, its text broken into lines.
long_name() {
  local folder="$E2E_SCRATCH/long"
  mkdir -p "$folder"
  local name
  name=$(printf 'a%.0s' {1..246}).jpg
  e2e_wine_start --minute 45 "$windows_programs/orvessa.exe" "$(e2e_windows_path "$folder/$name")"
  local box x y w h
  box=$(e2e_wait_window "Orvessa")
  read -r x y w h < <(e2e_outer_geometry "$box")
  ((x >= 0 && y >= 0 && x + w <= 1024 && y + h <= 768)) || e2e_fail "the box ($w x $h at $x, $y) is not whole on the screen"
  e2e_expect_centred "$box" "the box"
  [[ -n "${E2E_SCREENSHOTS:-}" ]] && import -window root "$E2E_SCREENSHOTS/wine-long-name.png"
  e2e_press "$box" Return
  e2e_expect_clean_exit "the program, after the box"
  echo "the box, $w x $h at ($x, $y), is whole on the screen"
}

# A folder that cannot be written (immutable here, so that not even root
# may write it): the report is the error box, the window stays in the
# middle until it is closed, and nothing is written.
unwritable_folder() {
  local close_by=$1
  local folder="$E2E_SCRATCH/locked-${close_by// /-}"
  mkdir -p "$folder"
  cp "$(e2e_test_data photos/skimage_rocket.jpg)" "$folder/rocket.jpg"
  chattr +i "$folder" || e2e_fail "chattr cannot make the folder immutable here"
  local before
  before=$(e2e_snapshot "$folder")
  e2e_wine_start --minute 45 "$windows_programs/orvessa-color.exe" "$(e2e_windows_path "$folder/rocket.jpg")"
  local main box
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  e2e_press "$box" Return
  e2e_wait_window_gone "$box" "the error box"
  sleep 0.5
  e2e_program_running || e2e_fail "the program ended instead of leaving the window"
  [[ "$(e2e_geometry "$main")" == "${arrived[left]} $size" ]] || e2e_fail "the window left the middle"
  if [[ $close_by == Alt+F4 ]]; then
    e2e_press "$main" alt+F4
  else
    e2e_close_window "$main"
  fi
  e2e_expect_clean_exit "the program, after its window was closed by $close_by"
  chattr -i "$folder"
  [[ "$(e2e_snapshot "$folder")" == "$before" ]] || e2e_fail "the folder changed: $(ls -A "$folder")"
}

# Alt+F4 while the window slides in closes it as its close box does: the
# run ends and saves nothing.
alt_f4_on_the_way() {
  local folder="$E2E_SCRATCH/alt-f4"
  mkdir -p "$folder"
  cp "$(e2e_test_data photos/skimage_rocket.jpg)" "$folder/rocket.jpg"
  e2e_watch_windows
  e2e_wine_start --minute 45 "$windows_programs/orvessa.exe" "$(e2e_windows_path "$folder/rocket.jpg")"
  local main
  main=$(e2e_wait_window "Orvessa！")
  # On the screen, and not yet at rest.
  local deadline=$((SECONDS + E2E_WAIT)) place
  until read -r place _ < <(e2e_geometry "$main") && ((place > -300)); do
    ((SECONDS < deadline)) || e2e_fail "the window did not come into view"
    sleep 0.02
  done
  e2e_press "$main" alt+F4
  e2e_expect_clean_exit "the program, after Alt+F4 on its way in"
  [[ "$(ls -A "$folder")" == rocket.jpg ]] || e2e_fail "the run left: $(ls -A "$folder")"
  [[ -z "$(e2e_windows_named "Orvessa")" ]] || e2e_fail "a report came after Alt+F4"
}

# Photos opened one by one (each a run of its own, as Open With starts
# them) take turns: one window at a time, each report answered with Return
# alone; a run killed at its report lets the next go on.
taking_turns() {
  local folder="$E2E_SCRATCH/turns" name
  mkdir -p "$folder"
  for name in turn-a turn-b turn-c; do cp "$(e2e_test_data photos/skimage_rocket.jpg)" "$folder/$name.jpg"; done
  e2e_wine_start --minute 45 "$windows_programs/orvessa.exe" "$(e2e_windows_path "$folder/turn-a.jpg")"
  local main
  main=$(e2e_wait_window "Orvessa！")
  # The others, started while the first slides in, in the same Wine.
  local -A group=()
  for name in turn-b turn-c; do
    (exec timeout -k 5 "$E2E_RUN_LIMIT" wine "$windows_programs/orvessa.exe" \
      "$(e2e_windows_path "$folder/$name.jpg")" </dev/null >>"$E2E_PROGRAM_LOG" 2>&1) &
    group[$name]=$!
    sleep 0.5
  done
  local box count
  box=$(e2e_wait_window "Orvessa")
  count=$(e2e_windows_named "Orvessa！" | wc -l)
  ((count == 1)) || e2e_fail "$count mount windows at once for the first photo"
  # The first run killed at its report: the next has its turn at once.
  kill -KILL "$(e2e_window_pid "$main")"
  e2e_wait_window_gone "$box" "the first photo's report, its run killed"
  wait "$E2E_PROGRAM_GROUP" 2>/dev/null || true
  for name in turn-b turn-c; do
    E2E_PROGRAM_GROUP=${group[$name]}
    box=$(e2e_wait_window "Orvessa")
    count=$(e2e_windows_named "Orvessa！" | wc -l)
    ((count == 1)) || e2e_fail "$count mount windows at once for $name"
    [[ -f "$folder/Orvessa ～ $name.jpg" ]] || e2e_fail "the mount of $name is not there when its report is"
    e2e_press "$box" Return
    e2e_expect_clean_exit "the run of $name, after its report"
  done
  for name in turn-a turn-b turn-c; do e2e_check_mount_file "$folder/Orvessa ～ $name.jpg"; done
}

# Two photos dropped at once: mounted one after the other, never two
# windows at a time.
dropped_together() {
  local folder="$E2E_SCRATCH/two"
  mkdir -p "$folder"
  cp "$(e2e_test_data photos/skimage_rocket.jpg)" "$folder/first.jpg"
  cp "$(e2e_test_data photos/imaging_branches.jpg)" "$folder/second one.jpg"
  e2e_wine_start --minute 45 "$windows_programs/orvessa.exe" \
    "$(e2e_windows_path "$folder/first.jpg")" "$(e2e_windows_path "$folder/second one.jpg")"
  local round box count
  for round in first "second one"; do
    box=$(e2e_wait_window "Orvessa")
    count=$(e2e_windows_named "Orvessa！" | wc -l)
    ((count == 1)) || e2e_fail "$count mount windows at once for the $round photo"
    [[ -f "$folder/Orvessa ～ $round.jpg" ]] || e2e_fail "the $round photo's mount is not there when its report is"
    e2e_press "$box" Return
    e2e_wait_window_gone "$box" "the report of the $round photo"
  done
  e2e_expect_clean_exit "the program, after both reports"
  e2e_check_mount_file "$folder/Orvessa ～ first.jpg"
  e2e_check_mount_file "$folder/Orvessa ～ second one.jpg"
}

e2e_begin 1024x768
e2e_wine_begin "$wine_folder"
e2e_need exiftool cmp heif-enc

rocket=$(e2e_test_data photos/skimage_rocket.jpg)
friends=$(e2e_test_data photos/friends_by_Aitzol_Berasategi.jpg)
# local minute, edge, edition, photo, its name in the run
e2e_case "orvessa-color.exe at :00 from the top, a turned phone photo" \
  whole_run 00 top orvessa-color "$(phone_photo)" phone.jpg
e2e_case "orvessa.exe at :08 from the right, an Adobe RGB photo" whole_run 08 right orvessa "$rocket" rocket.jpg
e2e_case "orvessa-color.exe at :30 from the bottom, a portrait photo" \
  whole_run 30 bottom orvessa-color "$friends" friends.jpg
e2e_case "orvessa-color.exe at :45 from the left, a Japanese name" \
  whole_run 45 left orvessa-color "$rocket" "写真/表示ソ 🐱.jpg"
e2e_case "orvessa-color.exe at :15 from the right, an iPhone's HEIC" \
  whole_run 15 right orvessa-color "$(heic_photo)" IMG_0001.HEIC

page="$site/info.php?pf=w&sn="
e2e_case "orvessa.exe without a photo: Yes hands the page to the shell" \
  no_photo Return "$windows_programs/orvessa.exe" "${page}orvessa"
e2e_case "orvessa-color.exe without a photo: Escape answers No" \
  no_photo Escape "$windows_programs/orvessa-color.exe" ""
mkdir -p "$E2E_SCRATCH/copies"
cp "$windows_programs/orvessa.exe" "$E2E_SCRATCH/copies/my tool.exe"
e2e_case "a copy named \"my tool.exe\" names itself so" no_photo Return "$E2E_SCRATCH/copies/my tool.exe" "${page}my tool"
e2e_case "a photo that is not there" missing_photo
e2e_case "a photo named with \"/\" for \"\\\"" other_names slashes
e2e_case "a photo named relative to the working folder, with \"/\"" other_names relative
e2e_case "a photo named with a trailing dot" other_names dot
e2e_case "a photo with a 250-character name that is not there" long_name
e2e_case "a folder that cannot be written, the window closed by its close box" unwritable_folder "the close box"
e2e_case "a folder that cannot be written, the window closed by Alt+F4" unwritable_folder Alt+F4
e2e_case "Alt+F4 while the window slides in" alt_f4_on_the_way
e2e_case "photos opened one by one take turns" taking_turns
e2e_case "two photos dropped at once" dropped_together
e2e_finish
