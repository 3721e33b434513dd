// Sizes, positions and rectangles in whole pixels, for the window's rules.
#pragma once

namespace orvessa {

struct Extent {
  int width;
  int height;
  bool operator==(const Extent& other) const { return width == other.width && height == other.height; }
};

struct Position {
  int left;
  int top;
  bool operator==(const Position& other) const { return left == other.left && top == other.top; }
};

// A rectangle as an element's bounds are set: its top left corner and size.
struct Bounds {
  int left;
  int top;
  int width;
  int height;
  bool operator==(const Bounds& other) const {
    return left == other.left && top == other.top && width == other.width && height == other.height;
  }
};

}  // namespace orvessa
