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

// Draws the full `source` over the whole of `target` (at least as large), as
// a scaled screen shows a picture: where the target is a whole multiple of
// the source each pixel becomes a block of equal pixels; otherwise it is
// smoothly interpolated, since blocks of uneven sizes would show.
void Enlarge(const TBitmap& source, TBitmap& target);

}  // namespace painting
