#include "backend/Desktop.h"

#include <windows.h>
#include <shellapi.h>

#include "Scale.h"
#include "Utf16.h"

namespace win32 {

int ScreenDpi() {
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return dpi;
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
