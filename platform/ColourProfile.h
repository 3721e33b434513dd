// A photo's pixels from the colour profile embedded in it to sRGB, the
// colours the screen and the saved mount are taken to be in, by Little CMS:
// perceptual intent, Little CMS's own sRGB, 8 bits per channel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// What the decoder's pixels are, and so what a profile must be for.
enum class TProfiledPixels {
  Gray,          // one byte a pixel
  RGB,           // red, green, blue
  CMYK,          // cyan, magenta, yellow, black; 255 is full ink
  InvertedCMYK,  // as Adobe writes them: 0 is full ink
};

class TConversionToSrgb {
 public:
  // Null when there is nothing to convert: a profile Little CMS refuses or
  // cannot convert from, a profile for other pixels than these, or sRGB
  // itself (then the pixels are used exactly as decoded).
  static std::unique_ptr<TConversionToSrgb> Make(const std::vector<std::uint8_t>& profile, TProfiledPixels pixels);
  ~TConversionToSrgb();
  TConversionToSrgb(const TConversionToSrgb&) = delete;
  TConversionToSrgb& operator=(const TConversionToSrgb&) = delete;

  // `count` pixels at `in`, as Make was told, to blue-green-red triples at
  // `out`.
  void Convert(const std::uint8_t* in, std::uint8_t* out, int count) const;

 private:
  TConversionToSrgb(void* context, void* transform) : fContext(context), fTransform(transform) {}
  void* fContext;    // cmsContext
  void* fTransform;  // cmsHTRANSFORM
  std::vector<std::uint8_t> fGrayTable;  // blue-green-red of each gray
};
