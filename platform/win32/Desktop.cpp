#include "backend/Desktop.h"

#include <windows.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include "Scale.h"
#include "Utf16.h"

namespace win32 {

int ScreenDpi() {
  // The primary monitor is the one at (0, 0). Windows answers with its
  // scale as it is now ("effective"), which it also lays out by.
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  UINT x = 0;
  UINT y = 0;
  if (primary != nullptr && SUCCEEDED(GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &x, &y)) && x > 0) {
    return static_cast<int>(x);
  }
  return static_cast<int>(GetDpiForSystem());
}

int ToScreen(int pixels) { return MulDiv(pixels, ScreenDpi(), 96); }
int FromScreen(int pixels) { return MulDiv(pixels, 96, ScreenDpi()); }

}  // namespace win32

namespace desktop {

void Beep() { MessageBeep(MB_OK); }

TSize PrimaryScreenSize() {
  // The primary screen: its corner is (0, 0) on every Windows desktop.
  return {win32::FromScreen(GetSystemMetrics(SM_CXSCREEN)), win32::FromScreen(GetSystemMetrics(SM_CYSCREEN))};
}

void OpenAddress(const std::string& address) {
  // The shell hands it to the user's default browser; what it answers is
  // not examined.
  ShellExecuteW(nullptr, L"open", win32::Widen(address).c_str(), L"", L"", SW_SHOW);
}

}  // namespace desktop
