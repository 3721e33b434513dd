// The program reckons in pixels of a 96-dpi screen, as the window's layout
// is drawn; on a scaled screen (125 %, 150 %, 200 % ...) the Windows side
// turns them into the screen's own. The program declares itself aware of
// the system's scale (its manifest), so Windows neither stretches its
// windows nor hides the screen's real pixels from it. Internal to the
// Windows side.
#pragma once

namespace win32 {

// The system's dots per inch: 96 at 100 %. Fixed for a process's life.
int ScreenDpi();

// 96-dpi pixels to the screen's, and back.
int ToScreen(int pixels);
int FromScreen(int pixels);

}  // namespace win32
