#include "PictureBuilder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "DecodeBudget.h"
#include "Exceptions.h"

namespace {

// Sorted distinct source indices that a nearest-neighbour stretch to any of
// `lengths` picks from `sourceLength`.
std::vector<int> PickedIndices(int sourceLength, const std::vector<int>& lengths) {
  std::vector<char> picked(static_cast<std::size_t>(sourceLength), 0);
  for (const int length : lengths) {
    if (length <= 0) continue;
    for (int d = 0; d < length; ++d) picked[static_cast<std::size_t>(NearestSourceIndex(d, length, sourceLength))] = 1;
  }
  std::vector<int> indices;
  for (int i = 0; i < sourceLength; ++i) {
    if (picked[static_cast<std::size_t>(i)] != 0) indices.push_back(i);
  }
  return indices;
}

// Converts `count` pixels of `pixels` (in `layout`) to blue-green-red at
// `out`: pixel i from column columns[i], or from column i without columns.
void ConvertPixels(const std::uint8_t* pixels, TRowLayout layout, const int* columns, int count, std::uint8_t* out) {
  const auto source = [&](int i) { return static_cast<std::ptrdiff_t>(columns == nullptr ? i : columns[i]); };
  switch (layout) {
    case TRowLayout::BGR:
      if (columns == nullptr) {
        std::memcpy(out, pixels, static_cast<std::size_t>(count) * 3);
        break;
      }
      for (int i = 0; i < count; ++i, out += 3) std::memcpy(out, pixels + source(i) * 3, 3);
      break;
    case TRowLayout::BGRX:
      for (int i = 0; i < count; ++i, out += 3) std::memcpy(out, pixels + source(i) * 4, 3);
      break;
    case TRowLayout::RGB:
      for (int i = 0; i < count; ++i, out += 3) {
        const std::uint8_t* p = pixels + source(i) * 3;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      }
      break;
    case TRowLayout::Gray:
      for (int i = 0; i < count; ++i, out += 3) out[0] = out[1] = out[2] = pixels[source(i)];
      break;
    case TRowLayout::InvertedCMYK:
      // Adobe writes CMYK inverted; each channel times K, rounded.
      for (int i = 0; i < count; ++i, out += 3) {
        const std::uint8_t* p = pixels + source(i) * 4;
        const unsigned k = p[3];
        out[2] = static_cast<std::uint8_t>((2U * p[0] * k + 255U) / 510U);
        out[1] = static_cast<std::uint8_t>((2U * p[1] * k + 255U) / 510U);
        out[0] = static_cast<std::uint8_t>((2U * p[2] * k + 255U) / 510U);
      }
      break;
  }
}

// Position in `kept` (ascending) of `index`, or -1; every index is kept
// when `kept` is empty.
int KeptPosition(const std::vector<int>& kept, int index) {
  if (kept.empty()) return index;
  const auto it = std::lower_bound(kept.begin(), kept.end(), index);
  return (it != kept.end() && *it == index) ? static_cast<int>(it - kept.begin()) : -1;
}

}  // namespace

