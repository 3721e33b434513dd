// The primary monitor: what the program calls the screen. Its size is the
// screen's size, and every place the program gives a window or a box is
// reckoned from its corner. Internal to the platform layer.
#pragma once

#include <QRect>

struct PrimaryMonitor {
  // Where it lies, in the toolkit's coordinates (its corner is the same in
  // device pixels), and how many device pixels one of those is there.
  QRect area;
  qreal pixelRatio = 1.0;
  // Where it lies in device pixels.
  QRect device;
  // Whether another monitor could show what lies beyond it.
  bool hasNeighbours = false;
};

// As the X server tells it (the monitor it marks primary, as window
// managers set it), as the compositor chooses it for the program's own
// Wayland surfaces, or where neither tells, as the toolkit has it.
// Read afresh each time: monitors come and go.
PrimaryMonitor FindPrimaryMonitor();
