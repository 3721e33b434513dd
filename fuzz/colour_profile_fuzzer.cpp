// Feeds arbitrary bytes to the colour conversion as the profile a photo
// carries, for each kind of pixels a JPEG decodes to: the pipelines are
// judged, Little CMS reads the profile in its budgeted context and builds
// the transform, and a conversion, when one is made, converts a ramp of
// pixels. The same bytes are asked whether they describe high dynamic
// range, and a tone mapping made from what they say maps the ramp. Refusing the profile is a fine answer; a sanitizer
// report, an allocation past the memory limit given to libFuzzer (far above the budget) or its timeout is a bug.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "ColourProfile.h"
#include "IntakeChecks.h"
#include "ToneMapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const std::vector<std::uint8_t> profile(data, data + size);
    for (const TProfiledPixels pixels :
         {TProfiledPixels::Gray, TProfiledPixels::RGB, TProfiledPixels::CMYK, TProfiledPixels::InvertedCMYK}) {
      const std::unique_ptr<TConversionToSrgb> conversion = TConversionToSrgb::Make(profile, pixels);
      if (!conversion) continue;
      constexpr int kCount = 256;
      std::array<std::uint8_t, kCount * 4> in{};
      for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 37 + i / 4);
      std::array<std::uint8_t, kCount * 3> out{};
      conversion->Convert(in.data(), out.data(), kCount);
    }
    if (const auto signal = HdrSignalOfProfile(profile)) {
      constexpr int kCount = 256;
      std::array<std::uint16_t, kCount * 3> in{};
      for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint16_t>(i * 9973 + i / 3);
      std::array<std::uint8_t, kCount * 3> out{};
      TToneMapping(*signal, 50000).ToSrgb(in.data(), 3, 3, out.data(), kCount);
    }
  } catch (const std::exception& e) {
    fuzzcheck::UnexpectedException(e);
  }
  return 0;
}
