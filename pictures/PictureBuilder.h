// Fills a decoded picture row by row from a decoder, keeping only the rows
// and columns that its draw sizes need. Rows may come in any order.
//
// With an orientation other than upright, the picture is the turned one: it
// has the turned width and height, and keeps what the draw sizes need of the
// turned picture. The decoder still hands over its stored rows (`width` x
// `height`), and a stored row may become a column.
#pragma once

#include <cstdint>
#include <vector>

#include "DecodedPicture.h"
#include "Orientation.h"

// Layout of one decoded row handed to a TPictureBuilder.
enum class TRowLayout { BGR, BGRX, RGB, Gray, InvertedCMYK };

class TPictureBuilder {
 public:
  // Raises EInvalidGraphic (kPictureTooLargeText) for a size beyond the
  // limits below, or empty, before anything is allocated.
  TPictureBuilder(TDecodedPicture& target, int width, int height, const TDrawSizes& drawSizes,
                  TOrientation orientation = TOrientation::Upright);

  // Largest source picture accepted, in pixels: room for photos of several
  // hundred megapixels, while a header claiming gigapixels is refused at once.
  static constexpr long long kMaxSourcePixels = 1LL << 30;
  // Longest side accepted; beyond any camera or scanner, and it keeps the
  // per-row and per-column bookkeeping small whatever a header claims.
  static constexpr int kMaxSourceSide = 1 << 18;

  // First stored row at or after `row` that is kept, or the height when
  // none is.
  int NextWantedRow(int row) const;
  bool WantsRow(int row) const { return NextWantedRow(row) == row; }
  // `pixels` holds the full stored row in `layout`.
  void PutRow(int row, const std::uint8_t* pixels, TRowLayout layout);

  // The columns of a stored row that are kept, ascending, for decoders that
  // convert the kept pixels themselves; PutPicked takes them in this order.
  const std::vector<int>& PickedColumns() const { return fPicked; }
  // `bgr` holds the pixels of stored row `row` at PickedColumns(), as
  // blue-green-red triples.
  void PutPicked(int row, const std::uint8_t* bgr);

 private:
  TDecodedPicture& fTarget;
  TOrientation fOrientation;
  // Per stored row: the stored row (or, when sides swap, the stored column)
  // of the picture that receives it, or -1.
  std::vector<int> fLineOf;
  std::vector<int> fNextWanted;          // per stored row: NextWantedRow
  std::vector<int> fPicked;              // kept columns of a stored row, ascending
  std::vector<int> fCrossOf;             // per picked column: its picture column (or row)
  std::vector<std::uint8_t> fConverted;  // a row's picked pixels, converted
};
