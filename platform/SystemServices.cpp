#include "SystemServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QUrl>

void MessageBeep(unsigned /*type*/) { QApplication::beep(); }

int GetSystemMetrics(int metric) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 0;
  const QRect area = screen->geometry();
  switch (metric) {
    case SM_CXSCREEN:
      return area.width();
    case SM_CYSCREEN:
      return area.height();
    default:
      return 0;
  }
}

void ShellExecuteA(const char* address) {
  // The desktop's handler for the address: xdg-open, or $BROWSER.
  QDesktopServices::openUrl(QUrl(QString::fromUtf8(address), QUrl::TolerantMode));
}
