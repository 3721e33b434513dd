// JPEG files written with libjpeg.
#pragma once

#include <cstdint>
#include <vector>

#include "DecodedPicture.h"

// `pixels` (blue-green-red rows) as a baseline JFIF file with libjpeg's
// default settings at `quality` (1 to 100). Raises EJPEG for an empty
// picture.
std::vector<std::uint8_t> WriteJpeg(const TConstPixelRows& pixels, int quality);
