#include "PictureRows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "DecodeBudget.h"
#include "Exceptions.h"

namespace {

TProfiledPixels ProfiledPixelsOf(TSampleLayout layout) {
  switch (layout) {
    case TSampleLayout::Gray:
    case TSampleLayout::GrayAlpha:
      return TProfiledPixels::Gray;
    case TSampleLayout::CMYK:
      return TProfiledPixels::CMYK;
    default:
      return TProfiledPixels::RGB;
  }
}

// Samples per pixel once laid on the paper: the colour channels alone.
int ColourSamples(TSampleLayout layout) {
  switch (layout) {
    case TSampleLayout::Gray:
    case TSampleLayout::GrayAlpha:
      return 1;
    case TSampleLayout::CMYK:
      return 4;
    default:
      return 3;
  }
}

// `colour` seen through `alpha` over white.
std::uint8_t OverWhite(unsigned colour, unsigned alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 255U * (255U - alpha) + 127U) / 255U);
}

// The same for a colour already multiplied by its alpha.
std::uint8_t PremultipliedOverWhite(unsigned colour, unsigned alpha) {
  return static_cast<std::uint8_t>(std::min(255U, colour + 255U - alpha));
}

}  // namespace

void CheckWholePictureSize(long long width, long long height) {
  if (width <= 0 || height <= 0 || width > kMaxWholePicturePixels || height > kMaxWholePicturePixels ||
      width * height > kMaxWholePicturePixels) {
    throw EInvalidGraphic(FormatText(kPictureTooLargeText, {std::to_string(width), std::to_string(height)}));
  }
  ClaimDecodeSize(width, height);
}

int SamplesPerPixel(TSampleLayout layout) {
  switch (layout) {
    case TSampleLayout::Gray:
      return 1;
    case TSampleLayout::GrayAlpha:
      return 2;
    case TSampleLayout::RGB:
      return 3;
    default:
      return 4;
  }
}

TPictureRows::TPictureRows(TDecodedPicture& target, int width, int height, const TDrawSizes& drawSizes,
                           TOrientation orientation, TSampleLayout layout, const std::vector<std::uint8_t>& profile)
    : fBuilder(target, width, height, drawSizes, orientation), fLayout(layout), fHeight(height) {
  // Only once the size has passed the builder's checks.
  fConversion = TConversionToSrgb::Make(profile, ProfiledPixelsOf(layout));
  const std::size_t count = fBuilder.PickedColumns().size();
  fPicked.resize(count * static_cast<std::size_t>(SamplesPerPixel(layout)));
  fOnPaper.resize(count * static_cast<std::size_t>(ColourSamples(layout)));
  fConverted.resize(count * 3);
}

TPictureRows::~TPictureRows() = default;

void TPictureRows::PutRow(int row, const std::uint8_t* samples) {
  if (!WantsRow(row)) return;
  const auto bytes = static_cast<std::size_t>(SamplesPerPixel(fLayout));
  const std::vector<int>& columns = PickedColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::memcpy(fPicked.data() + i * bytes, samples + static_cast<std::size_t>(columns[i]) * bytes, bytes);
  }
  PutPicked(row, fPicked.data());
}

void TPictureRows::PutPicked(int row, const std::uint8_t* samples) {
  if (!WantsRow(row)) return;
  const std::size_t count = PickedColumns().size();
  const std::uint8_t* in = samples;
  const std::uint8_t* colours = samples;  // opaque pixels need no paper
  std::uint8_t* paper = fOnPaper.data();
  switch (fLayout) {
    case TSampleLayout::Gray:
    case TSampleLayout::RGB:
    case TSampleLayout::CMYK:
      break;
    case TSampleLayout::GrayAlpha:
      for (std::size_t i = 0; i < count; ++i, in += 2) paper[i] = OverWhite(in[0], in[1]);
      colours = paper;
      break;
    case TSampleLayout::RGBA:
      for (std::size_t i = 0; i < count; ++i, in += 4) {
        for (int c = 0; c < 3; ++c) paper[i * 3 + c] = OverWhite(in[c], in[3]);
      }
      colours = paper;
      break;
    case TSampleLayout::PremultipliedRGBA:
      for (std::size_t i = 0; i < count; ++i, in += 4) {
        for (int c = 0; c < 3; ++c) paper[i * 3 + c] = PremultipliedOverWhite(in[c], in[3]);
      }
      colours = paper;
      break;
  }
  std::uint8_t* bgr = fConverted.data();
  if (fConversion) {
    fConversion->Convert(colours, bgr, static_cast<int>(count));
  } else if (ColourSamples(fLayout) == 1) {
    for (std::size_t i = 0; i < count; ++i) bgr[i * 3] = bgr[i * 3 + 1] = bgr[i * 3 + 2] = colours[i];
  } else if (ColourSamples(fLayout) == 3) {
    for (std::size_t i = 0; i < count; ++i) {
      bgr[i * 3] = colours[i * 3 + 2];
      bgr[i * 3 + 1] = colours[i * 3 + 1];
      bgr[i * 3 + 2] = colours[i * 3];
    }
  } else {
    // Ink without a usable profile: what the ink and the black leave of the
    // white, truncated as libtiff's own conversion does.
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned white = 255U - colours[i * 4 + 3];
      for (int c = 0; c < 3; ++c) {
        bgr[i * 3 + 2 - c] = static_cast<std::uint8_t>(white * (255U - colours[i * 4 + c]) / 255U);
      }
    }
  }
  fBuilder.PutPicked(row, bgr);
}

std::uint8_t* TPictureRows::GatheredRow(int row) {
  if (row < 0 || row >= fHeight || !WantsRow(row)) return nullptr;
  const std::size_t rowBytes = fPicked.size();
  if (fGatheredAt.empty()) {
    fGatheredAt.assign(static_cast<std::size_t>(fHeight), -1);
    int kept = 0;
    for (int y = NextWantedRow(0); y < fHeight; y = NextWantedRow(y + 1))
      fGatheredAt[static_cast<std::size_t>(y)] = kept++;
    fGathered.assign(static_cast<std::size_t>(kept) * rowBytes, 0);
    // Pixels nobody fills are black, not see-through.
    const int samples = SamplesPerPixel(fLayout);
    if (fLayout == TSampleLayout::GrayAlpha || fLayout == TSampleLayout::RGBA ||
        fLayout == TSampleLayout::PremultipliedRGBA) {
      for (std::size_t i = static_cast<std::size_t>(samples) - 1; i < fGathered.size();
           i += static_cast<std::size_t>(samples)) {
        fGathered[i] = 255;
      }
    }
  }
  return fGathered.data() + static_cast<std::size_t>(fGatheredAt[static_cast<std::size_t>(row)]) * rowBytes;
}

void TPictureRows::FlushGathered() {
  const std::size_t rowBytes = fPicked.size();
  for (std::size_t y = 0; y < fGatheredAt.size(); ++y) {
    if (fGatheredAt[y] >= 0)
      PutPicked(static_cast<int>(y), fGathered.data() + static_cast<std::size_t>(fGatheredAt[y]) * rowBytes);
  }
}
