#include "WaylandClient.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// The protocol names an argument "namespace", which C++ keeps for itself.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

namespace {

// Versions this client speaks (it binds the lower of these and the
// compositor's).
constexpr std::uint32_t kCompositorVersion = 4;  // damage in buffer pixels
constexpr std::uint32_t kSeatVersion = 5;
constexpr std::uint32_t kOutputVersion = 2;  // scale and done
constexpr std::uint32_t kXdgOutputVersion = 2;
// A surface changes its layer from 2 on; the keyboard taken for itself (1)
// means the same in every version.
constexpr std::uint32_t kLayerShellMinimum = 2;
constexpr std::uint32_t kLayerShellVersion = 3;
constexpr std::uint32_t kWmBaseVersion = 2;
constexpr std::uint32_t kActivationVersion = 1;

class WindowSurface;

struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* logical = nullptr;
  std::uint32_t name = 0;
  int scale = 1;
  // The mode's size and the transform, for compositors without the
  // logical-size extension.
  int modeWidth = 0;
  int modeHeight = 0;
  int transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int logicalWidth = 0;
  int logicalHeight = 0;

  // Its size in logical pixels.
  int Width() const {
    if (logicalWidth > 0) return logicalWidth;
    const bool turned = (transform & 1) != 0;
    return (turned ? modeHeight : modeWidth) / std::max(scale, 1);
  }
  int Height() const {
    if (logicalHeight > 0) return logicalHeight;
    const bool turned = (transform & 1) != 0;
    return (turned ? modeWidth : modeHeight) / std::max(scale, 1);
  }
};

