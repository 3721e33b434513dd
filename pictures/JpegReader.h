// JPEG pictures, read with libjpeg.
#pragma once

#include <cstdint>
#include <vector>

#include "DecodedPicture.h"
#include "Orientation.h"

class TOpenedFile;

// What a JPEG's header says: the picture's size as it is seen (turned as
// its camera's orientation tag says), and that orientation.
struct TJpegHeader {
  int width = 0;
  int height = 0;
  TOrientation orientation = TOrientation::Upright;
};

// The bytes of a JPEG: streamed from an opened file (never held in memory
// whole, whatever its size) when `file` is set, from `data` otherwise.
struct TJpegBytes {
  const TOpenedFile* file = nullptr;
  const std::vector<std::uint8_t>* data = nullptr;
};

// Reads the header only. Raises EJPEG (with libjpeg's message number) for
// what libjpeg cannot read.
TJpegHeader ReadJpegHeader(const TJpegBytes& bytes);

// Decodes at full size with the floating-point inverse DCT, block smoothing
// on and 8-bit RGB out (gray files as gray, CMYK and YCCK files converted
// from Adobe's inverted CMYK), keeping what `drawSizes` need. The picture
// comes out upright as its EXIF orientation tag says, and in sRGB when it
// carries another colour profile (converted by Little CMS); damaged or
// unusable metadata is passed over. Raises EJPEG, or EInvalidGraphic for a
// picture too large, too costly or mostly missing.
void ReadJpeg(const TJpegBytes& bytes, TDecodedPicture& target, const TDrawSizes& drawSizes);
// The same from an opened file.
void ReadJpeg(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes);

// Memory libjpeg may take for one picture (coefficients of progressive
// files live in it). Above it a file is refused rather than decoded.
inline constexpr long long kJpegDecoderMemoryBudget = 2LL * 1024 * 1024 * 1024;
// Even a flat picture costs at least a bit or two per 8x8 block of every
// component; a file whose scans hold less than a byte per this many blocks
// is mostly missing, and decoding it would only spend time and memory on
// gray.
inline constexpr long long kJpegMaxBlocksPerByte = 128;
// Each scan of a multi-scan file passes over every block of the components
// it holds. Real progressive photos pass over each block five or six times;
// a file whose scans add up to more block passes than this (16 passes over
// the largest picture the memory budget allows) is refused when it gets
// there.
inline constexpr long long kJpegMaxBlockPasses = 1LL << 28;
