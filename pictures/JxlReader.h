// JPEG XL pictures, read with libjxl.
#pragma once

#include "DecodedPicture.h"

class TOpenedFile;

// Reads `file` into `target` as every viewer shows it: the first frame
// as shown (an animation's frames blended as libjxl blends them), turned
// upright as the picture's orientation says, transparency laid over white,
// in sRGB (lossy pictures are decoded to it by libjxl; lossless ones are
// converted from their colour profile). libjxl hands the pixels over a
// piece at a time and only the kept ones are held; what libjxl itself
// takes is limited to kJxlMemoryBudget, past which the picture is refused
// as too large. A picture that breaks off partway is kept as far as it
// goes. Raises EInvalidGraphic otherwise, saying what is wrong.
void ReadJxl(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes);

inline constexpr std::size_t kJxlMemoryBudget = std::size_t{1} << 30;