// A buffer in shared memory the compositor reads from until it releases it.
class Buffer {
 public:
  static std::unique_ptr<Buffer> Create(wl_shm* shm, int width, int height) {
    auto buffer = std::unique_ptr<Buffer>(new Buffer());
    buffer->fWidth = width;
    buffer->fHeight = height;
    buffer->fStride = width * 4;
    buffer->fSize = static_cast<std::size_t>(buffer->fStride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("orvessa-window", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(buffer->fSize)) != 0) {
      close(fd);
      return nullptr;
    }
    void* memory = mmap(nullptr, buffer->fSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    buffer->fData = static_cast<std::uint8_t*>(memory);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(buffer->fSize));
    buffer->fBuffer = wl_shm_pool_create_buffer(pool, 0, width, height, buffer->fStride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener kListener = {
        [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->fBusy = false; }};
    wl_buffer_add_listener(buffer->fBuffer, &kListener, buffer.get());
    return buffer;
  }

  ~Buffer() {
    if (fBuffer != nullptr) wl_buffer_destroy(fBuffer);
    if (fData != nullptr) munmap(fData, fSize);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  bool Fits(int width, int height) const { return width == fWidth && height == fHeight; }
  bool Busy() const { return fBusy; }
  void SetBusy() { fBusy = true; }
  wl_buffer* Handle() const { return fBuffer; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }

  // Copies `part` (logical pixels) of `pixels` in, scaled as the pixels are.
  void Fill(const Pixels& pixels, const Area& part) {
    const int scale = std::max(pixels.scale, 1);
    const int left = part.left * scale;
    const int top = part.top * scale;
    for (int row = 0; row < fHeight; ++row) {
      std::uint8_t* to = fData + static_cast<std::size_t>(row) * static_cast<std::size_t>(fStride);
      const int fromRow = top + row;
      const int columns = std::max(0, std::min(fWidth, pixels.width - left));
      if (fromRow < 0 || fromRow >= pixels.height || left < 0 || columns <= 0) {
        std::memset(to, 0, static_cast<std::size_t>(fStride));
        continue;
      }
      const std::uint8_t* from = pixels.data +
                                 static_cast<std::size_t>(fromRow) * static_cast<std::size_t>(pixels.stride) +
                                 static_cast<std::size_t>(left) * 4;
      std::memcpy(to, from, static_cast<std::size_t>(columns) * 4);
      if (columns < fWidth) std::memset(to + columns * 4, 0, static_cast<std::size_t>(fWidth - columns) * 4);
    }
  }

 private:
  Buffer() = default;
  wl_buffer* fBuffer = nullptr;
  std::uint8_t* fData = nullptr;
  std::size_t fSize = 0;
  int fWidth = 0;
  int fHeight = 0;
  int fStride = 0;
  bool fBusy = false;
};

class Connection;

// One window: a wl_surface with the role the compositor allows (a layer
// surface, a top-level or a popup), made when it is first shown and taken
// down when it is hidden.
class WindowSurface : public Surface {
 public:
  WindowSurface(Connection& connection, std::string title, WindowSurface* over)
      : fConnection(connection), fTitle(std::move(title)), fOver(over) {}
  ~WindowSurface() override;

  void Show(const Area& place, const Pixels& pixels, const Area& part) override;
  void TakeKeyboard(bool take) override;
  int Scale() const override;

  wl_surface* Handle() const { return fSurface; }
  bool Mapped() const { return fSurface != nullptr; }
  // The box shown over this window, which gets its keys (without layers).
  WindowSurface* fBoxOver = nullptr;
  WindowSurface* Over() const { return fOver; }

  void Configured(std::uint32_t serial);
  void Closed();
  void ForgetOver() { fOver = nullptr; }

 private:
  void Create(const Area& place);
  void Destroy();
  void Commit();
  Buffer* FreeBuffer(int width, int height);

  Connection& fConnection;
  std::string fTitle;
  WindowSurface* fOver;
  wl_surface* fSurface = nullptr;
  zwlr_layer_surface_v1* fLayer = nullptr;
  xdg_surface* fXdgSurface = nullptr;
  xdg_toplevel* fToplevel = nullptr;
  xdg_popup* fPopup = nullptr;
  bool fConfigured = false;
  bool fKeyboard = true;
  Area fPlace;
  int fScale = 1;
  std::vector<std::unique_ptr<Buffer>> fBuffers;
  Buffer* fPending = nullptr;
};

class Connection : public Client {
 public:
  ~Connection() override;

  bool Start(const std::string& programName);

  bool PlacesWindows() const override { return fLayerShell != nullptr; }
  Area Screen() override;
  int ScreenScale() override;
  std::unique_ptr<Surface> CreateWindow(const std::string& title, Surface* over) override;
  int Fd() const override { return wl_display_get_fd(fDisplay); }
  void ReadEvents() override;
  bool Flush() override;

  wl_display* Display() const { return fDisplay; }
  wl_compositor* Compositor() const { return fCompositor; }
  wl_shm* Shm() const { return fShm; }
  zwlr_layer_shell_v1* LayerShell() const { return fLayerShell; }
  xdg_wm_base* WmBase() const { return fWmBase; }
  wl_output* ScreenOutput() const { return fScreenOutput != nullptr ? fScreenOutput->output : nullptr; }
  const std::string& AppId() const { return fAppId; }
  void Activate(wl_surface* surface);

  void Forget(WindowSurface* window);
  // A surface goes: the keyboard and the pointer are over it no more.
  void SurfaceGone(wl_surface* surface);

 private:
  friend class ConnectionListeners;
  void FindScreen();
  WindowSurface* WindowOf(wl_surface* surface) const;
  WindowSurface* KeyTarget() const;

  wl_display* fDisplay = nullptr;
  wl_registry* fRegistry = nullptr;
  wl_compositor* fCompositor = nullptr;
  wl_shm* fShm = nullptr;
  wl_seat* fSeat = nullptr;
  wl_keyboard* fKeyboard = nullptr;
  wl_pointer* fPointer = nullptr;
  zwlr_layer_shell_v1* fLayerShell = nullptr;
  xdg_wm_base* fWmBase = nullptr;
  zxdg_output_manager_v1* fOutputManager = nullptr;
  xdg_activation_v1* fActivation = nullptr;
  std::vector<std::unique_ptr<Output>> fOutputs;
  std::vector<WindowSurface*> fWindows;
  std::string fAppId;
  std::string fActivationToken;

  bool fScreenKnown = false;
  Area fScreen;
  Output* fScreenOutput = nullptr;
  int fScreenScale = 1;

  xkb_context* fXkb = nullptr;
  xkb_keymap* fKeymap = nullptr;
  xkb_state* fKeyState = nullptr;
  wl_surface* fKeyboardFocus = nullptr;
  wl_surface* fPointerFocus = nullptr;
  double fPointerX = 0;
  double fPointerY = 0;
};

// --- the listeners, each a table of plain functions

class ConnectionListeners {
 public:
  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto& self = *static_cast<Connection*>(data);
    const auto bind = [&](const wl_interface* wanted, std::uint32_t highest) {
      return wl_registry_bind(registry, name, wanted, std::min(version, highest));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
      self.fCompositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, kCompositorVersion));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
      self.fShm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self.fSeat == nullptr) {
      self.fSeat = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
      static const wl_seat_listener kSeat = {Capabilities, SeatName};
      wl_seat_add_listener(self.fSeat, &kSeat, &self);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
      auto output = std::make_unique<Output>();
      output->name = name;
      output->output = static_cast<wl_output*>(bind(&wl_output_interface, kOutputVersion));
      static const wl_output_listener kOutput = {OutputGeometry, OutputMode, OutputDone,
                                                 OutputScale,    OutputText, OutputText};
      wl_output_add_listener(output->output, &kOutput, output.get());
      if (self.fOutputManager != nullptr) ListenLogical(self, *output);
      self.fOutputs.push_back(std::move(output));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && version >= kLayerShellMinimum) {
      self.fLayerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, kLayerShellVersion));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
      self.fWmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, kWmBaseVersion));
      static const xdg_wm_base_listener kWmBase = {
          [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};
      xdg_wm_base_add_listener(self.fWmBase, &kWmBase, &self);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
      self.fOutputManager =
          static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, kXdgOutputVersion));
      for (const auto& output : self.fOutputs) ListenLogical(self, *output);
    } else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
      self.fActivation = static_cast<xdg_activation_v1*>(bind(&xdg_activation_v1_interface, kActivationVersion));
    }
  }

  static void GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& self = *static_cast<Connection*>(data);
    for (auto it = self.fOutputs.begin(); it != self.fOutputs.end(); ++it) {
      if ((*it)->name != name) continue;
      if (self.fScreenOutput == it->get()) self.fScreenOutput = nullptr;
      if ((*it)->logical != nullptr) zxdg_output_v1_destroy((*it)->logical);
      wl_output_destroy((*it)->output);
      self.fOutputs.erase(it);
      return;
    }
  }

  static void ListenLogical(Connection& self, Output& output) {
    if (output.logical != nullptr) return;
    output.logical = zxdg_output_manager_v1_get_xdg_output(self.fOutputManager, output.output);
    static const zxdg_output_v1_listener kLogical = {
        [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {},
        [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
          static_cast<Output*>(data)->logicalWidth = width;
          static_cast<Output*>(data)->logicalHeight = height;
        },
        [](void*, zxdg_output_v1*) {}, [](void*, zxdg_output_v1*, const char*) {},
        [](void*, zxdg_output_v1*, const char*) {}};
    zxdg_output_v1_add_listener(output.logical, &kLogical, &output);
  }

  static void OutputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t, const char*, const char*, std::int32_t transform) {
    static_cast<Output*>(data)->transform = transform;
  }
  static void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                         std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    static_cast<Output*>(data)->modeWidth = width;
    static_cast<Output*>(data)->modeHeight = height;
  }
  static void OutputDone(void*, wl_output*) {}
  static void OutputText(void*, wl_output*, const char*) {}
  static void OutputScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<Output*>(data)->scale = std::max(factor, 1);
  }

  static void Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto& self = *static_cast<Connection*>(data);
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && self.fKeyboard == nullptr) {
      self.fKeyboard = wl_seat_get_keyboard(seat);
      static const wl_keyboard_listener kKeyboard = {Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};
      wl_keyboard_add_listener(self.fKeyboard, &kKeyboard, &self);
    } else if (!keyboard && self.fKeyboard != nullptr) {
      wl_keyboard_release(self.fKeyboard);
      self.fKeyboard = nullptr;
      self.fKeyboardFocus = nullptr;
    }
    if (pointer && self.fPointer == nullptr) {
      self.fPointer = wl_seat_get_pointer(seat);
      static const wl_pointer_listener kPointer = {
          PointerEnter, PointerLeave,      PointerMotion,   PointerButton,       PointerAxis,
          PointerFrame, PointerAxisSource, PointerAxisStop, PointerAxisDiscrete, PointerAxisDiscrete};
      wl_pointer_add_listener(self.fPointer, &kPointer, &self);
    } else if (!pointer && self.fPointer != nullptr) {
      wl_pointer_release(self.fPointer);
      self.fPointer = nullptr;
      self.fPointerFocus = nullptr;
    }
  }
  static void SeatName(void*, wl_seat*, const char*) {}

  static void Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    auto& self = *static_cast<Connection*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
      close(fd);
      return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(self.fXkb, static_cast<const char*>(text),
                                                    strnlen(static_cast<const char*>(text), size),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr) return;
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) {
      xkb_keymap_unref(keymap);
      return;
    }
    if (self.fKeyState != nullptr) xkb_state_unref(self.fKeyState);
    if (self.fKeymap != nullptr) xkb_keymap_unref(self.fKeymap);
    self.fKeymap = keymap;
    self.fKeyState = state;
  }
  static void KeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
    static_cast<Connection*>(data)->fKeyboardFocus = surface;
  }
  static void KeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
    auto& self = *static_cast<Connection*>(data);
    if (self.fKeyboardFocus == surface) self.fKeyboardFocus = nullptr;
  }
  static void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    auto& self = *static_cast<Connection*>(data);
    WindowSurface* target = self.KeyTarget();
    if (target == nullptr || !target->onKey || self.fKeyState == nullptr) return;
    // Evdev's key codes are the keymap's less 8.
    const xkb_keycode_t code = key + 8;
    KeyEvent event;
    event.pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    event.symbol = xkb_state_key_get_one_sym(self.fKeyState, code);
    char text[16] = {};
    xkb_state_key_get_utf8(self.fKeyState, code, text, sizeof text);
    event.text = text;
    const auto active = [&](const char* modifier) {
      return xkb_state_mod_name_is_active(self.fKeyState, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    event.shift = active(XKB_MOD_NAME_SHIFT);
    event.control = active(XKB_MOD_NAME_CTRL);
    event.alt = active(XKB_MOD_NAME_ALT);
    event.super = active(XKB_MOD_NAME_LOGO);
    target->onKey(event);
  }
  static void Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                        std::uint32_t locked, std::uint32_t group) {
    auto& self = *static_cast<Connection*>(data);
    if (self.fKeyState != nullptr) xkb_state_update_mask(self.fKeyState, depressed, latched, locked, 0, 0, group);
  }
  static void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

  static void PointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    auto& self = *static_cast<Connection*>(data);
    self.fPointerFocus = surface;
    self.fPointerX = wl_fixed_to_double(x);
    self.fPointerY = wl_fixed_to_double(y);
    SendPointer(self, PointerEvent::Enter, 0);
  }
  static void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    auto& self = *static_cast<Connection*>(data);
    SendPointer(self, PointerEvent::Leave, 0);
    self.fPointerFocus = nullptr;
  }
  static void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto& self = *static_cast<Connection*>(data);
    self.fPointerX = wl_fixed_to_double(x);
    self.fPointerY = wl_fixed_to_double(y);
    SendPointer(self, PointerEvent::Motion, 0);
  }
  static void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                            std::uint32_t state) {
    int which = 0;
    if (button == BTN_LEFT) which = 1;
    if (button == BTN_MIDDLE) which = 2;
    if (button == BTN_RIGHT) which = 3;
    if (which == 0) return;
    SendPointer(*static_cast<Connection*>(data),
                state == WL_POINTER_BUTTON_STATE_PRESSED ? PointerEvent::Press : PointerEvent::Release, which);
  }
  static void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
  static void PointerFrame(void*, wl_pointer*) {}
  static void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
  static void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
  static void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

  static void SendPointer(Connection& self, PointerEvent::Kind kind, int button) {
    WindowSurface* target = self.WindowOf(self.fPointerFocus);
    if (target == nullptr || !target->onPointer) return;
    PointerEvent event;
    event.kind = kind;
    event.x = self.fPointerX;
    event.y = self.fPointerY;
    event.button = button;
    target->onPointer(event);
  }
};

