// The thin frame this layer draws around the windows it shows without a
// window manager: 3 px borders, and a 16 px caption bar below the top one
// with the caption and a close box. Internal to the platform layer.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

class QMouseEvent;
class QPainter;

namespace tool_frame {

inline constexpr int kBorder = 3;
inline constexpr int kCaptionBar = 16;

// Where the frame lies around the client area.
inline QMargins Margins() { return {kBorder, kBorder + kCaptionBar, kBorder, kBorder}; }

// The close box inside a frame of `outer` size.
QRect CloseBox(QSize outer);

// Draws the frame of a window of `outer` size; the client area is left as it is.
void Paint(QPainter& painter, QSize outer, const QString& caption, bool closeSunken);

// The close box's clicks, as a window manager's close box takes them: it
// sinks when pressed, rises while the pointer is off it, and a release on
// it is a click. Each call returns whether the box's look changed.
class CloseBoxClicks {
 public:
  bool Press(const QMouseEvent& event, const QRect& box);
  bool Move(const QMouseEvent& event, const QRect& box);
  // `clicked` is set when this release completes a click.
  bool Release(const QMouseEvent& event, const QRect& box, bool& clicked);
  bool Sunken() const { return fSunken; }

 private:
  bool fPressed = false;
  bool fSunken = false;
};

}  // namespace tool_frame
