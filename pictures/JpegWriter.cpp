#include "JpegWriter.h"

// libjpeg's header wants <cstdio> and <cstddef> first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "Exceptions.h"
#include "JpegErrors.h"

namespace {

struct Compressor {
  jpeg_compress_struct info{};
  TJpegErrors errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;  // NOLINT(google-runtime-int): libjpeg's type
  Compressor() {
    info.err = &errors.pub;
    SetUpJpegErrors(errors);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() {
    jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

}  // namespace

std::vector<std::uint8_t> WriteJpeg(const TConstPixelRows& pixels, int quality) {
  if (pixels.data == nullptr || pixels.width <= 0 || pixels.height <= 0) throw EJPEG(JERR_EMPTY_IMAGE);
  Compressor coder;
  jpeg_compress_struct& info = coder.info;
  JpegChecked(coder.errors, [&] {
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &coder.buffer, &coder.size);
    info.image_width = static_cast<JDIMENSION>(pixels.width);
    info.image_height = static_cast<JDIMENSION>(pixels.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
  });
  std::vector<JSAMPLE> row(static_cast<std::size_t>(pixels.width) * 3);
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* in = pixels.Row(static_cast<int>(info.next_scanline));
    for (std::size_t x = 0; x < row.size(); x += 3) {
      row[x] = in[x + 2];
      row[x + 1] = in[x + 1];
      row[x + 2] = in[x];
    }
    JpegChecked(coder.errors, [&] { jpeg_write_scanlines(&info, rows, 1); });
  }
  JpegChecked(coder.errors, [&] { jpeg_finish_compress(&info); });
  return {coder.buffer, coder.buffer + coder.size};
}