// --- the connection

bool Connection::Start(const std::string& programName) {
  fAppId = programName;
  fDisplay = wl_display_connect(nullptr);
  if (fDisplay == nullptr) return false;
  fXkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (fXkb == nullptr) return false;
  fRegistry = wl_display_get_registry(fDisplay);
  static const wl_registry_listener kRegistry = {ConnectionListeners::Global, ConnectionListeners::GlobalRemove};
  wl_registry_add_listener(fRegistry, &kRegistry, this);
  // Globals, then what they tell about themselves.
  if (wl_display_roundtrip(fDisplay) < 0 || wl_display_roundtrip(fDisplay) < 0) return false;
  if (fCompositor == nullptr || fShm == nullptr || (fLayerShell == nullptr && fWmBase == nullptr)) return false;
  // A token the launcher handed over (a file manager, a launcher) lets the
  // first window take the keyboard; it is used once, and no program this
  // one starts may take it for its own.
  if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token != nullptr) {
    fActivationToken = token;
    unsetenv("XDG_ACTIVATION_TOKEN");
  }
  return true;
}

Connection::~Connection() {
  if (fKeyState != nullptr) xkb_state_unref(fKeyState);
  if (fKeymap != nullptr) xkb_keymap_unref(fKeymap);
  if (fXkb != nullptr) xkb_context_unref(fXkb);
  if (fDisplay == nullptr) return;
  if (fKeyboard != nullptr) wl_keyboard_release(fKeyboard);
  if (fPointer != nullptr) wl_pointer_release(fPointer);
  for (const auto& output : fOutputs) {
    if (output->logical != nullptr) zxdg_output_v1_destroy(output->logical);
    wl_output_destroy(output->output);
  }
  if (fActivation != nullptr) xdg_activation_v1_destroy(fActivation);
  if (fOutputManager != nullptr) zxdg_output_manager_v1_destroy(fOutputManager);
  if (fLayerShell != nullptr) zwlr_layer_shell_v1_destroy(fLayerShell);
  if (fWmBase != nullptr) xdg_wm_base_destroy(fWmBase);
  if (fSeat != nullptr) wl_seat_destroy(fSeat);
  if (fShm != nullptr) wl_shm_destroy(fShm);
  if (fCompositor != nullptr) wl_compositor_destroy(fCompositor);
  wl_registry_destroy(fRegistry);
  wl_display_flush(fDisplay);
  wl_display_disconnect(fDisplay);
}

