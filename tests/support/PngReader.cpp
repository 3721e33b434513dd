#include "PngReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "TestSupport.h"

namespace testing_support {

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

}  // namespace

TRgbImage ReadPng(const std::string& path) {
  const std::vector<std::uint8_t> file = ReadFile(path);
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) throw std::runtime_error(path + ": not a PNG");
  int width = 0, height = 0, depth = 0, colourType = 0;
  std::vector<std::uint8_t> palette;
  std::vector<std::uint8_t> compressed;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = BigEndian32(&file[at]);
    if (length > file.size() - at - 12) throw std::runtime_error(path + ": chunk past the end");
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const std::uint8_t* body = &file[at + 8];
    if (type == "IHDR") {
      width = static_cast<int>(BigEndian32(body));
      height = static_cast<int>(BigEndian32(body + 4));
      depth = body[8];
      colourType = body[9];
      if (body[12] != 0) throw std::runtime_error(path + ": interlaced");
    } else if (type == "PLTE") {
      palette.assign(body, body + length);
    } else if (type == "IDAT") {
      compressed.insert(compressed.end(), body, body + length);
    }
    at += 12 + length;
  }
  const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * channels * depth + 7) / 8;
  const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(channels * depth / 8));
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(height) * (rowBytes + 1));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
      rawSize != raw.size()) {
    throw std::runtime_error(path + ": bad image data");
  }
  std::vector<std::uint8_t> previous(rowBytes, 0);
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  TRgbImage image{width, height, depth, colourType, std::vector<std::uint8_t>(pixels * 3),
                  std::vector<std::uint8_t>(pixels, 255), std::vector<bool>(pixels, true)};
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = &raw[static_cast<std::size_t>(y) * (rowBytes + 1)];
    const int filter = row[0];
    if (filter > 4) throw std::runtime_error(path + ": unknown filter in row " + std::to_string(y));
    std::uint8_t* cur = row + 1;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= step ? cur[i - step] : 0;
      const int b = previous[i];
      const int c = i >= step ? previous[i - step] : 0;
      const int predictor = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? Paeth(a, b, c)
                                          : 0;
      cur[i] = static_cast<std::uint8_t>(cur[i] + predictor);
    }
    std::copy(cur, cur + rowBytes, previous.begin());
    const auto sample = [&](int x, int channel) -> unsigned {
      const std::size_t index = static_cast<std::size_t>(x) * channels + channel;
      if (depth == 16) return (cur[index * 2] << 8) | cur[index * 2 + 1];
      if (depth == 8) return cur[index];
      const std::size_t bit = index * depth;
      return (cur[bit / 8] >> (8 - depth - bit % 8)) & ((1U << depth) - 1);
    };
    // Samples to 0..255 the way the bitmap suite's references mean them.
    const auto widen = [&](unsigned v) -> std::uint8_t {
      const unsigned max = (1U << depth) - 1;
      return static_cast<std::uint8_t>((v * 255ULL * 2 + max) / (2ULL * max));
    };
    for (int x = 0; x < width; ++x) {
      const std::size_t pixel = static_cast<std::size_t>(y) * width + x;
      std::uint8_t* out = &image.rgb[pixel * 3];
      if (colourType == 3) {
        const std::size_t entry = sample(x, 0) * 3U;
        for (int k = 0; k < 3; ++k) out[k] = entry + 2 < palette.size() ? palette[entry + k] : 0;
      } else if (colourType == 0 || colourType == 4) {
        out[0] = out[1] = out[2] = widen(sample(x, 0));
      } else {
        for (int k = 0; k < 3; ++k) out[k] = widen(sample(x, k));
      }
      if (colourType == 4 || colourType == 6) {
        const unsigned alpha = sample(x, channels - 1);
        image.alpha[pixel] = widen(alpha);
        image.opaque[pixel] = alpha == (1U << depth) - 1;
      }
    }
  }
  return image;
}

}  // namespace testing_support
