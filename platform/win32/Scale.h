// The program reckons in pixels of a 96-dpi screen, as the window's layout
// is drawn; on a scaled screen (125 %, 150 %, 200 % ...) the Windows side
// turns them into the screen's own. Everything the program shows lies on
// the primary monitor, so its scale is the one that counts; it is asked
// for each time, since the user may change it while the program runs. The
// program declares itself aware of each monitor's own scale (its manifest:
// per monitor, version 2), so Windows neither stretches its windows nor
// hides the screen's real pixels from it. Internal to the Windows side.
#pragma once

namespace win32 {

// The primary monitor's dots per inch now: 96 at 100 %.
int ScreenDpi();

// 96-dpi pixels to the primary monitor's, and back.
int ToScreen(int pixels);
int FromScreen(int pixels);

}  // namespace win32
