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

// Before any pixel, the headers are judged: libjxl holds every frame whole,
// so a picture larger than kMaxWholePicturePixels is refused as too large,
// and so is one with more extra channels (alpha, black ink, depth and the
// like) than this, each of which libjxl decodes as a plane of its own.
inline constexpr std::uint32_t kMaxJxlExtraChannels = 4;
// The first frame may be made of several layers, which libjxl decodes one
// by one and blends: together they may cover the picture this many times
// over, plus kJxlLayerAllowance pixels, or the picture is refused.
inline constexpr long long kMaxJxlLayerShare = 2;
inline constexpr long long kJxlLayerAllowance = 4LL * 1024 * 1024;
