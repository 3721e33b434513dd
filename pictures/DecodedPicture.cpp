#include "DecodedPicture.h"

TStoredPixels::TStoredPixels(int storedWidth, int storedHeight)
    : width(storedWidth), height(storedHeight), stride((static_cast<std::ptrdiff_t>(storedWidth) * 3 + 3) & ~3) {
  bytes.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(storedHeight), 0);
}
