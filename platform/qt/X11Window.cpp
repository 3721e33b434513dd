#include "X11Window.h"

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace x11 {

namespace {

constexpr xcb_window_t kNoWindow = 0;
constexpr xcb_atom_t kNoAtom = 0;

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* Connection() {
  auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t NativeId(const QWidget& widget) {
  // Only windows that exist already: asking for an id would create one.
  return widget.testAttribute(Qt::WA_WState_Created) ? static_cast<xcb_window_t>(widget.winId()) : kNoWindow;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : kNoAtom;
}

xcb_window_t Root(xcb_connection_t* connection, xcb_window_t window) {
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
  return tree ? tree->root : kNoWindow;
}

// The child of the root window that holds `window`.
xcb_window_t TopLevelOf(xcb_connection_t* connection, xcb_window_t window) {
  for (int depth = 0; depth < 16 && window != kNoWindow; ++depth) {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree) return kNoWindow;
    if (tree->parent == tree->root || tree->parent == kNoWindow) return window;
    window = tree->parent;
  }
  return kNoWindow;
}

std::vector<std::uint32_t> CardinalProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type) {
  const Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// A window manager that says it will tell a frame's size in advance.
bool ManagerAnswersFrameRequests(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t request) {
  const std::vector<std::uint32_t> check =
      CardinalProperty(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
  if (check.empty()) return false;
  // A manager that has gone leaves its check window's id behind.
  const Reply<xcb_get_window_attributes_reply_t> alive(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, check[0]), nullptr));
  if (!alive) return false;
  const std::vector<std::uint32_t> supported =
      CardinalProperty(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
  for (const std::uint32_t atom : supported) {
    if (atom == request) return true;
  }
  return false;
}

}  // namespace

bool Available() { return Connection() != nullptr; }

namespace {

// XWayland has no extension that says what it is. It names the input
// devices it makes of the compositor's seat "xwayland-pointer:N",
// "xwayland-keyboard:N" and so on; a seat without any has none.
bool HasXWaylandDevices(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
  if (input == nullptr || !input->present) return false;
  const Reply<xcb_input_xi_query_device_reply_t> devices(xcb_input_xi_query_device_reply(
      connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr));
  if (!devices) return false;
  for (auto each = xcb_input_xi_query_device_infos_iterator(devices.get()); each.rem > 0;
       xcb_input_xi_device_info_next(&each)) {
    const std::string name(xcb_input_xi_device_info_name(each.data),
                           static_cast<std::size_t>(xcb_input_xi_device_info_name_length(each.data)));
    if (name.rfind("xwayland-", 0) == 0) return true;
  }
  return false;
}

// It names the outputs it makes of the compositor's "XWAYLAND0",
// "XWAYLAND1" and so on, unless the compositor names them itself (wlroots).
bool HasXWaylandOutputs(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr == nullptr || !randr->present) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
      connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
  if (!resources) return false;
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    const Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp), nullptr));
    if (!info) continue;
    const std::string name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                           static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
    if (name.rfind("XWAYLAND", 0) == 0) return true;
  }
  return false;
}

}  // namespace

bool UnderXWayland() {
  xcb_connection_t* connection = Connection();
  return connection != nullptr && (HasXWaylandDevices(connection) || HasXWaylandOutputs(connection));
}

void LeaveOutOfSwitchers(const QWidget& window) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = NativeId(window);
  if (connection == nullptr || id == kNoWindow) return;
  const xcb_atom_t states[] = {Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                               Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2,
                      states);
  xcb_flush(connection);
}

bool StackDirectlyBelow(const QWidget& window, const QWidget& over) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t ours = NativeId(window);
  const xcb_window_t theirs = NativeId(over);
  if (connection == nullptr || ours == kNoWindow || theirs == kNoWindow) return false;
  const xcb_window_t lower = TopLevelOf(connection, ours);
  const xcb_window_t upper = TopLevelOf(connection, theirs);
  if (lower == kNoWindow || upper == kNoWindow || lower == upper) return false;

  // The root's children come bottom first.
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, Root(connection, lower)), nullptr));
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i + 1 < count; ++i) {
      if (children[i] == lower && children[i + 1] == upper) return false;
    }
  }
  const std::uint32_t values[] = {upper, XCB_STACK_MODE_BELOW};
  xcb_configure_window(connection, lower, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  xcb_flush(connection);
  return true;
}

