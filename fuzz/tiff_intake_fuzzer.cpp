// The TIFF reader, fuzzed as PictureIntakeFuzzer.h says.
#include "PictureIntakeFuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzcheck::FuzzPictureIntake(TPictureKind::Tiff, data, size);
}
