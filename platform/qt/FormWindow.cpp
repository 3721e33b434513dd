#include "FormWindow.h"

#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "Forms.h"
#include "PrimaryMonitor.h"
#include "ToolFrame.h"
#include "WaylandWindows.h"
#include "X11Window.h"

FormWindow::FormWindow(TForm& form) : QWidget(nullptr), fForm(form) {
  // Painting covers every pixel; no background fill first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  fBackgroundDue.setSingleShot(true);
  fBackgroundDue.setInterval(0);
  connect(&fBackgroundDue, &QTimer::timeout, this, [this] { UpdateBackground(); });
}

FormWindow::~FormWindow() = default;

std::unique_ptr<NativeWindow> CreateNativeWindow(TForm& form) { return std::make_unique<FormWindow>(form); }

FormWindow& FormWindowOf(const TForm& form) { return static_cast<FormWindow&>(*form.fWindow); }

bool FormWindow::DrawsOwnFrame() const { return fForm.BorderStyle() == bsToolWindow; }

QSize FormWindow::OuterSize() const {
  if (!DrawsOwnFrame()) return frameGeometry().size();
  const QMargins frame = tool_frame::Margins();
  return {fForm.ClientWidth() + frame.left() + frame.right(), fForm.ClientHeight() + frame.top() + frame.bottom()};
}

QPoint FormWindow::ClientOrigin() const {
  return DrawsOwnFrame() ? QPoint(tool_frame::Margins().left(), tool_frame::Margins().top()) : QPoint(0, 0);
}

QRect FormWindow::CloseBox() const { return DrawsOwnFrame() ? tool_frame::CloseBox(OuterSize()) : QRect(); }

