#include "backend/Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "PrimaryMonitor.h"

namespace desktop {

void Beep() { QApplication::beep(); }

TSize PrimaryScreenSize() {
  const QRect area = FindPrimaryMonitor().area;
  return {area.width(), area.height()};
}

void OpenAddress(const std::string& address) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::TolerantMode));
}

}  // namespace desktop
