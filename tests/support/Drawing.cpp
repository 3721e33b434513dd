#include "Drawing.h"

#include "TestSupport.h"

namespace testing_support {

TBitmap Drawn(const TBitmap& source, const TSize& size) {
  TBitmap target;
  target.SetSize(size.cx, size.cy);
  StretchNearest(source, target, Rect(0, 0, size.cx, size.cy));
  return target;
}

::testing::AssertionResult DrawAlike(const TBitmap& a, const TBitmap& b, const TDrawSizes& sizes) {
  for (const TSize& size : sizes) {
    const long long first = FirstDifference(Drawn(a, size), Drawn(b, size));
    if (first >= 0) {
      return ::testing::AssertionFailure() << "drawn at " << size.cx << " x " << size.cy << " they differ first at ("
                                           << first % size.cx << ", " << first / size.cx << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support