void FormWindow::ApplySettings() {
  Qt::WindowFlags flags = Qt::Window;
  if (DrawsOwnFrame()) {
    flags = Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint;
  }
  if (fForm.FormStyle() == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  const bool wasVisible = isVisible();
  if (windowFlags() != flags) setWindowFlags(flags);
  // Shown by the program's own surface, never by Qt.
  if (OwnSurface()) setAttribute(Qt::WA_DontShowOnScreen);
  setWindowTitle(QString::fromStdString(fForm.Caption()));
  if (DrawsOwnFrame()) {
    setFixedSize(OuterSize());
  } else {
    resize(fForm.ClientWidth(), fForm.ClientHeight());
  }
  // Changing the flags hides a window; keep it as it was.
  if (wasVisible && !isVisible()) show();
  ContentChanged();
}

void FormWindow::CaptionChanged() {
  setWindowTitle(QString::fromStdString(fForm.Caption()));
  // A drawn caption bar shows it too.
  ContentChanged();
}

bool FormWindow::KeptOnTop() const { return DrawsOwnFrame() && fForm.FormStyle() == fsStayOnTop; }

bool FormWindow::PlacedInDevicePixels() const {
  return DrawsOwnFrame() && testAttribute(Qt::WA_WState_Created) && x11::Available();
}

bool FormWindow::OwnSurface() const { return wayland_windows::Active(); }

void FormWindow::MoveOuter(int left, int top) {
  fPlace = QPoint(left, top);
  if (OwnSurface()) {
    ShowSurface();
  } else if (PlacedInDevicePixels()) {
    PlaceOnScreen();
  } else {
    // Placed for good once the window exists (PlaceOnScreen).
    move(fPlace + FindPrimaryMonitor().area.topLeft());
  }
  // No window manager keeps an unmanaged window above the others: it is
  // lifted each time it moves, unless a box of ours lies over it.
  if (KeptOnTop() && isVisible() && fHeldBeneath.isNull() && x11::Available()) raise();
}

void FormWindow::PlaceOnScreen() {
  // The toolkit maps its coordinates to the screen's pixels from the corner
  // of whichever monitor it finds the window on, so on a scaled screen with
  // several monitors a window moving between them would jump; the window is
  // placed in device pixels itself, from the primary monitor's corner.
  const PrimaryMonitor primary = FindPrimaryMonitor();
  const QPoint corner =
      primary.device.topLeft() + QPoint(static_cast<int>(std::lround(fPlace.x() * primary.pixelRatio)),
                                        static_cast<int>(std::lround(fPlace.y() * primary.pixelRatio)));
  // Only a window on its way in is cut, and only where another monitor
  // could show it: on one monitor nothing is ever cut.
  std::optional<QRect> part;
  if (!fAtRest && primary.hasNeighbours) {
    const QSize size(static_cast<int>(std::lround(OuterSize().width() * primary.pixelRatio)),
                     static_cast<int>(std::lround(OuterSize().height() * primary.pixelRatio)));
    part = primary.device.translated(-corner) & QRect(QPoint(0, 0), size);
  }
  // The move and the new cut are two requests: in between, the part cut
  // for the old place would show at the new one. So it is first cut to
  // what both places show.
  if (fShownPart && part) ShowPart(*fShownPart & *part);
  x11::MoveTo(*this, corner);
  if (!fAtRest) ShowPart(part);
}

void FormWindow::HoldBeneath(const QWidget& box) {
  fHeldBeneath = &box;
  // The box over it takes the keyboard while it is open.
  if (fSurface) fSurface->TakeKeyboard(false);
  x11::StackDirectlyBelow(*this, box);
  if (!fAtRest) {
    fAtRest = true;
    ShowPart(std::nullopt);
  }
}

void FormWindow::Unhold() {
  fHeldBeneath = nullptr;
  if (KeptOnTop() && isVisible() && x11::Available()) raise();
}

void FormWindow::TakeKeyboard() {
  if (fSurface) fSurface->TakeKeyboard(true);
  if (fHolder) {
    // Straight to X: the compositor's window manager follows the focus a
    // client gives its own managed window.
    x11::TakeFocus(*fHolder);
    return;
  }
  if (DrawsOwnFrame() && isVisible() && x11::Available()) x11::TakeFocus(*this);
}

void FormWindow::ShowPart(const std::optional<QRect>& part) {
  if (part == fShownPart) return;
  fShownPart = part;
  x11::ShowOnly(*this, part ? &*part : nullptr);
}

void FormWindow::ContentChanged() {
  update();
  fBackgroundStale = true;
  // Several changes in one go make one new background.
  if (testAttribute(Qt::WA_WState_Created) && !fBackgroundDue.isActive()) fBackgroundDue.start();
}

void FormWindow::Redraw(const QRect& part) {
  if (OwnSurface()) {
    ContentChanged();
  } else {
    update(part);
  }
}

void FormWindow::ShowSurface() {
  if (!fSurface) return;
  const QSize outer = OuterSize();
  const wayland::Area screen = wayland_windows::Client().Screen();
  const QRect window(fPlace, outer);
  const QRect shown = window & QRect(0, 0, screen.width, screen.height);
  if (shown.isEmpty()) {
    // Nothing of it on the screen yet (or any more): nothing is shown.
    fSurface->Show({}, {}, {});
    return;
  }
  const int scale = std::max(1, wayland_windows::Client().ScreenScale());
  if (fBackgroundStale || fPicture.size() != outer * scale) {
    fBackgroundStale = false;
    fPicture = QImage(outer * scale, QImage::Format_RGB32);
    fPicture.setDevicePixelRatio(scale);
    QPainter painter(&fPicture);
    PaintWindow(painter);
  }
  fSurfaceOrigin = shown.topLeft() - window.topLeft();
  fSurface->Show({shown.x(), shown.y(), shown.width(), shown.height()}, wayland_windows::PixelsOf(fPicture),
                 {fSurfaceOrigin.x(), fSurfaceOrigin.y(), shown.width(), shown.height()});
}

void FormWindow::UpdateBackground() {
  if (OwnSurface()) {
    ShowSurface();
    return;
  }
  // While the window waits outside the screen the toolkit has no reason to
  // draw it; the X server then fills what slides into view from this
  // picture, so not one frame of it is ever seen black or empty.
  if (!fBackgroundStale || !DrawsOwnFrame() || !testAttribute(Qt::WA_WState_Created) || !x11::Available()) return;
  fBackgroundStale = false;
  const qreal ratio = devicePixelRatioF();
  QImage picture(OuterSize() * ratio, QImage::Format_RGB32);
  picture.setDevicePixelRatio(ratio);
  QPainter painter(&picture);
  PaintWindow(painter);
  painter.end();
  x11::SetBackgroundPicture(*this, picture);
}

void FormWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  PaintWindow(painter);
}

