// A photo's pixels from the colour profile embedded in it to sRGB, the
// colours the screen and the saved mount are taken to be in, by Little CMS:
// perceptual intent, Little CMS's own sRGB, 8 bits per channel.
//
// A profile comes from whoever made the photo, and its few bytes may ask
// for minutes of work or gigabytes of memory. Making a conversion never
// costs more than kProfileMemoryBudget of memory, and a profile whose
// pipeline asks for more work than any real profile does is refused before
// it is read (PipelineLimits.h).
#pragma once

#include <cstddef>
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

class TCmsMemoryBudget;

// What Little CMS may hold at once for one profile: the profile itself (at
// most 8 MB, the most a JPEG's chunks are taken for), its tables and the
// transform. Real profiles take a few megabytes of it.
inline constexpr std::size_t kProfileMemoryBudget = 32 * 1024 * 1024;

// Whether every floating-point pipeline `profile` (a cmsHPROFILE) holds is
// within the limits (PipelineLimits.h). Little CMS takes such a pipeline
// over any other description of the colours, for whichever intent it reads,
// so each is judged before anything reads one.
bool ProfilePipelinesWithinLimits(void* profile);

class TConversionToSrgb {
 public:
  // Null when there is nothing to convert: a profile Little CMS refuses or
  // cannot convert from, one past the limits above, a profile for other
  // pixels than these, or sRGB itself (then the pixels are used exactly as
  // decoded).
  static std::unique_ptr<TConversionToSrgb> Make(const std::vector<std::uint8_t>& profile, TProfiledPixels pixels);
  ~TConversionToSrgb();
  TConversionToSrgb(const TConversionToSrgb&) = delete;
  TConversionToSrgb& operator=(const TConversionToSrgb&) = delete;

  // `count` pixels at `in`, as Make was told, to blue-green-red triples at
  // `out`.
  void Convert(const std::uint8_t* in, std::uint8_t* out, int count) const;

 private:
  TConversionToSrgb(std::unique_ptr<TCmsMemoryBudget> memory, void* transform);
  std::unique_ptr<TCmsMemoryBudget> fMemory;  // the context everything lives in
  void* fTransform;                           // cmsHTRANSFORM
  std::vector<std::uint8_t> fGrayTable;       // blue-green-red of each gray
};
