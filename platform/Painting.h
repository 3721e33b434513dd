// The pixel work of composing a form's client area from its elements.
// Internal to the class library.
#pragma once

#include "Graphics.h"

namespace painting {

TRect Intersect(const TRect& a, const TRect& b);
bool IsEmpty(const TRect& r);

// Fills the part of `rect` that lies inside `target` with `color`.
void FillRect(TBitmap& target, const TRect& rect, TColor color);

// Copies `source` 1:1 with its corner at (left, top) of `target`, within `clip`.
void DrawAt(const TBitmap& source, TBitmap& target, int left, int top, const TRect& clip);

}  // namespace painting
