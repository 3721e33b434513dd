// The one message box all of the layer's boxes are made from: the answerer
// a test set takes it, or the toolkit shows it. Internal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "DialogHook.h"

struct BoxButton {
  std::string caption;
  int result;
};

// A box grows with its text, and a path of a few thousand bytes in it would
// make it taller than the screen, its button out of reach. A text longer
// than this many characters (a long path in full, with room to spare) gives
// way in its middle, as paths are shortened where they are shown: its
// beginning says what the message is about, its end names the file and
// ends the sentence.
inline constexpr std::size_t kLongestBoxText = 600;

// `text` (UTF-8) as it is when it has at most `characters` characters, or
// its beginning and its end with "…" between them, `characters` in all.
std::string ShortenedInTheMiddle(const std::string& text, std::size_t characters);

// Modal, parented to the main form when there is one, centred on the
// primary screen, its text shortened to kLongestBoxText characters. Returns
// the result of the button pressed, or `escapeResult` when the box is
// dismissed with Escape or its close box.
int ShowBox(const std::string& caption, const std::string& text, BoxIcon icon, const std::vector<BoxButton>& buttons,
            int defaultIndex, int escapeResult);