void Connection::FindScreen() {
  if (fScreenKnown) return;
  fScreenKnown = true;
  if (fLayerShell == nullptr) {
    // No choice of output is made for a client: the first one stands for
    // the screen.
    if (!fOutputs.empty()) {
      fScreenOutput = fOutputs.front().get();
      fScreen = {0, 0, fScreenOutput->Width(), fScreenOutput->Height()};
      fScreenScale = fScreenOutput->scale;
    }
    return;
  }
  // The compositor chooses the output for a layer surface that names none
  // (the one the user works on); a surface stretched over all of it is told
  // its size.
  wl_surface* surface = wl_compositor_create_surface(fCompositor);
  zwlr_layer_surface_v1* probe = zwlr_layer_shell_v1_get_layer_surface(
      fLayerShell, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "orvessa-screen");
  struct Answer {
    bool configured = false;
    bool closed = false;
    int width = 0;
    int height = 0;
  } answer;
  static const zwlr_layer_surface_v1_listener kProbe = {
      [](void* data, zwlr_layer_surface_v1*, std::uint32_t, std::uint32_t width, std::uint32_t height) {
        auto& to = *static_cast<Answer*>(data);
        to.configured = true;
        to.width = static_cast<int>(width);
        to.height = static_cast<int>(height);
      },
      [](void* data, zwlr_layer_surface_v1*) { static_cast<Answer*>(data)->closed = true; }};
  zwlr_layer_surface_v1_add_listener(probe, &kProbe, &answer);
  zwlr_layer_surface_v1_set_anchor(probe, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                              ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(probe, -1);
  wl_surface_commit(surface);
  while (!answer.configured && !answer.closed && wl_display_roundtrip(fDisplay) >= 0) {
  }
  zwlr_layer_surface_v1_destroy(probe);
  wl_surface_destroy(surface);
  fScreen = {0, 0, answer.width, answer.height};
  // Which output that is: the one of that size (where several share it,
  // the compositor is left to choose again, and they scale alike or the
  // larger scale serves both).
  Output* match = nullptr;
  int matches = 0;
  for (const auto& output : fOutputs) {
    if (output->Width() != answer.width || output->Height() != answer.height) continue;
    ++matches;
    if (match == nullptr || output->scale > match->scale) match = output.get();
  }
  if (match != nullptr) fScreenScale = match->scale;
  if (matches == 1) fScreenOutput = match;
}

Area Connection::Screen() {
  FindScreen();
  return fScreen;
}

int Connection::ScreenScale() {
  FindScreen();
  return fScreenScale;
}

std::unique_ptr<Surface> Connection::CreateWindow(const std::string& title, Surface* over) {
  auto window = std::make_unique<WindowSurface>(*this, title, static_cast<WindowSurface*>(over));
  fWindows.push_back(window.get());
  return window;
}

void Connection::Forget(WindowSurface* window) {
  fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
  for (WindowSurface* other : fWindows) {
    if (other->fBoxOver == window) other->fBoxOver = nullptr;
    if (other->Over() == window) other->ForgetOver();
  }
}

void Connection::SurfaceGone(wl_surface* surface) {
  if (fKeyboardFocus == surface) fKeyboardFocus = nullptr;
  if (fPointerFocus == surface) fPointerFocus = nullptr;
}

WindowSurface* Connection::WindowOf(wl_surface* surface) const {
  if (surface == nullptr) return nullptr;
  for (WindowSurface* window : fWindows) {
    if (window->Handle() == surface) return window;
  }
  return nullptr;
}

WindowSurface* Connection::KeyTarget() const {
  WindowSurface* target = WindowOf(fKeyboardFocus);
  // A popup box gets the keys of the window it lies over.
  while (target != nullptr && target->fBoxOver != nullptr && target->fBoxOver->Mapped()) target = target->fBoxOver;
  return target;
}

void Connection::Activate(wl_surface* surface) {
  if (fActivation == nullptr || fActivationToken.empty()) return;
  xdg_activation_v1_activate(fActivation, fActivationToken.c_str(), surface);
  fActivationToken.clear();
}

void Connection::ReadEvents() {
  if (wl_display_dispatch(fDisplay) < 0) return;
}

bool Connection::Flush() {
  if (wl_display_dispatch_pending(fDisplay) < 0) return false;
  if (wl_display_flush(fDisplay) < 0 && errno != EAGAIN) return false;
  return wl_display_get_error(fDisplay) == 0;
}

// --- a window

WindowSurface::~WindowSurface() {
  Destroy();
  fConnection.Forget(this);
}

int WindowSurface::Scale() const { return fConnection.PlacesWindows() ? fScale : std::max(fScale, 1); }

void WindowSurface::Create(const Area& place) {
  fSurface = wl_compositor_create_surface(fConnection.Compositor());
  fConfigured = false;
  fScale = fConnection.ScreenScale();
  if (fConnection.LayerShell() != nullptr) {
    fLayer = zwlr_layer_shell_v1_get_layer_surface(
        fConnection.LayerShell(), fSurface, fConnection.ScreenOutput(),
        fKeyboard ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_TOP, fConnection.AppId().c_str());
    static const zwlr_layer_surface_v1_listener kLayer = {
        [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t, std::uint32_t) {
          static_cast<WindowSurface*>(data)->Configured(serial);
        },
        [](void* data, zwlr_layer_surface_v1*) { static_cast<WindowSurface*>(data)->Closed(); }};
    zwlr_layer_surface_v1_add_listener(fLayer, &kLayer, this);
    // Placed from the output's corner, wherever other surfaces claim room.
    zwlr_layer_surface_v1_set_anchor(fLayer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_exclusive_zone(fLayer, -1);
    zwlr_layer_surface_v1_set_size(fLayer, static_cast<std::uint32_t>(place.width),
                                   static_cast<std::uint32_t>(place.height));
    zwlr_layer_surface_v1_set_margin(fLayer, place.top, 0, 0, place.left);
    zwlr_layer_surface_v1_set_keyboard_interactivity(fLayer, fKeyboard ? 1 : 0);
  } else {
    fXdgSurface = xdg_wm_base_get_xdg_surface(fConnection.WmBase(), fSurface);
    static const xdg_surface_listener kXdgSurface = {
        [](void* data, xdg_surface*, std::uint32_t serial) { static_cast<WindowSurface*>(data)->Configured(serial); }};
    xdg_surface_add_listener(fXdgSurface, &kXdgSurface, this);
    if (fOver != nullptr && fOver->fXdgSurface != nullptr && fOver->fConfigured) {
      // Centred over the window it belongs to, moved onto the screen where
      // that window lies partly off it.
      xdg_positioner* positioner = xdg_wm_base_create_positioner(fConnection.WmBase());
      xdg_positioner_set_size(positioner, place.width, place.height);
      xdg_positioner_set_anchor_rect(positioner, 0, 0, std::max(fOver->fPlace.width, 1),
                                     std::max(fOver->fPlace.height, 1));
      xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_NONE);
      xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_NONE);
      xdg_positioner_set_constraint_adjustment(
          positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
      fPopup = xdg_surface_get_popup(fXdgSurface, fOver->fXdgSurface, positioner);
      xdg_positioner_destroy(positioner);
      static const xdg_popup_listener kPopup = {
          [](void*, xdg_popup*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
          [](void* data, xdg_popup*) { static_cast<WindowSurface*>(data)->Closed(); },
          [](void*, xdg_popup*, std::uint32_t) {}};
      xdg_popup_add_listener(fPopup, &kPopup, this);
      fOver->fBoxOver = this;
    } else {
      fToplevel = xdg_surface_get_toplevel(fXdgSurface);
      static const xdg_toplevel_listener kToplevel = {
          [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
          [](void* data, xdg_toplevel*) { static_cast<WindowSurface*>(data)->Closed(); },
          [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {}, [](void*, xdg_toplevel*, wl_array*) {}};
      xdg_toplevel_add_listener(fToplevel, &kToplevel, this);
      xdg_toplevel_set_title(fToplevel, fTitle.c_str());
      xdg_toplevel_set_app_id(fToplevel, fConnection.AppId().c_str());
      xdg_toplevel_set_min_size(fToplevel, place.width, place.height);
      xdg_toplevel_set_max_size(fToplevel, place.width, place.height);
    }
  }
  fPlace = place;
  // The first commit, without a buffer, asks how the surface is to be.
  wl_surface_commit(fSurface);
}

void WindowSurface::Destroy() {
  if (fSurface == nullptr) return;
  if (fOver != nullptr && fOver->fBoxOver == this) fOver->fBoxOver = nullptr;
  if (fPopup != nullptr) xdg_popup_destroy(fPopup);
  if (fToplevel != nullptr) xdg_toplevel_destroy(fToplevel);
  if (fXdgSurface != nullptr) xdg_surface_destroy(fXdgSurface);
  if (fLayer != nullptr) zwlr_layer_surface_v1_destroy(fLayer);
  fConnection.SurfaceGone(fSurface);
  wl_surface_destroy(fSurface);
  fPopup = nullptr;
  fToplevel = nullptr;
  fXdgSurface = nullptr;
  fLayer = nullptr;
  fSurface = nullptr;
  fConfigured = false;
  fPending = nullptr;
  // Buffers the compositor still reads are freed with the surface gone.
  fBuffers.clear();
}

Buffer* WindowSurface::FreeBuffer(int width, int height) {
  for (const auto& buffer : fBuffers) {
    if (!buffer->Busy() && buffer->Fits(width, height)) return buffer.get();
  }
  // Buffers of another size go, unless the compositor still reads them.
  fBuffers.erase(std::remove_if(fBuffers.begin(), fBuffers.end(),
                                [&](const std::unique_ptr<Buffer>& buffer) {
                                  return !buffer->Busy() && !buffer->Fits(width, height);
                                }),
                 fBuffers.end());
  std::unique_ptr<Buffer> buffer = Buffer::Create(fConnection.Shm(), width, height);
  if (!buffer) return nullptr;
  fBuffers.push_back(std::move(buffer));
  return fBuffers.back().get();
}

void WindowSurface::Show(const Area& place, const Pixels& pixels, const Area& part) {
  if (place.Empty() || part.Empty()) {
    Destroy();
    return;
  }
  const bool created = fSurface == nullptr;
  if (created) Create(place);
  const int scale = std::max(pixels.scale, 1);
  Buffer* buffer = FreeBuffer(part.width * scale, part.height * scale);
  if (buffer == nullptr) return;
  buffer->Fill(pixels, part);
  fScale = scale;
  if (fLayer != nullptr && !created) {
    if (place.width != fPlace.width || place.height != fPlace.height) {
      zwlr_layer_surface_v1_set_size(fLayer, static_cast<std::uint32_t>(place.width),
                                     static_cast<std::uint32_t>(place.height));
    }
    if (place.left != fPlace.left || place.top != fPlace.top) {
      zwlr_layer_surface_v1_set_margin(fLayer, place.top, 0, 0, place.left);
    }
  }
  fPlace = place;
  fPending = buffer;
  if (fConfigured) Commit();
}

void WindowSurface::Commit() {
  if (fPending == nullptr || fSurface == nullptr) return;
  Buffer& buffer = *fPending;
  fPending = nullptr;
  wl_surface_set_buffer_scale(fSurface, fScale);
  wl_surface_attach(fSurface, buffer.Handle(), 0, 0);
  wl_surface_damage_buffer(fSurface, 0, 0, buffer.Width(), buffer.Height());
  // Every pixel is opaque: what lies beneath need not be drawn.
  wl_region* opaque = wl_compositor_create_region(fConnection.Compositor());
  wl_region_add(opaque, 0, 0, fPlace.width, fPlace.height);
  wl_surface_set_opaque_region(fSurface, opaque);
  wl_region_destroy(opaque);
  buffer.SetBusy();
  wl_surface_commit(fSurface);
}

void WindowSurface::Configured(std::uint32_t serial) {
  if (fLayer != nullptr) zwlr_layer_surface_v1_ack_configure(fLayer, serial);
  if (fXdgSurface != nullptr) xdg_surface_ack_configure(fXdgSurface, serial);
  const bool first = !fConfigured;
  fConfigured = true;
  if (fPending != nullptr) {
    Commit();
  } else if (fSurface != nullptr) {
    wl_surface_commit(fSurface);
  }
  if (first && fToplevel != nullptr) fConnection.Activate(fSurface);
}

void WindowSurface::Closed() {
  // The surface is the compositor's no more; it is made anew if the window
  // is shown again.
  Destroy();
  if (onCloseRequested) onCloseRequested();
}

void WindowSurface::TakeKeyboard(bool take) {
  if (fKeyboard == take) return;
  fKeyboard = take;
  if (fLayer == nullptr) return;
  zwlr_layer_surface_v1_set_keyboard_interactivity(fLayer, take ? 1 : 0);
  // A box of ours shown over it lies on the overlay layer: the window steps
  // down to the layer beneath meanwhile, still above every other window.
  zwlr_layer_surface_v1_set_layer(fLayer, take ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_TOP);
  wl_surface_commit(fSurface);
}

}  // namespace

std::unique_ptr<Client> Client::Connect(const std::string& programName) {
  auto connection = std::make_unique<Connection>();
  if (!connection->Start(programName)) return nullptr;
  return connection;
}

}  // namespace wayland
