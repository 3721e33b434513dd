// What Qt leaves out of its window API on X11: stacking relative to another
// client's window, the background the server paints exposed parts with,
// asking a window manager for a frame's size before the window is shown,
// the monitors as the server has them, and showing only part of a window.
// Every call does nothing (or answers "unknown") on other platforms.
// Internal to the platform layer.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <vector>

class QImage;
class QWidget;

namespace x11 {

// True when the application talks to an X server.
bool Available();

// True when that server is XWayland: a Wayland compositor decides which
// window gets the keyboard.
bool UnderXWayland();

// Keeps the not yet shown `window` out of task bars, pagers and window
// switchers (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER).
void LeaveOutOfSwitchers(const QWidget& window);

// Puts `window` directly beneath the top-level that holds `over` (the frame
// a window manager put around it, or `over` itself when it has none).
// Returns false when that is already so or cannot be done.
bool StackDirectlyBelow(const QWidget& window, const QWidget& over);

// Makes the X server fill every newly exposed part of `window` with
// `picture` (in device pixels, the window's size) at once, so that no part
// of it is ever seen unpainted, not even before the toolkit draws it.
void SetBackgroundPicture(const QWidget& window, const QImage& picture);

// Asks the window manager which frame it will put around the not yet shown
// `window` and waits up to `waitMs` for the answer, in device pixels.
// Returns false when no window manager answers.
bool RequestFrameExtents(const QWidget& window, int waitMs, QMargins& extents);

// The monitors as the X server has them (RandR 1.5), in device pixels, the
// primary one first (where none is marked primary, the first stands for
// it). Empty where the server does not tell.
std::vector<QRect> Monitors();

// Moves the top-level `window` (one no window manager frames) so that its
// corner lies at `corner` on the X screen, in device pixels.
void MoveTo(const QWidget& window, QPoint corner);

// Shows only `part` of `window` (device pixels, the window's own
// coordinates; an empty part hides all of it while it stays mapped), or the
// whole window again when `part` is null. The part also takes the pointer's
// clicks; the rest lets them through to what lies beneath.
void ShowOnly(const QWidget& window, const QRect* part);

// Gives `window` the keyboard focus, at once.
void TakeFocus(const QWidget& window);

// The window that has the keyboard focus now, when it is a window at all
// (not none, nor the pointer's, nor the root); 0 otherwise.
unsigned FocusedWindow();

// Gives the keyboard focus back to `previous` (a FocusedWindow() answer)
// when `window` has it and `previous` is still shown.
void GiveFocusBack(const QWidget& window, unsigned previous);

}  // namespace x11
