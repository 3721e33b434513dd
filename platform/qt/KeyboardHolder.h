// The keyboard for a window that bypasses the compositor under XWayland.
// Internal to the platform layer.
//
// A Wayland compositor gives the keyboard to the windows it manages: an X
// window that bypasses it (the tool window, sliding in from outside the
// screen, and its boxes) never gets the keys however it asks X for them
// (KWin, wlroots and weston keep them for the focused window), or gets
// them without the compositor's close shortcut (mutter closes the window
// it thinks focused, and an unmanaged one has no close to call). So the
// keyboard is held by a window the compositor manages: one pixel, fully
// transparent and let through by the pointer, left out of task bars and
// switchers, named as the tool window. The compositor gives it the
// keyboard as to any newly shown window and hands it back to the window
// that had it once it goes. What it is sent goes on to the window in front
// (a box of ours, or the tool window); the compositor's close shortcut
// closes that window, as its close box does.
#pragma once

#include <QWidget>

class KeyboardHolder : public QWidget {
 public:
  // Holds the keyboard for `window` while shown.
  explicit KeyboardHolder(QWidget& window);

  // True where the X server is XWayland, so that a Wayland compositor
  // decides who gets the keyboard.
  static bool Needed();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The window keys and close requests go to: the box open over the window,
  // or the window.
  QWidget& Front() const;
  void PassOn(const QKeyEvent& event);

  QWidget& fWindow;
};
