#include "CentredBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTextBoundaryFinder>
#include <cmath>

#include "FormWindow.h"
#include "MessageBox.h"
#include "PrimaryMonitor.h"
#include "ToolFrame.h"
#include "WaylandWindows.h"
#include "X11Window.h"

namespace {

// How long a box waits, before it is first shown, for the window manager
// to say how large a frame it gets.
constexpr int kFrameAnswerWaitMs = 300;
// How often an open box makes sure it still lies over its window.
constexpr int kWatchIntervalMs = 20;
// For how many of those a managed box makes sure it is centred: a manager
// may place it elsewhere, or frame it without telling the frame first.
constexpr int kPlacementWatchTicks = 50;
constexpr int kMaxCorrections = 3;
// Fewer characters than these would say nothing; a screen that cannot show
// them is past helping.
constexpr std::size_t kFewestCharacters = 40;

}  // namespace

CentredBox::CentredBox(FormWindow* over) : QMessageBox(over), fOver(over) {
  fUnmanaged =
      (over != nullptr && over->isVisible() && over->DrawsOwnFrame() && x11::Available()) || wayland_windows::Active();
  // Shown by the program's own surface, never by Qt.
  if (wayland_windows::Active()) setAttribute(Qt::WA_DontShowOnScreen);
  if (over != nullptr && over->KeyboardHeldElsewhere()) {
    // The window holding the keyboard for the one beneath keeps it, and is
    // not kept from its keys by the box: the box blocks only the window it
    // belongs to.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setWindowModality(Qt::WindowModal);
  }
  if (fUnmanaged) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    setContentsMargins(tool_frame::Margins());
  }
  fWatch.setInterval(kWatchIntervalMs);
  connect(&fWatch, &QTimer::timeout, this, [this] { Watch(); });
}

CentredBox::~CentredBox() {
  if (fOver) fOver->Unhold();
}

QString BreakableText(const QString& text) {
  // Words and paths break where lines may break; a stretch without such a
  // place (a long file name) may break anywhere, by invisible spaces of no
  // width between its characters.
  constexpr qsizetype kLongestUnbroken = 24;
  QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
  QString result;
  qsizetype start = 0;
  for (qsizetype end = lines.toNextBoundary(); end > 0; end = lines.toNextBoundary()) {
    const QString piece = text.mid(start, end - start);
    if (piece.size() <= kLongestUnbroken) {
      result += piece;
    } else {
      QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, piece);
      qsizetype from = 0;
      for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
        if (from > 0) result += QChar(0x200B);
        result += piece.mid(from, to - from);
        from = to;
      }
    }
    start = end;
  }
  return result;
}

void CentredBox::SetPlainText(const QString& text) {
  fText = text;
  setTextFormat(Qt::PlainText);
  setText(BreakableText(text));
}

void CentredBox::FitTheScreen(QMargins frame) {
  const QRect screen = FindPrimaryMonitor().area;
  if (screen.isEmpty()) return;
  const int room = screen.height() - frame.top() - frame.bottom();
  const std::string whole = fText.toStdString();
  std::size_t characters = static_cast<std::size_t>(fText.toStdU32String().size());
  // Each new text sets the box's size anew.
  while (height() > room && characters > kFewestCharacters) {
    characters = std::max(kFewestCharacters, characters * 3 / 4);
    setText(BreakableText(QString::fromStdString(ShortenedInTheMiddle(whole, characters))));
  }
}

QRect CentredBox::CloseBox() const { return fUnmanaged ? tool_frame::CloseBox(size()) : QRect(); }

