// Colour descriptions that are code points instead of ICC profiles (ITU-T
// H.273, as HEIF's and AVIF's "nclx" colour boxes carry them), made into an
// ICC profile with Little CMS so that they are converted to sRGB like any
// embedded profile.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Where the picture's red, green, blue and white lie (CIE xy).
struct TChromaticities {
  double redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
};

// An RGB profile for pixels with these primaries and the transfer function
// numbered `transfer` in H.273: BT.709 and its relatives (1, 6, 14, 15),
// SMPTE 240M (7), gamma 2.2 (4) and 2.8 (5), linear (8) and sRGB (13; also
// taken for 2, unspecified). Empty for the transfers of high dynamic range
// (PQ, HLG; see ToneMapping.h) and the others, which a fixed sRGB screen
// cannot show as meant: such pixels are used as decoded.
std::vector<std::uint8_t> ProfileForCodePoints(const TChromaticities& primaries, int transfer);

// The chromaticities of sRGB and BT.709, taken for unspecified primaries.
inline constexpr TChromaticities kSrgbChromaticities = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

// The chromaticities H.273 numbers `primaries` (BT.709 for 2, unspecified);
// none for a number it does not give or that names no chromaticities.
std::optional<TChromaticities> ChromaticitiesOfCodePoint(int primaries);
