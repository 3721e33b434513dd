// How a picture's stored pixels are turned to stand upright.
#pragma once

// Numbered as cameras tag them: 2 to 4 mirror or turn a picture within its
// own width and height; 5 to 8 swap width and height.
enum class TOrientation {
  Upright = 1,
  MirroredLeftRight = 2,
  UpsideDown = 3,
  MirroredTopBottom = 4,
  MirroredAcrossMainDiagonal = 5,  // stored row 0 is the left column
  TurnedClockwise = 6,             // stored row 0 is the right column
  MirroredAcrossOtherDiagonal = 7,
  TurnedAnticlockwise = 8,
};

// True for the orientations that swap width and height.
inline bool SwapsSides(TOrientation orientation) { return static_cast<int>(orientation) >= 5; }