void CentredBox::showEvent(QShowEvent* event) {
  // The box has its final size from here on.
  QMessageBox::showEvent(event);
  // Over an off-screen window the default placement would be off-screen
  // too, and a frame the window manager adds later would push the box down
  // by half its height: the frame is asked for first, where that can be.
  QMargins frame;
  QMargins device;
  if (!fUnmanaged && x11::RequestFrameExtents(*this, kFrameAnswerWaitMs, device)) {
    const qreal ratio = devicePixelRatioF();
    const auto logical = [ratio](int pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
    frame = QMargins(logical(device.left()), logical(device.top()), logical(device.right()), logical(device.bottom()));
  }
  FitTheScreen(frame);
  Place(frame);
  if (wayland_windows::Active()) {
    fSurface =
        wayland_windows::Client().CreateWindow(windowTitle().toStdString(), fOver ? fOver->OwnSurfaceShown() : nullptr);
    wayland_windows::Connect(
        *fSurface, *this, [] { return QPoint(); }, [this] { close(); });
    // No window system makes the box active: it is, as a box shown is.
    QApplication::setActiveWindow(this);
    if (fOver) fOver->HoldBeneath(*this);
    ShowSurface();
    return;
  }
  if (fOver) fOver->HoldBeneath(*this);
  fWatchTicks = 0;
  fWatch.start();
}

void CentredBox::ShowSurface() {
  if (!fSurface) return;
  const int scale = std::max(1, wayland_windows::Client().ScreenScale());
  QImage picture(size() * scale, QImage::Format_RGB32);
  picture.setDevicePixelRatio(scale);
  picture.fill(palette().color(QPalette::Window));
  render(&picture);
  const QRect place = geometry();
  fSurface->Show({place.x(), place.y(), place.width(), place.height()}, wayland_windows::PixelsOf(picture),
                 {0, 0, place.width(), place.height()});
}

bool CentredBox::event(QEvent* event) {
  // The toolkit gives a modal box the keyboard once it is mapped; it goes
  // back to the window holding it for the one beneath, which passes it on.
  if (event->type() == QEvent::WindowActivate && fOver && fOver->KeyboardHeldElsewhere()) fOver->TakeKeyboard();
  const bool handled = QMessageBox::event(event);
  // Whatever Qt would draw anew on a screen is handed to the surface.
  if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::UpdateLater) ShowSurface();
  return handled;
}

void CentredBox::setVisible(bool visible) {
  // The window the box lay over (left behind after a failed save) takes the
  // keyboard back while the box still has it: once the box had gone, a
  // window manager would give it to one of its own windows first.
  if (!visible && isVisible() && fOver) fOver->TakeKeyboard();
  QMessageBox::setVisible(visible);
}

void CentredBox::hideEvent(QHideEvent* event) {
  fSurface.reset();
  fWatch.stop();
  if (fOver) fOver->Unhold();
  QMessageBox::hideEvent(event);
}

bool CentredBox::Place(QMargins frame) {
  const QRect area = FindPrimaryMonitor().area;
  if (area.isEmpty()) return false;
  const int outerWidth = width() + frame.left() + frame.right();
  const int outerHeight = height() + frame.top() + frame.bottom();
  const QPoint client(area.left() + (area.width() - outerWidth) / 2 + frame.left(),
                      area.top() + (area.height() - outerHeight) / 2 + frame.top());
  if ((geometry().topLeft() - client).manhattanLength() <= 1) return false;
  setGeometry(QRect(client, size()));
  return true;
}

void CentredBox::Watch() {
  // A window manager may raise the window or lower the box at any time.
  if (fOver) fOver->HoldBeneath(*this);
  // A manager may also place a box it manages where it likes, or frame it
  // without saying how first: it is centred again once it is framed.
  if (fUnmanaged || !isVisible() || fWatchTicks >= kPlacementWatchTicks || fCorrections >= kMaxCorrections) return;
  ++fWatchTicks;
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  FitTheScreen(frame);
  if (Place(frame)) ++fCorrections;
}

void CentredBox::paintEvent(QPaintEvent* event) {
  QMessageBox::paintEvent(event);
  if (!fUnmanaged) return;
  QPainter painter(this);
  tool_frame::Paint(painter, size(), windowTitle(), fCloseClicks.Sunken());
}

void CentredBox::mousePressEvent(QMouseEvent* event) {
  if (fCloseClicks.Press(*event, CloseBox())) update(CloseBox());
  QMessageBox::mousePressEvent(event);
}

void CentredBox::mouseMoveEvent(QMouseEvent* event) {
  if (fCloseClicks.Move(*event, CloseBox())) update(CloseBox());
  QMessageBox::mouseMoveEvent(event);
}

void CentredBox::mouseReleaseEvent(QMouseEvent* event) {
  bool clicked = false;
  if (fCloseClicks.Release(*event, CloseBox(), clicked)) update(CloseBox());
  QMessageBox::mouseReleaseEvent(event);
  // As a window manager's close box: the box is dismissed as by Escape.
  if (clicked) close();
}
