// WebP pictures, read with libwebp.
#pragma once

#include "DecodedPicture.h"

class TOpenedFile;

// Reads `file` into `target` as every viewer shows it: the first frame of
// an animation on its canvas, transparency laid over white, an ICC profile
// converted to sRGB, turned upright as its EXIF orientation says; only what
// `drawSizes` need is kept. libwebp decodes a picture whole, so one larger
// than kMaxWholePicturePixels is refused before anything is decoded; a
// picture that breaks off partway is kept as far as it goes. Raises
// EInvalidGraphic otherwise, saying what is wrong.
void ReadWebp(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes);
