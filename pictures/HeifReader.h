// HEIF pictures, HEIC (HEVC, as phones save them) and AVIF (AV1), read with
// libheif and the decoders it was built with.
#pragma once

#include "DecodedPicture.h"
#include "PictureKind.h"

class TOpenedFile;

// Whether the libheif this program runs with has a decoder for `kind`
// (Heic or Avif).
bool HeifDecodes(TPictureKind kind);

// Reads the primary image of `file` into `target` as every viewer shows it:
// turned and mirrored by the file's own transformations (which libheif
// applies), samples of more than 8 bits rounded to 8, transparency laid over
// white, converted to sRGB from its ICC profile or from its colour
// description (nclx). libheif decodes a picture whole, so one larger than
// kMaxWholePicturePixels is refused before anything is decoded. Raises
// EInvalidGraphic otherwise, saying what is wrong.
//
// The EXIF orientation a HEIF file may carry is not applied: it repeats
// what the file's transformations already say (phones write both), and
// applying both would turn the picture twice.
void ReadHeif(const TOpenedFile& file, TPictureKind kind, TDecodedPicture& target, const TDrawSizes& drawSizes);
