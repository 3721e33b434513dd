#!/usr/bin/env bash
# Whole runs on real photos: the window slides in from the edge the local
# minute chooses, stops in the middle of the screen, saves exactly what it
# shows next to the photo, reports, and ends when the report is dismissed.
#
# Usage: arrival.sh PROGRAM gray|colour
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/lib.sh"

program=$1
edition=$2
photos=$(e2e_test_data photos)

# 1024 x 768 screen; the window is 606 x 622 with its drawn frame, which it
# is from the start. The middle is (209, 73).
#   parked:  where it waits, wholly outside the screen, reckoned by its real
#            size: from its creation on, and again on the first tick
#   arrived: where it stops (32 px steps; the first step that reaches or
#            passes the middle)
declare -A parked=([top]="209 -642" [right]="1644 73" [bottom]="209 1388" [left]="-626 73")
declare -A arrived=([top]="209 94" [right]="204 73" [bottom]="209 44" [left]="238 73")
size="606 622"

# Where each arrangement lays the photo: left top width height.
landscape_place="24 110 560 376"
portrait_place="112 24 376 560"

# The photo must lie in its place, unmirrored and unshifted, in the
# edition's colours: points along the inside of its edges and across it are
# compared with the source pixels a stretch to that place picks. A JPEG at
# quality 80 stays within a few levels on average; a photo a few pixels out
# of place, or the wrong way round, is off by well over ten.
check_photo_in_place() {
  local mount_ppm=$1 source_ppm=$2 place=$3
  local left top width height source_width source_height
  read -r left top width height <<<"$place"
  e2e_pixels "$source_ppm" 0 0
  source_width=$PPM_WIDTH source_height=$PPM_HEIGHT
  local -a at=()
  local i j k x y
  for ((k = 0; k <= 12; k++)); do
    x=$((left + 3 + k * (width - 7) / 12))
    y=$((top + 3 + k * (height - 7) / 12))
    at+=("$((left + 3))" "$y" "$((left + width - 4))" "$y" "$x" "$((top + 3))" "$x" "$((top + height - 4))")
  done
  for i in 0 1 2 3 4 5 6; do
    for j in 0 1 2 3 4 5 6; do
      at+=("$((left + 24 + i * (width - 48) / 6))" "$((top + 24 + j * (height - 48) / 6))")
    done
  done
  local -a from=()
  for ((i = 0; i < ${#at[@]}; i += 2)); do
    from+=("$(((at[i] - left) * source_width / width))" "$(((at[i + 1] - top) * source_height / height))")
  done
  e2e_pixels "$source_ppm" "${from[@]}"
  local -a expected=("${PIXELS[@]}")
  e2e_pixels "$mount_ppm" "${at[@]}"
  local r g b er eg eb gray high low total=0 max_spread=0 points=${#PIXELS[@]}
  for ((i = 0; i < points; i++)); do
    read -r r g b <<<"${PIXELS[i]}"
    read -r er eg eb <<<"${expected[i]}"
    if [[ $edition == gray ]]; then
      gray=$(((30 * er + 59 * eg + 11 * eb) / 100))
      er=$gray eg=$gray eb=$gray
    fi
    total=$((total + (r > er ? r - er : er - r) + (g > eg ? g - eg : eg - g) + (b > eb ? b - eb : eb - b)))
    high=$((r > g ? r : g)) low=$((r < g ? r : g))
    high=$((b > high ? b : high)) low=$((b < low ? b : low))
    ((high - low > max_spread)) && max_spread=$((high - low))
  done
  local mean=$((total / (points * 3)))
  echo "photo: mean difference $mean per channel over $points points, largest channel spread $max_spread"
  ((mean <= 10)) || e2e_fail "the photo is not where the arrangement puts it (mean difference $mean from the source)"
  if [[ $edition == gray ]]; then
    ((max_spread <= 8)) || e2e_fail "the photo is not gray (channels differ by up to $max_spread)"
  else
    ((max_spread >= 40)) || e2e_fail "the photo lost its colours (channels differ by at most $max_spread)"
  fi
}

# Black ink around the photo and white paper beyond, on the arrangement's
# own frame: the landscape frame has paper above the photo where the
# portrait one has photo.
check_frame() {
  local mount_ppm=$1 orientation=$2 i r g b
  local -a ink paper
  if [[ $orientation == landscape ]]; then
    ink=(19 300 300 106) paper=(300 50)
  else
    ink=(108 300 300 19) paper=(50 300)
  fi
  e2e_pixels "$mount_ppm" "${ink[@]}" "${paper[@]}"
  for i in 0 1; do
    read -r r g b <<<"${PIXELS[i]}"
    (($(e2e_luma "$r" "$g" "$b") < 64)) ||
      e2e_fail "(${ink[2 * i]}, ${ink[2 * i + 1]}) should be the $orientation frame's ink, is ($r,$g,$b)"
  done
  read -r r g b <<<"${PIXELS[2]}"
  ((r >= 235 && g >= 235 && b >= 235)) ||
    e2e_fail "(${paper[*]}) should be the $orientation frame's paper, is ($r,$g,$b)"
}

# Fails unless the window is the stay-on-top tool window of fixed size, and
# one that no window manager may move: it draws its own frame.
check_window_kind() {
  local id=$1 properties
  properties=$(xprop -id "$id" _NET_WM_STATE _NET_WM_WINDOW_TYPE WM_NORMAL_HINTS)
  grep -q '_NET_WM_STATE_ABOVE' <<<"$properties" || e2e_fail "the window is not kept on top: $properties"
  grep -q '_NET_WM_WINDOW_TYPE_UTILITY' <<<"$properties" || e2e_fail "the window is not a tool window: $properties"
  if ! grep -q 'minimum size: 606 by 622' <<<"$properties" || ! grep -q 'maximum size: 606 by 622' <<<"$properties"; then
    e2e_fail "the window may be resized: $properties"
  fi
  xwininfo -id "$id" | grep -q 'Override Redirect State: yes' || e2e_fail "a window manager may move the window"
}

whole_run() {
  local minute=$1 edge=$2 photo=$3 name=$4
  local folder="$E2E_SCRATCH/$edge-$minute"
  mkdir "$folder"
  cp "$photos/$photo" "$folder/$name"
  chmod u+w "$folder/$name"

  e2e_watch_windows
  e2e_start --minute "$minute" "$program" "$folder/$name"
  local main box
  main=$(e2e_wait_window "Orvessa！")
  check_window_kind "$main"
  box=$(e2e_wait_window "Orvessa")

  local end_x end_y stop
  read -r end_x end_y <<<"${arrived[$edge]}"
  stop=$(e2e_geometry "$main")
  [[ "$stop" == "$end_x $end_y $size" ]] ||
    e2e_fail "from the $edge the window should stop at ($end_x, $end_y) as ${size/ / x }; it is at $stop"

  # Created and first shown wholly outside the screen, where it waits, then
  # to the middle in 32 px steps along one line, every step shown.
  local places
  places=$(e2e_window_track "$main" | uniq)
  local -a track
  mapfile -t track <<<"$places"
  local summary="${track[0]:-nothing} ... ${track[${#track[@]} - 1]:-nothing} (${#track[@]} places)"
  [[ "${track[0]:-}" == "${parked[$edge]} $size" ]] ||
    e2e_fail "from the $edge the window should be created at (${parked[$edge]}); its places: $summary"
  local shown
  shown=$(e2e_window_first_shown_at "$main")
  [[ "$shown" == "${parked[$edge]} $size" ]] ||
    e2e_fail "from the $edge the window should first be shown at (${parked[$edge]}), wholly outside; it was at ($shown)"
  local i start=0
  [[ "${track[${#track[@]} - 1]}" == "$stop" ]] || e2e_fail "the window moved on after the report: $summary"
  local dx=0 dy=0 x y w h px py
  case $edge in
    top) dy=32 ;; bottom) dy=-32 ;; left) dx=32 ;; right) dx=-32 ;;
  esac
  for ((i = start + 1; i < ${#track[@]}; i++)); do
    read -r px py w h <<<"${track[i - 1]}"
    read -r x y w h <<<"${track[i]}"
    ((x == px + dx && y == py + dy)) && [[ "$w $h" == "$size" ]] ||
      e2e_fail "sliding from the $edge, the window went from ($px, $py) to ${track[i]}"
  done
  echo "slid from the $edge: $summary"

  # The report is centred on the screen and belongs to the window.
  e2e_check_box_belongs_to "$box" "$main"
  local bx by bw bh
  read -r bx by bw bh < <(e2e_geometry "$box")
  (((bx - (1024 - bw) / 2) ** 2 <= 1 && (by - (768 - bh) / 2) ** 2 <= 1)) ||
    e2e_fail "the report box at ($bx, $by) size $bw x $bh is not centred"

  e2e_press "$box" Return
  e2e_expect_clean_exit "the program, after the report was dismissed"

  local output="$folder/Orvessa ～ ${name%.*}.jpg"
  [[ -f "$output" ]] || e2e_fail "no mount was saved as \"$output\"; the folder holds: $(ls -A "$folder")"
  local entries
  entries=$(find "$folder" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' '|')
  [[ "$entries" == "$(printf '%s\n' "$name" "$(basename "$output")" | LC_ALL=C sort | tr '\n' '|')" ]] ||
    e2e_fail "the folder should hold the photo and the mount only, holds: $entries"

  e2e_check_mount_file "$output"
  local mount_ppm=$PPM source_ppm="$E2E_SCRATCH/$photo.ppm"
  if [[ ! -f "$source_ppm" ]]; then
    # The photo as viewers show it: in sRGB, converted from its colour
    # profile by Little CMS's own tool.
    jpgicc -q100 "$photos/$photo" "$E2E_SCRATCH/$photo.srgb.jpg" >/dev/null 2>&1 ||
      e2e_fail "jpgicc cannot convert $photo"
    e2e_decode "$E2E_SCRATCH/$photo.srgb.jpg" "$source_ppm"
  fi
  e2e_pixels "$source_ppm" 0 0
  local orientation=portrait place=$portrait_place
  ((PPM_WIDTH > PPM_HEIGHT)) && orientation=landscape place=$landscape_place
  check_frame "$mount_ppm" "$orientation"
  check_photo_in_place "$mount_ppm" "$source_ppm" "$place"
}

e2e_begin 1024x768

# The clock runs in a half-hour zone (see e2e_start), so in every row the
# UTC minute lies in another edge's range than the local one. ":08" is no
# octal number; ":53" is the first minute back on the top edge.
# local minute, edge, photo (landscape 640 x 427, portrait 2056 x 3088), its name in the run
while read -r minute edge photo name; do
  e2e_case "$(basename "$program") at :$minute from the $edge, $name" whole_run "$minute" "$edge" "$photo" "$name"
done <<'TABLE'
00 top    skimage_rocket.jpg               rocket.jpg
08 right  skimage_rocket.jpg               rocket.jpg
30 bottom skimage_rocket.jpg               rocket.jpg
45 left   skimage_rocket.jpg               rocket.jpg
53 top    friends_by_Aitzol_Berasategi.jpg friends.jpg
TABLE

e2e_finish
