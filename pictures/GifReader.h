// GIF pictures, read with giflib.
#pragma once

#include "DecodedPicture.h"

class TOpenedFile;

// Reads the first frame of `file` into `target` as browsers show it: the
// frame on the picture's canvas (its logical screen), where what the frame
// leaves uncovered and its transparent colour show the white paper. Rows
// are decoded one at a time and only the kept pixels stay. A header
// claiming more pixels than the file's data could ever fill is refused at
// once; a frame that breaks off partway is kept as far as it goes. Raises
// EInvalidGraphic otherwise, saying what is wrong.
void ReadGif(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes);

// GIF's compression never gives more pixels than this per byte. Each code
// stands for a string one pixel longer than one before it at most, so a
// string of n pixels takes a table of n entries; codes are 12 bits wide by
// the time the table holds 2048, and it holds no more than 4096: no code
// stands for more than 4096 pixels, nor for more than 2048 in fewer than 12
// bits.
inline constexpr long long kMaxLzwPixelsPerByte = 4096 * 8 / 12 + 1;