void FormWindow::PaintWindow(QPainter& painter) const {
  if (DrawsOwnFrame()) tool_frame::Paint(painter, OuterSize(), windowTitle(), fCloseClicks.Sunken());
  const TBitmap& image = fForm.ClientImage();
  if (image.Empty()) return;
  const TConstPixelRows pixels = image.Pixels();
  const QImage view(pixels.data, pixels.width, pixels.height, static_cast<qsizetype>(pixels.stride),
                    QImage::Format_BGR888);
  // On a screen scaled by a whole number each pixel becomes a block of
  // pixels, never a blur. Scaled by a fraction (1.25, 1.5), blocks would be
  // one or two pixels wide by turns, and the picture would look uneven: it
  // is drawn smoothly there.
  const qreal ratio = painter.device()->devicePixelRatioF();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio != std::floor(ratio));
  painter.drawImage(ClientOrigin(), view);
}

void FormWindow::mousePressEvent(QMouseEvent* event) {
  if (fCloseClicks.Press(*event, CloseBox())) Redraw(CloseBox());
  QWidget::mousePressEvent(event);
}

void FormWindow::mouseMoveEvent(QMouseEvent* event) {
  if (fCloseClicks.Move(*event, CloseBox())) Redraw(CloseBox());
  QWidget::mouseMoveEvent(event);
}

void FormWindow::mouseReleaseEvent(QMouseEvent* event) {
  bool clicked = false;
  if (fCloseClicks.Release(*event, CloseBox(), clicked)) Redraw(CloseBox());
  QWidget::mouseReleaseEvent(event);
  if (clicked) close();
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  // Alt+F4 closes a tool window, as its close box does. With no window
  // manager to turn the keys into a close, the window does it itself.
  if (DrawsOwnFrame() && CloseKeys::IsCloseKey(event->key(), event->modifiers())) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FormWindow::closeEvent(QCloseEvent* event) {
  // The form decides: the main form ends the application, others hide.
  event->ignore();
  fForm.UserClosed();
}

void FormWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (OwnSurface()) {
    if (!fSurface) {
      fSurface = wayland_windows::Client().CreateWindow(windowTitle().toStdString(), nullptr);
      wayland_windows::Connect(
          *fSurface, *this, [this] { return fSurfaceOrigin; }, [this] { close(); });
    }
    ShowSurface();
  }
  // Before the window is mapped: the server has its picture, and the part
  // of it to show, from the start.
  UpdateBackground();
  if (PlacedInDevicePixels()) PlaceOnScreen();
  // The keyboard comes to the window as it would to a newly started
  // program's window, so that Alt+F4 closes it on its way and at rest; no
  // window manager gives it to an unmanaged window.
  if (DrawsOwnFrame() && x11::Available()) {
    if (KeyboardHolder::Needed()) {
      // Under XWayland the compositor decides who has the keyboard, and it
      // gives it only to windows it manages.
      fHolder = std::make_unique<KeyboardHolder>(*this);
      fHolder->show();
    } else {
      fFocusBefore = x11::FocusedWindow();
      activateWindow();
      fCloseKeys = std::make_unique<CloseKeys>(*this);
    }
  }
  ReportOuterSize();
}

void FormWindow::Hide() {
  // The compositor gives the keyboard back to the window that had it once
  // the surface that took it is gone.
  fSurface.reset();
  fHolder.reset();
  // The keyboard goes back to where it was when the window came, as the
  // window goes: once it had gone, a window manager could be left thinking
  // one of its windows active while none has the keyboard, and would close
  // that one on the next Alt+F4.
  if (DrawsOwnFrame() && isVisible() && x11::Available()) x11::GiveFocusBack(*this, fFocusBefore);
  hide();
}

void FormWindow::hideEvent(QHideEvent* event) {
  fCloseKeys.reset();
  QWidget::hideEvent(event);
}

void FormWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  ReportOuterSize();
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ReportOuterSize();
}

void FormWindow::ReportOuterSize() {
  const QSize outer = OuterSize();
  fForm.OuterSizeChanged(outer.width(), outer.height());
}
