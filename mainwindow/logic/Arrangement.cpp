#include "Arrangement.h"

namespace orvessa {

const Arrangement& ArrangementFor(Extent picture) {
  return picture.width > picture.height ? kLandscapeArrangement : kPortraitArrangement;
}

std::array<Extent, 2> PhotoDrawSizes() {
  return {Extent{kLandscapeArrangement.photo.width, kLandscapeArrangement.photo.height},
          Extent{kPortraitArrangement.photo.width, kPortraitArrangement.photo.height}};
}

}  // namespace orvessa
