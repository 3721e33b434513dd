#include "Painting.h"

#include <algorithm>
#include <vector>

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

namespace {

// Where each target pixel's centre falls between two source pixels: the
// nearer one to its left (or above), and the weight of the next in 1/256.
struct Tap {
  int index;
  int weight;
};

std::vector<Tap> Taps(int sourceSize, int targetSize) {
  std::vector<Tap> taps(static_cast<std::size_t>(targetSize));
  for (int i = 0; i < targetSize; ++i) {
    // Centres: (i + 0.5) * source / target - 0.5, in 1/256 of a pixel.
    const long long at = ((2LL * i + 1) * sourceSize * 256) / (2LL * targetSize) - 128;
    const long long clamped = std::clamp<long long>(at, 0, (sourceSize - 1) * 256LL);
    taps[static_cast<std::size_t>(i)] = {static_cast<int>(clamped / 256), static_cast<int>(clamped % 256)};
  }
  return taps;
}

}  // namespace

void Enlarge(const TBitmap& source, TBitmap& target) {
  const int width = target.Width();
  const int height = target.Height();
  if (source.Empty() || width <= 0 || height <= 0) return;
  const TPixelRows to = target.Pixels();
  const TConstPixelRows from = source.Pixels();
  if (width % source.Width() == 0 && height % source.Height() == 0) {
    const int across = width / source.Width();
    const int down = height / source.Height();
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = from.Row(y / down);
      std::uint8_t* out = to.Row(y);
      for (int x = 0; x < width; ++x, out += 3) std::copy_n(row + static_cast<std::ptrdiff_t>(x / across) * 3, 3, out);
    }
    return;
  }
  const std::vector<Tap> columns = Taps(source.Width(), width);
  const std::vector<Tap> rows = Taps(source.Height(), height);
  const int lastColumn = source.Width() - 1;
  const int lastRow = source.Height() - 1;
  for (int y = 0; y < height; ++y) {
    const Tap& r = rows[static_cast<std::size_t>(y)];
    const std::uint8_t* upper = from.Row(r.index);
    const std::uint8_t* lower = from.Row(std::min(r.index + 1, lastRow));
    std::uint8_t* out = to.Row(y);
    for (int x = 0; x < width; ++x) {
      const Tap& c = columns[static_cast<std::size_t>(x)];
      const std::ptrdiff_t left = static_cast<std::ptrdiff_t>(c.index) * 3;
      const std::ptrdiff_t right = static_cast<std::ptrdiff_t>(std::min(c.index + 1, lastColumn)) * 3;
      for (int k = 0; k < 3; ++k, ++out) {
        const int top = upper[left + k] * (256 - c.weight) + upper[right + k] * c.weight;
        const int bottom = lower[left + k] * (256 - c.weight) + lower[right + k] * c.weight;
        *out = static_cast<std::uint8_t>((top * (256 - r.weight) + bottom * r.weight + 32768) >> 16);
      }
    }
  }
}

}  // namespace painting
