// Where the photo lies on the 600 x 600 mount. There are two arrangements,
// each with its own frame picture; the photo is stretched to fill its place
// exactly, so the two places are also the only sizes a photo is drawn at.
#pragma once

#include <array>

#include "Geometry.h"

namespace orvessa {

struct Arrangement {
  bool landscape;  // shows the landscape frame, otherwise the portrait one
  Bounds photo;    // the photo's place in the window's client area
};

inline constexpr Arrangement kLandscapeArrangement = {true, {24, 110, 560, 376}};
inline constexpr Arrangement kPortraitArrangement = {false, {112, 24, 376, 560}};

// Landscape only for a picture wider than tall: a square one, and an empty
// one (0 x 0, nothing loaded), lie portrait.
const Arrangement& ArrangementFor(Extent picture);

// The sizes a photo is drawn at, landscape first: a picture loaded for them
// need keep only the pixels these draws pick.
std::array<Extent, 2> PhotoDrawSizes();

}  // namespace orvessa
