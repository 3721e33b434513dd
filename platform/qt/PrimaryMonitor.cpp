#include "PrimaryMonitor.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <vector>

#include "WaylandWindows.h"
#include "X11Window.h"

namespace {

QSize Scaled(QSize size, qreal factor) {
  return {static_cast<int>(std::lround(size.width() * factor)), static_cast<int>(std::lround(size.height() * factor))};
}

}  // namespace

PrimaryMonitor FindPrimaryMonitor() {
  PrimaryMonitor primary;
  if (wayland_windows::Active()) {
    // The output the compositor puts the program's surfaces on; a surface
    // shows nothing beyond it.
    const wayland::Area screen = wayland_windows::Client().Screen();
    primary.area = QRect(0, 0, screen.width, screen.height);
    primary.pixelRatio = wayland_windows::Client().ScreenScale();
    primary.device = QRect(0, 0, screen.width * wayland_windows::Client().ScreenScale(),
                           screen.height * wayland_windows::Client().ScreenScale());
    return primary;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  const std::vector<QRect> monitors = x11::Monitors();
  if (monitors.empty()) {
    if (screen == nullptr) return primary;
    primary.area = screen->geometry();
    primary.pixelRatio = screen->devicePixelRatio();
    primary.device = QRect(primary.area.topLeft(), Scaled(primary.area.size(), primary.pixelRatio));
    return primary;
  }
  // The toolkit keeps its own idea of which monitor is primary, and it is
  // not always the server's (a monitor without an output of its own, where
  // a window manager marks an output primary besides); the server's is the
  // one window managers and other programs go by. The toolkit's screen there
  // says how it scales; it keeps a monitor's corner and divides its size.
  primary.device = monitors.front();
  primary.hasNeighbours = monitors.size() > 1;
  for (const QScreen* each : QGuiApplication::screens()) {
    if (each->geometry().topLeft() == primary.device.topLeft()) {
      primary.area = each->geometry();
      primary.pixelRatio = each->devicePixelRatio();
      return primary;
    }
  }
  primary.pixelRatio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
  primary.area = QRect(primary.device.topLeft(), Scaled(primary.device.size(), 1.0 / primary.pixelRatio));
  return primary;
}
