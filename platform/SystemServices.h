// Services of the desktop: the beep, the screen's size, the browser and
// the clock.
#pragma once

#include <ctime>

// Sounds the desktop's default beep.
void MessageBeep(unsigned type);

enum TSystemMetric { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };
// Width or height of the primary screen in pixels, read afresh each call.
int GetSystemMetrics(int metric);

// Opens `address` (a web address) with the user's default handler for it,
// started detached; a missing browser goes unremarked.
void ShellExecuteA(const char* address);

// The local time now, after the time-zone settings were read anew.
std::tm LocalTimeNow();
