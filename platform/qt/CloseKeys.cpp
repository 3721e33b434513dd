#include "CloseKeys.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Key symbols (X11/keysymdef.h).
constexpr xcb_keysym_t kF4 = 0xffc1;
constexpr xcb_keysym_t kAltLeft = 0xffe9;
constexpr xcb_keysym_t kAltRight = 0xffea;
constexpr xcb_keysym_t kOtherModifiers[] = {0xffe1, 0xffe2, 0xffe3, 0xffe4, 0xffeb, 0xffec};  // Shift, Control, Super

// How long a window manager that kept Alt+F4 is given to act on it first.
constexpr auto kManagerActsWithin = std::chrono::milliseconds(250);

xcb_connection_t* Connection() {
  auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The mask selecting raw key presses and releases from every keyboard.
struct RawKeyMask {
  xcb_input_event_mask_t head;
  std::uint32_t bits;
};

// Closes `window` after Alt+F4 that a window manager kept for itself. The
// manager may act on the keys a little later (some hand them to a shortcut
// service first), on whichever window is active then: had ours gone at
// once, the keyboard would have gone back to one of the user's windows, and
// that one would be closed. So ours stays, still (nothing of the program
// runs meanwhile, the slide neither) and keeping the keyboard, until then.
void CloseKeptFromWindow(const QPointer<QWidget>& window) {
  if (window.isNull() || !window->isVisible()) return;
  std::this_thread::sleep_for(kManagerActsWithin);
  if (!window.isNull()) window->close();
}

}  // namespace

bool CloseKeys::IsCloseKey(int key, Qt::KeyboardModifiers modifiers) {
  return key == Qt::Key_F4 && (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier;
}

CloseKeys::CloseKeys(QWidget& window) : fWindow(&window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
  if (input == nullptr || !input->present) return;
  const Reply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
  // Raw events are sent whatever grabs there are from version 2.1 on.
  if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) return;
  fExtension = input->major_opcode;

  // Which keys are F4, Alt and the other modifiers on this keyboard.
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  const Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
  if (!mapping || mapping->keysyms_per_keycode == 0) return;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
  const int perKey = mapping->keysyms_per_keycode;
  for (int i = 0; i < count && (i + 1) * perKey <= xcb_get_keyboard_mapping_keysyms_length(mapping.get()); ++i) {
    const auto keycode = static_cast<std::uint8_t>(setup->min_keycode + i);
    // The key's own symbol, as unshifted it is.
    const xcb_keysym_t symbol = symbols[i * perKey];
    if (symbol == kF4) fCloseKeys.insert(keycode);
    if (symbol == kAltLeft || symbol == kAltRight) fAltKeys.insert(keycode);
    for (const xcb_keysym_t other : kOtherModifiers) {
      if (symbol == other) fOtherModifierKeys.insert(keycode);
    }
  }
  if (fCloseKeys.empty() || fAltKeys.empty()) return;

  // Keys already held down when the watch begins.
  const Reply<xcb_query_keymap_reply_t> keymap(
      xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr));
  if (keymap) {
    for (int keycode = 0; keycode < 8 * static_cast<int>(sizeof keymap->keys); ++keycode) {
      if ((keymap->keys[keycode / 8] >> (keycode % 8)) & 1U) fDown.insert(static_cast<std::uint8_t>(keycode));
    }
  }

  const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
  RawKeyMask mask{};
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
  xcb_input_xi_select_events(connection, root, 1, &mask.head);
  xcb_flush(connection);
  fWatching = true;
  QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseKeys::~CloseKeys() {
  if (!fWatching) return;
  QCoreApplication::instance()->removeNativeEventFilter(this);
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  RawKeyMask mask{};
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_input_xi_select_events(connection, root, 1, &mask.head);
  xcb_flush(connection);
}

bool CloseKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_ge_generic_event_t*>(message);
  if ((event->response_type & 0x7FU) != XCB_GE_GENERIC || event->extension != fExtension) return false;
  if (event->event_type != XCB_INPUT_RAW_KEY_PRESS && event->event_type != XCB_INPUT_RAW_KEY_RELEASE) return false;
  const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(message);
  const auto keycode = static_cast<std::uint8_t>(key->detail);
  if (event->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
    fDown.erase(keycode);
    return false;
  }
  // A key held down repeats its presses: only the first counts.
  const bool repeated = !fDown.insert(keycode).second;
  if (repeated || fCloseKeys.count(keycode) == 0 || fWindow.isNull() || !fWindow->isActiveWindow()) return false;
  bool alt = false;
  for (const std::uint8_t down : fDown) {
    if (fOtherModifierKeys.count(down) != 0) return false;
    alt = alt || fAltKeys.count(down) != 0;
  }
  if (alt) {
    // Handled after the events that came with it: where no window manager
    // kept the keys, the window's own key event has closed it by then.
    QMetaObject::invokeMethod(
        fWindow.data(), [window = fWindow] { CloseKeptFromWindow(window); }, Qt::QueuedConnection);
  }
  return false;
}
