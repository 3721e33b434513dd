#!/usr/bin/env bash
# Closing the window by hand: while it slides, the run ends at once and
# nothing is saved; after a save that failed, the window waits in the middle
# until it is closed, and the run still ends cleanly.
#
# Usage: closing.sh PROGRAM
# Needs ORVESSA_TESTDATA_DIR.
source "$(dirname "$0")/lib.sh"

program=$1
rocket=$(e2e_test_data photos/skimage_rocket.jpg)

closed_while_sliding() {
  local folder
  folder=$(e2e_folder_with "$rocket" sliding)
  local before
  before=$(e2e_snapshot "$folder")

  # From the bottom: the longest way in (42 steps), held once a fifth of it
  # shows.
  e2e_start --minute 30 --held "y < 640" "$program" "$folder/rocket.jpg"
  e2e_held_on_the_way
  local main
  main=$(e2e_wait_window "Orvessa！")
  e2e_close_window "$main"
  e2e_trace_go_on
  e2e_expect_ended_on_the_way "$folder" "$before" "it was closed at ($HELD_X, $HELD_Y)"
}

save_fails() {
  local folder
  folder=$(e2e_folder_with "$rocket" save-fails)
  # A folder where the mount should go: it cannot be replaced by a file.
  mkdir "$folder/Orvessa ～ rocket.jpg"
  echo "kept" >"$folder/Orvessa ～ rocket.jpg/inside.txt"
  local before
  before=$(e2e_snapshot "$folder")

  e2e_start --minute 45 "$program" "$folder/rocket.jpg"
  local main box place
  main=$(e2e_wait_window "Orvessa！")
  box=$(e2e_wait_window "Orvessa")
  place=$(e2e_geometry "$main")
  [[ "$place" == "238 73 606 622" ]] || e2e_fail "the error came with the window at $place, not in the middle"
  e2e_check_box_belongs_to "$box" "$main"
  e2e_press "$box" Return
  e2e_wait_window_gone "$box" "the error box"

  # The window stays where it stopped, and the program with it.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    sleep 0.1
    e2e_program_running || e2e_fail "the program ended by itself after the failed save"
    e2e_window_shown "$main" || e2e_fail "the window went away by itself after the failed save"
    place=$(e2e_geometry "$main")
    [[ "$place" == "238 73 606 622" ]] || e2e_fail "after the failed save the window moved to $place"
  done
  if box=$(e2e_find_window "Orvessa"); then
    e2e_fail "another box came up after the error was dismissed"
  fi

  e2e_close_window "$main"
  e2e_expect_clean_exit "the program, closed after the failed save"
  [[ "$(e2e_snapshot "$folder")" == "$before" ]] ||
    e2e_fail "the failed save changed the folder:"$'\n'"$(e2e_snapshot "$folder")"
}

e2e_begin 1024x768
e2e_case "$(basename "$program"): closed while sliding" closed_while_sliding
e2e_case "$(basename "$program"): save fails, then closed" save_fails
e2e_finish
