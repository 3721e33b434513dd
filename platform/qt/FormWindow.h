// The Qt window behind a form. Internal to the platform layer; tests reach
// it through FormWindowOf.
//
// A tool window is not left to a window manager: managers keep the windows
// they manage on the screen, so one could never wait outside it and slide
// in. It is an unmanaged (override-redirect) window that draws its own thin
// frame, caption bar and close box, and so knows its outer size before it
// is first shown. Other forms are ordinary managed windows.
//
// In a Wayland session whose compositor lets a client place surfaces (and
// where there is no X server) the window is a surface of the program's own
// Wayland client instead (WaylandWindows.h), showing the picture this
// widget paints; the widget itself is never shown by Qt.
//
// The program places its window on the primary monitor, the one its screen
// size is that of. Until the window comes to rest (a box of ours opens over
// it: the report, or a failure) only the part of it that lies on the
// primary monitor is shown, so that a monitor beside it never shows it
// waiting or on its way.
#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <optional>

#include <QImage>

#include "CloseKeys.h"
#include "KeyboardHolder.h"
#include "ToolFrame.h"
#include "backend/NativeWindow.h"

class QPainter;
class TForm;
namespace wayland {
class Surface;
}

class FormWindow : public QWidget, public NativeWindow {
 public:
  explicit FormWindow(TForm& form);
  ~FormWindow() override;

  void ApplySettings() override;
  void CaptionChanged() override;
  void MoveOuter(int left, int top) override;
  void ContentChanged() override;
  void ReportOuterSize() override;
  void Show() override { show(); }
  void Hide() override;

  // True when this window draws its own frame instead of a window manager.
  bool DrawsOwnFrame() const;
  // The outer size, caption bar and borders included.
  QSize OuterSize() const;
  // Where the client area lies inside the window.
  QPoint ClientOrigin() const;
  // Where the close box lies inside the window (empty without a drawn frame).
  QRect CloseBox() const;

  // Keeps this window directly beneath `box` (a modal box over it) until
  // Unhold(); a window kept on top goes back on top then. The window has
  // come to rest: it is shown whole from now on.
  void HoldBeneath(const QWidget& box);
  void Unhold();
  // Takes the keyboard focus (an unmanaged window gets it from no one else).
  void TakeKeyboard();
  // The program's own surface the window is shown in (null where Qt shows
  // it, or while it is hidden).
  wayland::Surface* OwnSurfaceShown() const { return fSurface.get(); }
  // True while a window the compositor manages holds the keyboard for this
  // one (KeyboardHolder.h): a box over it must leave the keyboard there.
  bool KeyboardHeldElsewhere() const { return fHolder != nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PaintWindow(QPainter& painter) const;
  void UpdateBackground();
  bool KeptOnTop() const;
  bool PlacedInDevicePixels() const;
  void PlaceOnScreen();
  void ShowPart(const std::optional<QRect>& part);
  // A part of the window looks different now.
  void Redraw(const QRect& part);
  // The window as the program's own Wayland surface: shows what of it lies
  // on the screen, its picture painted anew when stale.
  bool OwnSurface() const;
  void ShowSurface();

  TForm& fForm;
  tool_frame::CloseBoxClicks fCloseClicks;
  bool fBackgroundStale = true;
  QTimer fBackgroundDue;
  QPointer<const QWidget> fHeldBeneath;
  // Where the program put the window, from the primary monitor's corner.
  QPoint fPlace;
  // What the window shows of itself (device pixels, its own coordinates;
  // none: all of it).
  std::optional<QRect> fShownPart;
  bool fAtRest = false;
  std::unique_ptr<CloseKeys> fCloseKeys;
  std::unique_ptr<KeyboardHolder> fHolder;
  // The window that had the keyboard before this one took it.
  unsigned fFocusBefore = 0;
  std::unique_ptr<wayland::Surface> fSurface;
  QImage fPicture;
  // Where the surface's corner lies in the window.
  QPoint fSurfaceOrigin;
};

// The window behind `form`, for the boxes shown over it and for tests.
FormWindow& FormWindowOf(const TForm& form);
