#include "SystemServices.h"

#include "backend/Desktop.h"
#include "Process.h"

void MessageBeep(unsigned /*type*/) { desktop::Beep(); }

int GetSystemMetrics(int metric) {
  const TSize screen = desktop::PrimaryScreenSize();
  switch (metric) {
    case SM_CXSCREEN:
      return screen.cx;
    case SM_CYSCREEN:
      return screen.cy;
    default:
      return 0;
  }
}

void ShellExecuteA(const char* address) { desktop::OpenAddress(address); }

std::tm LocalTimeNow() { return process::LocalTimeNow(); }
