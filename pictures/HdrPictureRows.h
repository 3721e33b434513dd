// What the readers of pictures that may be of high dynamic range (HEIF and
// AVIF, PNG, JPEG XL, WebP) do with the rows of one whose colours are PQ or
// HLG (ToneMapping.h): keep the samples the draw sizes need at full
// precision, note how bright the pixels of the whole picture are, and once
// every row has passed, tone-map what is kept to sRGB, lay it over the white
// paper and turn it upright. As TPictureRows does for other pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "PictureBuilder.h"
#include "ToneMapping.h"

class THdrPictureRows {
 public:
  // `width` x `height` stored pixels of `channels` samples each: 1 (gray),
  // 2 (gray, alpha), 3 (red, green, blue) or 4 (with alpha, not multiplied
  // into the colours).
  THdrPictureRows(TDecodedPicture& target, int width, int height, const TDrawSizes& drawSizes, TOrientation orientation,
                  int channels, const THdrSignal& signal);

  int Channels() const { return fChannels; }

  // Every stored row is to be handed over, whether it is kept or not: the
  // brightest pixels anywhere decide how all are shown. `count` pixels of
  // stored row `row`, from column `first` on, `step` columns apart (1 for a
  // row or a part of one; more for an interlace pass), 16 bits a sample.
  void Put(int row, int first, int step, int count, const std::uint16_t* samples);
  // The same, 8 bits a sample.
  void Put(int row, int first, int step, int count, const std::uint8_t* samples);

  // Shows what is kept. What was never handed over is black.
  void Finish();

  // The picture's brightest pixels are taken to be those brighter than all
  // but one in this many, as video players measure a picture's peak.
  static constexpr std::uint64_t kSparedPixels = 20000;

 private:
  std::uint16_t* Gathered(int row);
  // The largest colour code value of the brightest pixels.
  std::uint16_t Peak() const;

  TPictureBuilder fBuilder;
  THdrSignal fSignal;
  int fChannels;
  std::vector<std::uint32_t> fBrightest;  // pixels by their largest colour code value
  std::uint64_t fPixels = 0;
  std::vector<int> fGatheredAt;  // per stored row: its place in fGathered, or -1
  std::vector<std::uint16_t> fGathered;
  std::vector<std::uint16_t> fWide;  // 8-bit samples made 16-bit
};
