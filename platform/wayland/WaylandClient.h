// The program as a client of a Wayland compositor, straight through
// libwayland-client: its own surfaces, placed on the screen where the
// compositor lets a client place them (a layer surface, as panels and
// on-screen displays are, where it offers the layer-shell protocol), the
// keyboard and the pointer over them. No Wayland types: the windows above
// see plain rectangles, pixels and events. Internal to the platform layer.
//
// Where a compositor offers layers, each window is a surface of the overlay
// layer on the output the compositor chooses for new surfaces: it lies above
// every other window, is placed by its margins from the output's corner,
// and takes the keyboard for itself while it is shown. A window lying partly
// off that output shows only the part on it: the surface is that part.
// Without layers a window is an ordinary top-level window the compositor
// places, and a box shown over it is a popup centred over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace wayland {

// A rectangle in the output's logical pixels.
struct Area {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};

// Pixels to show: 32-bit, blue first in memory, opaque (0xffRRGGBB as a
// little-endian word), `scale` of them to a logical pixel each way.
struct Pixels {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int scale = 1;
};

struct KeyEvent {
  bool pressed = false;
  // The key's symbol as the keyboard's layout and modifiers make it
  // (X11/keysymdef.h), and the text it types (UTF-8, may be empty).
  std::uint32_t symbol = 0;
  std::string text;
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;
};

struct PointerEvent {
  enum Kind { Enter, Leave, Motion, Press, Release } kind = Motion;
  // Where the pointer is, in the surface's logical pixels.
  double x = 0;
  double y = 0;
  // 1: left, 2: middle, 3: right (presses and releases only).
  int button = 0;
};

class Surface {
 public:
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  virtual ~Surface() = default;

  // What the compositor and the user do to it.
  std::function<void(const KeyEvent&)> onKey;
  std::function<void(const PointerEvent&)> onPointer;
  // The compositor asks the window to close (its close shortcut, an output
  // going away).
  std::function<void()> onCloseRequested;

  // Shows `part` of `pixels` (in logical pixels of the picture) at `place`
  // on the output (only a layer window is placed by the client; elsewhere
  // the place's size alone counts). An empty place hides the window until
  // it is shown somewhere again.
  virtual void Show(const Area& place, const Pixels& pixels, const Area& part) = 0;
  // Whether the window may take the keyboard (a layer window only: a box of
  // ours shown over it takes it meanwhile).
  virtual void TakeKeyboard(bool take) = 0;
  // The output's scale the window should be drawn at.
  virtual int Scale() const = 0;
};

class Client {
 public:
  // Connects to the compositor WAYLAND_DISPLAY (or "wayland-0") names. Null
  // when there is none, or it lacks what a window needs.
  static std::unique_ptr<Client> Connect(const std::string& programName);
  virtual ~Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Whether windows can be placed (the compositor offers layers).
  virtual bool PlacesWindows() const = 0;

  // The output the program's windows go to: its size in logical pixels and
  // the scale its buffers want (asked of the compositor once, then kept).
  virtual Area Screen() = 0;
  virtual int ScreenScale() = 0;

  // A window of `title`, taking the keyboard while it is shown. Where
  // windows are placed, it lies on the screen's output above all others.
  // Elsewhere it is a top-level window, or with `over` (a window shown) a
  // popup centred over that one, which is then given the keys the other
  // one gets.
  virtual std::unique_ptr<Surface> CreateWindow(const std::string& title, Surface* over) = 0;

  // The connection's file descriptor: readable when the compositor has
  // sent something.
  virtual int Fd() const = 0;
  // Reads what the compositor sent and handles it (call when Fd() is
  // readable).
  virtual void ReadEvents() = 0;
  // Handles what was read already and sends what is queued (call before the
  // event loop waits). False once the connection is lost.
  virtual bool Flush() = 0;

 protected:
  Client() = default;
};

}  // namespace wayland
