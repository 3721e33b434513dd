// What every reader hands over: a picture as the window will draw it.
//
// A photo may be far larger than it is ever drawn. Then only the source rows
// and columns that the nearest-neighbour stretch picks for the sizes it will
// be drawn at (its draw sizes) are kept, while the picture still reports the
// source's width and height. Drawn at one of those sizes it gives the same
// pixels as the full picture would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TSize {
  int cx = 0;
  int cy = 0;
};

// Sizes a photo is drawn at; empty means "keep every pixel".
using TDrawSizes = std::vector<TSize>;

// Source index that destination index `d` of `destLength` takes in a
// nearest-neighbour stretch: the one whose centre lies nearest to d's centre
// mapped back, floor((2d+1) S / 2D).
inline int NearestSourceIndex(int d, int destLength, int sourceLength) {
  return static_cast<int>((2LL * d + 1) * sourceLength / (2LL * destLength));
}

// `width` x `height` pixels from `data`, `stride` bytes from one row to the
// next.
template <typename Byte>
struct TPixelRowsOf {
  Byte* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
  Byte* Row(int y) const { return data + y * stride; }
};
using TPixelRows = TPixelRowsOf<std::uint8_t>;
using TConstPixelRows = TPixelRowsOf<const std::uint8_t>;

// The pixels kept of a picture: rows of blue-green-red byte triples, each
// row padded to a multiple of four bytes, black until written.
struct TStoredPixels {
  TStoredPixels(int storedWidth, int storedHeight);

  int width = 0;  // stored columns
  int height = 0;
  std::ptrdiff_t stride = 0;
  std::vector<std::uint8_t> bytes;
  // Source column and row of each stored column and row, ascending; both
  // empty when every pixel is stored.
  std::vector<int> keptColumns;
  std::vector<int> keptRows;
};

// A decoded picture, upright: its size, and what is stored of it.
struct TDecodedPicture {
  int width = 0;
  int height = 0;
  TStoredPixels pixels{0, 0};

  bool IsSampled() const { return !pixels.keptColumns.empty(); }
  TPixelRows Rows() { return {pixels.bytes.data(), pixels.width, pixels.height, pixels.stride}; }
  TConstPixelRows Rows() const { return {pixels.bytes.data(), pixels.width, pixels.height, pixels.stride}; }
};

// Largest picture ever stored whole, in pixels; larger pictures are only
// ever kept sampled.
inline constexpr long long kMaxFullPixels = 256LL * 1024 * 1024;
