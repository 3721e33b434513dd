// PNG pictures, read with libpng.
#pragma once

#include "DecodedPicture.h"

class TOpenedFile;

// Reads `file` into `target` as every viewer shows it, keeping what
// `drawSizes` need: row by row, so that memory follows the kept rows and
// columns, not the picture's size (interlaced pictures too: each pass's
// pixels go straight to the kept ones). Palettes and gray are expanded,
// 16-bit samples rounded to 8 bits, transparency laid over white, an
// embedded ICC profile converted to sRGB, and the EXIF orientation (an
// eXIf chunk before the pixels) turns the picture upright.
//
// A header claiming more pixels than any file of this length could hold
// is refused at once; a picture that breaks off partway is kept as far as
// it goes. Raises EInvalidGraphic otherwise, saying what is wrong.
void ReadPng(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes);

// zlib never packs more than this many bytes into one.
inline constexpr long long kMaxDeflateRatio = 1032;
