// What the desktop does for the program: the beep, the screen's size and
// the hand-off of web addresses. No toolkit types.
#pragma once

#include <string>

#include "Graphics.h"

namespace desktop {

// Sounds the desktop's default beep.
void Beep();

// The primary screen's size in pixels, read afresh; 0 x 0 without a screen.
TSize PrimaryScreenSize();

// Starts the desktop's handler for `address` (xdg-open, or $BROWSER),
// detached; a missing browser goes unremarked.
void OpenAddress(const std::string& address);

}  // namespace desktop
