// Pictures as an image element draws them, for comparing what they show.
#pragma once

#include <gtest/gtest.h>

#include "Graphics.h"

namespace testing_support {

// `source` stretched (nearest pixel) to fill `size`, as the photo is drawn.
TBitmap Drawn(const TBitmap& source, const TSize& size);

// Whether `a` and `b` give the same pixels drawn at each of `sizes`; if not,
// the size and the pixel where they first differ. A picture kept only for
// its draw sizes must draw at them exactly as the full picture does.
::testing::AssertionResult DrawAlike(const TBitmap& a, const TBitmap& b, const TDrawSizes& sizes);

}  // namespace testing_support
