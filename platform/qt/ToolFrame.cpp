#include "ToolFrame.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace tool_frame {

namespace {

constexpr int kCloseBoxWidth = 14;
constexpr int kCloseBoxHeight = 12;

const QColor kFace(212, 208, 200);
const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kDarkShadow(64, 64, 64);
const QColor kCaptionLeft(10, 36, 106);
const QColor kCaptionRight(166, 202, 240);

// A one-pixel ring: `light` above and left, `dark` below and right.
void Ring(QPainter& painter, const QRect& rect, const QColor& light, const QColor& dark) {
  painter.fillRect(rect.left(), rect.top(), rect.width(), 1, light);
  painter.fillRect(rect.left(), rect.top(), 1, rect.height(), light);
  painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, dark);
  painter.fillRect(rect.right(), rect.top(), 1, rect.height(), dark);
}

}  // namespace

QRect CloseBox(QSize outer) {
  const int right = outer.width() - kBorder - 2;
  return {right - kCloseBoxWidth, kBorder + (kCaptionBar - kCloseBoxHeight) / 2, kCloseBoxWidth, kCloseBoxHeight};
}

void Paint(QPainter& painter, QSize outer, const QString& caption, bool closeSunken) {
  painter.save();
  const QRect all(QPoint(0, 0), outer);
  const QMargins margins = Margins();
  // Borders only: the client area is the window's own.
  painter.fillRect(0, 0, outer.width(), margins.top(), kFace);
  painter.fillRect(0, outer.height() - margins.bottom(), outer.width(), margins.bottom(), kFace);
  painter.fillRect(0, 0, margins.left(), outer.height(), kFace);
  painter.fillRect(outer.width() - margins.right(), 0, margins.right(), outer.height(), kFace);
  Ring(painter, all, kFace, kDarkShadow);
  Ring(painter, all.adjusted(1, 1, -1, -1), kLight, kShadow);

  const QRect bar(kBorder, kBorder, outer.width() - 2 * kBorder, kCaptionBar - 1);
  QLinearGradient gradient(bar.topLeft(), bar.topRight());
  gradient.setColorAt(0, kCaptionLeft);
  gradient.setColorAt(1, kCaptionRight);
  painter.fillRect(bar, gradient);

  const QRect close = CloseBox(outer);
  QFont font = painter.font();
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QRect textArea(bar.left() + 3, bar.top(), close.left() - bar.left() - 6, bar.height());
  painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(caption, Qt::ElideRight, textArea.width()));

  painter.fillRect(close, kFace);
  if (closeSunken) {
    Ring(painter, close, kDarkShadow, kLight);
  } else {
    Ring(painter, close, kLight, kDarkShadow);
    Ring(painter, close.adjusted(1, 1, -1, -1), kFace, kShadow);
  }
  // The cross, a pixel lower and to the right while pressed.
  const int shift = closeSunken ? 1 : 0;
  const QRectF cross = QRectF(close.adjusted(4, 3, -4, -3)).translated(shift, shift);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::black, 1.5));
  painter.drawLine(cross.topLeft(), cross.bottomRight());
  painter.drawLine(cross.bottomLeft(), cross.topRight());
  painter.restore();
}

bool CloseBoxClicks::Press(const QMouseEvent& event, const QRect& box) {
  if (event.button() != Qt::LeftButton || !box.contains(event.position().toPoint())) return false;
  fPressed = fSunken = true;
  return true;
}

bool CloseBoxClicks::Move(const QMouseEvent& event, const QRect& box) {
  const bool sunken = fPressed && box.contains(event.position().toPoint());
  if (sunken == fSunken) return false;
  fSunken = sunken;
  return true;
}

bool CloseBoxClicks::Release(const QMouseEvent& event, const QRect& box, bool& clicked) {
  clicked = false;
  if (event.button() != Qt::LeftButton) return false;
  clicked = fPressed && box.contains(event.position().toPoint());
  const bool changed = fSunken;
  fPressed = fSunken = false;
  return changed;
}

}  // namespace tool_frame
