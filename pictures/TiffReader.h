// TIFF pictures, read with libtiff.
#pragma once

#include "DecodedPicture.h"

class TOpenedFile;

// Reads the first page of `file` into `target` as every viewer shows it:
// every kind of pixel libtiff converts (bilevel, gray, palette, RGB, CMYK,
// YCbCr, Lab; 1 to 16 bits) as its own conversion does, transparency laid
// over white, an ICC profile converted to sRGB, turned upright as its
// Orientation tag says. Only the strips or rows of tiles that hold kept
// rows are decoded, one at a time, so memory follows what `drawSizes` need
// and one strip or row of tiles. Strips that cannot be read stay black;
// a page none of whose rows can be read raises EInvalidGraphic, saying what
// is wrong.
void ReadTiff(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes);

// The most a strip or a row of tiles may take once decoded; a page whose
// strips or tiles are larger is refused as too large.
inline constexpr long long kMaxTiffBandBytes = 256LL * 1024 * 1024;

// The most the tags of the first page may hold together: libtiff reads
// them all into memory with the page's directory. Real pages need far less
// (their strip tables, a colour profile of a few megabytes); tags past it
// are passed over, and a page that cannot do without them is refused.
inline constexpr std::uint64_t kMaxTiffDirectoryBytes = 16 * 1024 * 1024;
