// The windows of a Wayland session whose compositor lets a client place
// them (or where there is no X server at all): each one a surface of the
// program's own Wayland client (wayland/WaylandClient.h), drawn by Qt and
// handed over as pixels, and the compositor's keys, pointer and requests
// delivered back to the widgets as Qt events. The widgets themselves are
// never shown by Qt. Internal to the platform layer.
#pragma once

#include <QPoint>
#include <functional>
#include <memory>

#include "WaylandClient.h"

class QImage;
class QObject;
class QWidget;

namespace wayland_windows {

// True while the program's windows are shown through its own client.
bool Active();

// Shows the windows through `client` from now on, its events read in Qt's
// event loop (the application exists already).
void Start(std::unique_ptr<wayland::Client> client);
// Disconnects, once no window is left.
void Stop();

wayland::Client& Client();

// `picture`'s pixels as the client takes them (32-bit RGB, its device
// pixel ratio the scale).
wayland::Pixels PixelsOf(const QImage& picture);

// Hands what the compositor reports over `surface` to `window`, the widget
// shown in it, as the window system's events would reach it: through its
// window, so that the widget under the pointer and the focused one get them
// and a modal box keeps them from the windows it blocks. Each goes through
// the event loop, never from inside the client's own handling. `origin`
// tells where the surface's corner lies in the widget; `close` runs when
// the compositor asks the window to close.
void Connect(wayland::Surface& surface, QWidget& window, std::function<QPoint()> origin, std::function<void()> close);

}  // namespace wayland_windows
