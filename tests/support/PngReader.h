// Just enough PNG to read reference renderings and icons: every colour
// type, bit depths 1 to 16, no interlacing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct TRgbImage {
  int width = 0;
  int height = 0;
  int depth = 0;       // bits per sample, as stored
  int colourType = 0;  // as stored: 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGB and alpha
  std::vector<std::uint8_t> rgb;    // red, green, blue per pixel, top row first
  std::vector<std::uint8_t> alpha;  // per pixel; 255 without an alpha channel
  std::vector<bool> opaque;         // alpha at its very largest value

  const std::uint8_t* Rgb(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  int Alpha(int x, int y) const { return alpha[static_cast<std::size_t>(y) * width + x]; }
  bool Opaque(int x, int y) const { return opaque[static_cast<std::size_t>(y) * width + x]; }
};

// Throws std::runtime_error for a file it cannot read.
TRgbImage ReadPng(const std::string& path);

}  // namespace testing_support
