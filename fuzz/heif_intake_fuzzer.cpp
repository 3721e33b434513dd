// The HEIF reader (HEIC and AVIF alike), fuzzed as PictureIntakeFuzzer.h says.
#include "PictureIntakeFuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzcheck::FuzzPictureIntake(TPictureKind::Heic, data, size);
}