void SetBackgroundPicture(const QWidget& window, const QImage& picture) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = NativeId(window);
  if (connection == nullptr || id == kNoWindow || picture.isNull()) return;
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
  if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) return;

  // Only the common layout is handled: 32 bits a pixel, blue first. Any
  // other server simply keeps the toolkit's own drawing.
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return;
  bool layoutKnown = false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == geometry->depth) {
      layoutKnown = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
  }
  if (!layoutKnown) return;

  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  const auto width = static_cast<std::uint16_t>(pixels.width());
  const auto height = static_cast<std::uint16_t>(pixels.height());
  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  xcb_create_pixmap(connection, geometry->depth, pixmap, id, width, height);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, pixmap, 0, nullptr);
  // In strips that fit into one request each.
  const auto stride = static_cast<std::size_t>(pixels.bytesPerLine());
  const std::size_t limit = static_cast<std::size_t>(xcb_get_maximum_request_length(connection)) * 4 - 64;
  const int rowsPerStrip = std::max(1, static_cast<int>(limit / stride));
  for (int top = 0; top < height; top += rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, height - top);
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, static_cast<std::uint16_t>(rows), 0,
                  static_cast<std::int16_t>(top), 0, geometry->depth, static_cast<std::uint32_t>(stride * rows),
                  pixels.constScanLine(top));
  }
  xcb_free_gc(connection, gc);
  const std::uint32_t background = pixmap;
  xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXMAP, &background);
  // The window holds on to it; it goes with the window.
  xcb_free_pixmap(connection, pixmap);
  xcb_flush(connection);
}

std::vector<QRect> Monitors() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return {};
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr == nullptr || !randr->present) return {};
  // Monitors came with RandR 1.5; the server's version is asked once.
  static const bool kServerHasMonitors = [connection] {
    const Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    return version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
  }();
  if (!kServerHasMonitors) return {};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const Reply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
  if (!reply) return {};
  std::vector<QRect> monitors;
  for (auto each = xcb_randr_get_monitors_monitors_iterator(reply.get()); each.rem > 0;
       xcb_randr_monitor_info_next(&each)) {
    const xcb_randr_monitor_info_t& monitor = *each.data;
    const QRect area(monitor.x, monitor.y, monitor.width, monitor.height);
    if (monitor.primary) {
      monitors.insert(monitors.begin(), area);
    } else {
      monitors.push_back(area);
    }
  }
  return monitors;
}

void MoveTo(const QWidget& window, QPoint corner) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = NativeId(window);
  if (connection == nullptr || id == kNoWindow) return;
  // Coordinates go over the wire as 32-bit values, read back as 16-bit ones.
  const std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(corner.x())),
                                  static_cast<std::uint32_t>(static_cast<std::int32_t>(corner.y()))};
  xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  xcb_flush(connection);
}

void ShowOnly(const QWidget& window, const QRect* part) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = NativeId(window);
  if (connection == nullptr || id == kNoWindow) return;
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
  if (shape == nullptr || !shape->present) return;
  if (part == nullptr) {
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
  } else {
    const xcb_rectangle_t rectangle{static_cast<std::int16_t>(part->x()), static_cast<std::int16_t>(part->y()),
                                    static_cast<std::uint16_t>(std::max(part->width(), 0)),
                                    static_cast<std::uint16_t>(std::max(part->height(), 0))};
    // No rectangle at all: nothing of the window shows.
    const bool empty = rectangle.width == 0 || rectangle.height == 0;
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, id, 0, 0,
                         empty ? 0 : 1, &rectangle);
  }
  xcb_flush(connection);
}

void TakeFocus(const QWidget& window) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = NativeId(window);
  if (connection == nullptr || id == kNoWindow) return;
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

unsigned FocusedWindow() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return kNoWindow;
  const Reply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return kNoWindow;
  return focus->focus == Root(connection, focus->focus) ? kNoWindow : focus->focus;
}

void GiveFocusBack(const QWidget& window, unsigned previous) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = NativeId(window);
  if (connection == nullptr || id == kNoWindow || previous == kNoWindow) return;
  const Reply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  if (!focus || focus->focus != id) return;
  // Only a window that is shown can take the focus.
  const Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, previous), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return;
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, previous, XCB_CURRENT_TIME);
  xcb_flush(connection);
}

bool RequestFrameExtents(const QWidget& window, int waitMs, QMargins& extents) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return false;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_window_t root = Root(connection, id);
  const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t answer = Atom(connection, "_NET_FRAME_EXTENTS");
  if (root == kNoWindow || request == kNoAtom || !ManagerAnswersFrameRequests(connection, root, request)) {
    return false;
  }

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const std::vector<std::uint32_t> values = CardinalProperty(connection, id, answer, XCB_ATOM_CARDINAL);
    if (values.size() == 4) {
      // left, right, top, bottom
      extents = QMargins(static_cast<int>(values[0]), static_cast<int>(values[2]), static_cast<int>(values[1]),
                         static_cast<int>(values[3]));
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace x11
