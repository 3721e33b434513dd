// Feeds arbitrary bytes to the program's reading of a decoder's answer, as
// a decoder gone wrong (or taken over by a hostile picture) could send
// them: sizes, then a picture, a JPEG's header or a failure. Anything may
// be refused (EBadDecodeAnswer); an accepted picture must be as large as
// it says, and never more than its draw sizes let through.
//
// The first byte chooses the request: bit 0 a JPEG's header or a picture,
// bit 1 the window's draw sizes or every pixel.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

#include "DecodeMessages.h"
#include "IntakeChecks.h"
#include "PhotoPlaces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TDecodeRequest request;
  request.kind = TPictureKind::Jpeg;
  request.operation = (data[0] & 1U) != 0 ? TDecodeOperation::JpegHeader : TDecodeOperation::Picture;
  if ((data[0] & 2U) == 0) request.drawSizes = PhotoDrawSizes();
  std::size_t at = 1;
  const auto read = [&](std::uint8_t* into, std::size_t count) {
    if (size - at < count) return false;
    std::memcpy(into, data + at, count);
    at += count;
    return true;
  };
  try {
    const TDecodeAnswer answer = ReadDecodeAnswer(read, request, [](long long, long long) {});
    if (answer.kind != TDecodeAnswer::Picture) return 0;
    const TDecodedPicture& picture = answer.picture;
    const TConstPixelRows rows = picture.Rows();
    fuzzcheck::Expect(rows.height == 0 || rows.data != nullptr, "a picture without its pixels");
    fuzzcheck::Expect(
        static_cast<std::size_t>(rows.stride) * static_cast<std::size_t>(rows.height) == picture.pixels.bytes.size(),
        "pixels of another size than the picture's rows");
    if (!request.drawSizes.empty()) {
      int widths = 0;
      int heights = 0;
      for (const TSize& drawn : request.drawSizes) {
        widths += drawn.cx;
        heights += drawn.cy;
      }
      fuzzcheck::Expect(rows.width <= widths && rows.height <= heights, "more kept than the draw sizes need");
    }
  } catch (const EBadDecodeAnswer&) {
  } catch (const std::exception& e) {
    fuzzcheck::UnexpectedException(e);
  }
  return 0;
}
