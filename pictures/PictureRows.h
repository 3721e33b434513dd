// What every reader of the kinds beyond BMP and JPEG does with the rows its
// library decodes: keep the rows and columns the draw sizes need, lay
// transparent pixels over white paper, convert the picture's colours to
// sRGB when it carries a colour profile, and turn it upright.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ColourProfile.h"
#include "PictureBuilder.h"

// The samples of one pixel as a library hands them over, 8 bits each.
enum class TSampleLayout {
  Gray,
  GrayAlpha,
  RGB,
  RGBA,               // red, green, blue and their straight (unmultiplied) alpha
  PremultipliedRGBA,  // the colours already multiplied by their alpha
  CMYK,               // ink amounts: 255 is full ink
};

int SamplesPerPixel(TSampleLayout layout);

// Libraries that decode a picture only whole (WebP, HEIF) hold all its
// pixels at once, several bytes each: larger pictures are refused before
// anything is decoded. 67 megapixels, more than any phone or camera photo.
inline constexpr long long kMaxWholePicturePixels = 1LL << 26;
// Raises EInvalidGraphic (kPictureTooLargeText) for a picture larger than
// that, or empty.
void CheckWholePictureSize(long long width, long long height);

// Fills `target` from the stored rows of a picture (`width` x `height` as
// stored; `orientation` turns it upright), in any order. The colours are
// converted from `profile` (an ICC profile, empty for none) after the
// pixels are laid over white: the paper is the picture's own white.
class TPictureRows {
 public:
  TPictureRows(TDecodedPicture& target, int width, int height, const TDrawSizes& drawSizes, TOrientation orientation,
               TSampleLayout layout, const std::vector<std::uint8_t>& profile);
  ~TPictureRows();
  TPictureRows(const TPictureRows&) = delete;
  TPictureRows& operator=(const TPictureRows&) = delete;

  // As TPictureBuilder's: the first stored row at or after `row` that is
  // kept (the height when none is).
  int NextWantedRow(int row) const { return fBuilder.NextWantedRow(row); }
  bool WantsRow(int row) const { return fBuilder.WantsRow(row); }
  // The kept columns of a stored row, ascending.
  const std::vector<int>& PickedColumns() const { return fBuilder.PickedColumns(); }

  // `samples` holds the whole stored row `row`.
  void PutRow(int row, const std::uint8_t* samples);
  // `samples` holds the pixels of stored row `row` at PickedColumns() only.
  void PutPicked(int row, const std::uint8_t* samples);

  // For decoders that hand a row over in pieces (interlace passes, tiles,
  // parts of rows): where the samples of stored row `row` at
  // PickedColumns() are gathered, null when the row is not kept. What is
  // never filled stays black. FlushGathered() then puts every gathered row.
  std::uint8_t* GatheredRow(int row);
  void FlushGathered();

 private:
  TPictureBuilder fBuilder;
  TSampleLayout fLayout;
  int fHeight;  // stored rows
  std::unique_ptr<TConversionToSrgb> fConversion;
  std::vector<std::uint8_t> fPicked;     // a row's picked samples
  std::vector<std::uint8_t> fOnPaper;    // the same over white, alpha gone
  std::vector<std::uint8_t> fConverted;  // blue-green-red
  std::vector<int> fGatheredAt;          // per stored row: its place in fGathered, or -1
  std::vector<std::uint8_t> fGathered;
};
