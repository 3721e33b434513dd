// The toolkit's message box. No toolkit types.
#pragma once

#include "DialogHook.h"

class TForm;

// Shows `box` modally over `owner`'s window (or on its own when null),
// centred on the primary screen, its default button focused; Escape presses
// button `escapeButton` (-1: none). Returns the index of the button
// pressed, or -1 when the box was closed without one.
int RunModalBox(const TShownBox& box, int escapeButton, const TForm* owner);
