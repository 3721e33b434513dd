#include "Painting.h"

#include <algorithm>

namespace painting {

TRect Intersect(const TRect& a, const TRect& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

void FillRect(TBitmap& target, const TRect& rect, TColor color) {
  const TPixelRows pixels = target.Pixels();
  const int x0 = std::max(rect.Left, 0);
  const int x1 = std::min(rect.Right, pixels.width);
  const int y0 = std::max(rect.Top, 0);
  const int y1 = std::min(rect.Bottom, pixels.height);
  const auto red = static_cast<std::uint8_t>(color & 0xFF);
  const auto green = static_cast<std::uint8_t>((color >> 8) & 0xFF);
  const auto blue = static_cast<std::uint8_t>((color >> 16) & 0xFF);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* p = pixels.Row(y) + static_cast<std::ptrdiff_t>(x0) * 3;
    for (int x = x0; x < x1; ++x, p += 3) {
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    }
  }
}

void DrawAt(const TBitmap& source, TBitmap& target, int left, int top, const TRect& clip) {
  TBitmap scratch;
  const TBitmap* full = &source;
  if (source.IsSampled()) {
    scratch.SetSize(source.Width(), source.Height());
    StretchNearest(source, scratch, Rect(0, 0, source.Width(), source.Height()));
    full = &scratch;
  }
  const TRect area = Intersect(Rect(left, top, left + full->Width(), top + full->Height()), clip);
  if (IsEmpty(area)) return;
  const TPixelRows to = target.Pixels();
  const TConstPixelRows from = full->Pixels();
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::copy_n(from.Row(y - top) + static_cast<std::ptrdiff_t>(area.Left - left) * 3, area.Width() * 3,
                to.Row(y) + static_cast<std::ptrdiff_t>(area.Left) * 3);
  }
}

}  // namespace painting
