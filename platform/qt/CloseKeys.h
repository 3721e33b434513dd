// Alt+F4 for a window no window manager manages. Internal to the platform
// layer.
//
// Many window managers keep Alt+F4 for themselves (a passive grab on the
// root window): the keys never reach an unmanaged window, and with none of
// the manager's own windows focused the manager does nothing with them. The
// X server still reports every key press to whoever asks (XInput 2.1 raw
// events come grabbed or not), so the window sees the keys there while it
// has the keyboard focus. Elsewhere (no window manager, or one that lets the
// keys through) the window's own key events see them, and close it first.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <set>

class CloseKeys : public QAbstractNativeEventFilter {
 public:
  // Closes `window` (QWidget::close) when Alt+F4 is pressed while it has the
  // keyboard focus, for as long as this lives.
  explicit CloseKeys(QWidget& window);
  ~CloseKeys() override;
  CloseKeys(const CloseKeys&) = delete;
  CloseKeys& operator=(const CloseKeys&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // True for Alt+F4 as a key event names it: F4 with Alt and no other key
  // that changes what a key means.
  static bool IsCloseKey(int key, Qt::KeyboardModifiers modifiers);

 private:
  QPointer<QWidget> fWindow;
  bool fWatching = false;
  std::uint8_t fExtension = 0;
  std::set<std::uint8_t> fCloseKeys;
  std::set<std::uint8_t> fAltKeys;
  std::set<std::uint8_t> fOtherModifierKeys;
  std::set<std::uint8_t> fDown;
};
