// The photo's two places in the platform's types: the rectangle its element
// takes and it is drawn into, and the draw sizes it is loaded for. The
// tests and fuzz targets that load and draw photos as the window does use
// these too.
#pragma once

#include "Arrangement.h"
#include "Graphics.h"

constexpr TRect PhotoRect(const orvessa::Arrangement& arrangement) {
  const orvessa::Bounds& place = arrangement.photo;
  return {place.left, place.top, place.left + place.width, place.top + place.height};
}

inline TDrawSizes PhotoDrawSizes() {
  TDrawSizes sizes;
  for (const orvessa::Extent& size : orvessa::PhotoDrawSizes()) sizes.push_back({size.width, size.height});
  return sizes;
}
