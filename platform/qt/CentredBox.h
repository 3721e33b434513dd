// The message box every box of the layer is: centred on the primary screen
// with its frame counted, and kept over the window it belongs to while it
// is open. Internal to the platform layer.
//
// A box over the unmanaged tool window is unmanaged too and draws the same
// frame: some window managers keep every unmanaged window above all the
// windows they manage, so a managed box could end up hidden behind it.
// Where the windows are the program's own Wayland surfaces
// (WaylandWindows.h), so is every box, with that frame.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "ToolFrame.h"

class FormWindow;
namespace wayland {
class Surface;
}

// `text` with a place to break a line between the characters of any long
// stretch that has none.
QString BreakableText(const QString& text);

class CentredBox : public QMessageBox {
 public:
  // `over` (may be null): the window the box belongs to; while the box is
  // open that window lies directly beneath it.
  explicit CentredBox(FormWindow* over);
  ~CentredBox() override;

  // The text as it is, but that a long path or name wraps inside the box
  // instead of running past its edge, and that a box that would still be
  // taller than the screen (a small screen, a large font) shows less of the
  // text's middle until it fits.
  void SetPlainText(const QString& text);

  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool Place(QMargins frame);
  void FitTheScreen(QMargins frame);
  void Watch();
  QRect CloseBox() const;
  void ShowSurface();

  QString fText;
  QPointer<FormWindow> fOver;
  bool fUnmanaged = false;
  QTimer fWatch;
  int fWatchTicks = 0;
  int fCorrections = 0;
  tool_frame::CloseBoxClicks fCloseClicks;
  std::unique_ptr<wayland::Surface> fSurface;
};