TPictureBuilder::TPictureBuilder(TDecodedPicture& target, int width, int height, const TDrawSizes& drawSizes,
                                 TOrientation orientation)
    : fTarget(target), fOrientation(orientation) {
  if (width <= 0 || height <= 0 || width > kMaxSourceSide || height > kMaxSourceSide ||
      static_cast<long long>(width) * height > kMaxSourcePixels) {
    throw EInvalidGraphic(FormatText(kPictureTooLargeText, {std::to_string(width), std::to_string(height)}));
  }
  // Whoever limits what decoding may cost learns the size first.
  ClaimDecodeSize(width, height);
  // The picture is the upright one.
  const bool swapped = SwapsSides(orientation);
  const int uprightWidth = swapped ? height : width;
  const int uprightHeight = swapped ? width : height;
  std::vector<int> columns;
  std::vector<int> rows;
  if (!drawSizes.empty()) {
    std::vector<int> widths;  // may stay empty: then nothing is kept
    std::vector<int> heights;
    for (const TSize& size : drawSizes) {
      if (size.cx <= 0 || size.cy <= 0) continue;  // drawn nowhere
      widths.push_back(size.cx);
      heights.push_back(size.cy);
    }
    columns = PickedIndices(uprightWidth, widths);
    rows = PickedIndices(uprightHeight, heights);
    if (static_cast<int>(columns.size()) == uprightWidth && static_cast<int>(rows.size()) == uprightHeight) {
      columns.clear();
      rows.clear();
    }
  }
  if (columns.empty()) {
    if (static_cast<long long>(uprightWidth) * uprightHeight > kMaxFullPixels) {
      throw EInvalidGraphic(std::string(kInvalidBitmapText));
    }
    target.pixels = TStoredPixels(uprightWidth, uprightHeight);
  } else {
    target.pixels = TStoredPixels(static_cast<int>(columns.size()), static_cast<int>(rows.size()));
    target.pixels.keptColumns = std::move(columns);
    target.pixels.keptRows = std::move(rows);
  }
  target.width = uprightWidth;
  target.height = uprightHeight;

  // A stored row becomes an upright row (or, when sides swap, an upright
  // column), counted from the far end for the orientations that reverse it;
  // likewise a stored column becomes an upright column (or row).
  const int o = static_cast<int>(orientation);
  const bool rowsReversed = o == 3 || o == 4 || o == 6 || o == 7;
  const bool columnsReversed = o == 2 || o == 3 || o == 7 || o == 8;
  const std::vector<int>& lineKept = swapped ? target.pixels.keptColumns : target.pixels.keptRows;
  const std::vector<int>& crossKept = swapped ? target.pixels.keptRows : target.pixels.keptColumns;
  fLineOf.assign(static_cast<std::size_t>(height), -1);
  for (int y = 0; y < height; ++y) {
    fLineOf[static_cast<std::size_t>(y)] = KeptPosition(lineKept, rowsReversed ? height - 1 - y : y);
  }
  fNextWanted.assign(static_cast<std::size_t>(height), height);
  for (int y = height - 1, next = height; y >= 0; --y) {
    if (fLineOf[static_cast<std::size_t>(y)] >= 0) next = y;
    fNextWanted[static_cast<std::size_t>(y)] = next;
  }
  const int crossCount = crossKept.empty() ? width : static_cast<int>(crossKept.size());
  std::vector<std::pair<int, int>> picks;  // stored column, bitmap column (or row)
  picks.reserve(static_cast<std::size_t>(crossCount));
  for (int j = 0; j < crossCount; ++j) {
    const int upright = crossKept.empty() ? j : crossKept[static_cast<std::size_t>(j)];
    picks.emplace_back(columnsReversed ? width - 1 - upright : upright, j);
  }
  std::sort(picks.begin(), picks.end());
  for (const auto& [column, cross] : picks) {
    fPicked.push_back(column);
    fCrossOf.push_back(cross);
  }
  if (orientation != TOrientation::Upright) fConverted.resize(fPicked.size() * 3);
}

int TPictureBuilder::NextWantedRow(int row) const {
  const int height = static_cast<int>(fNextWanted.size());
  if (row < 0) row = 0;
  return row >= height ? row : fNextWanted[static_cast<std::size_t>(row)];
}

void TPictureBuilder::PutRow(int row, const std::uint8_t* pixels, TRowLayout layout) {
  if (row < 0 || row >= static_cast<int>(fLineOf.size())) return;
  const int line = fLineOf[static_cast<std::size_t>(row)];
  if (line < 0) return;
  if (fOrientation == TOrientation::Upright) {
    // Straight into the bitmap's row.
    const TPixelRows to = fTarget.Rows();
    const std::vector<int>& kept = fTarget.pixels.keptColumns;
    ConvertPixels(pixels, layout, kept.empty() ? nullptr : kept.data(), to.width, to.Row(line));
    return;
  }
  ConvertPixels(pixels, layout, fPicked.data(), static_cast<int>(fPicked.size()), fConverted.data());
  PutPicked(row, fConverted.data());
}

void TPictureBuilder::PutPicked(int row, const std::uint8_t* bgr) {
  if (row < 0 || row >= static_cast<int>(fLineOf.size())) return;
  const int line = fLineOf[static_cast<std::size_t>(row)];
  if (line < 0) return;
  const TPixelRows to = fTarget.Rows();
  const std::size_t count = fPicked.size();
  if (!SwapsSides(fOrientation)) {
    std::uint8_t* out = to.Row(line);
    for (std::size_t i = 0; i < count; ++i)
      std::memcpy(out + static_cast<std::ptrdiff_t>(fCrossOf[i]) * 3, bgr + i * 3, 3);
    return;
  }
  // A stored row is an upright column: one pixel in each stored row.
  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(line) * 3;
  for (std::size_t i = 0; i < count; ++i) std::memcpy(to.Row(fCrossOf[i]) + at, bgr + i * 3, 3);
}
