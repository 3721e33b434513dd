#include "WaylandWindows.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>
#include <cstdint>

namespace wayland_windows {

namespace {

struct Session {
  std::unique_ptr<wayland::Client> client;
  std::unique_ptr<QSocketNotifier> readable;
  QMetaObject::Connection beforeWaiting;
  Qt::MouseButtons held;
};

Session& TheSession() {
  static Session session;
  return session;
}

// Key symbols (X11/keysymdef.h) and the keys Qt names them by.
struct NamedKey {
  std::uint32_t symbol;
  int key;
};
constexpr NamedKey kNamedKeys[] = {
    {0xff08, Qt::Key_Backspace}, {0xff09, Qt::Key_Tab},      {0xfe20, Qt::Key_Backtab}, {0xff0d, Qt::Key_Return},
    {0xff8d, Qt::Key_Enter},     {0xff1b, Qt::Key_Escape},   {0xffff, Qt::Key_Delete},  {0xff63, Qt::Key_Insert},
    {0xff50, Qt::Key_Home},      {0xff57, Qt::Key_End},      {0xff55, Qt::Key_PageUp},  {0xff56, Qt::Key_PageDown},
    {0xff51, Qt::Key_Left},      {0xff52, Qt::Key_Up},       {0xff53, Qt::Key_Right},   {0xff54, Qt::Key_Down},
    {0xff96, Qt::Key_Left},      {0xff97, Qt::Key_Up},       {0xff98, Qt::Key_Right},   {0xff99, Qt::Key_Down},
    {0xff80, Qt::Key_Space},     {0xffe1, Qt::Key_Shift},    {0xffe2, Qt::Key_Shift},   {0xffe3, Qt::Key_Control},
    {0xffe4, Qt::Key_Control},   {0xffe9, Qt::Key_Alt},      {0xffea, Qt::Key_Alt},     {0xffeb, Qt::Key_Meta},
    {0xffec, Qt::Key_Meta},      {0xffe5, Qt::Key_CapsLock}, {0xff7f, Qt::Key_NumLock}, {0xff67, Qt::Key_Menu},
};

int QtKey(std::uint32_t symbol) {
  // F1 to F35 follow each other in both.
  if (symbol >= 0xffbe && symbol <= 0xffe0) return Qt::Key_F1 + static_cast<int>(symbol - 0xffbe);
  for (const NamedKey& named : kNamedKeys) {
    if (named.symbol == symbol) return named.key;
  }
  // Latin-1 keys are named by their upper-case character.
  if (symbol >= 0x20 && symbol <= 0xff) return QChar(static_cast<char16_t>(symbol)).toUpper().unicode();
  return Qt::Key_unknown;
}

QObject& Receiver(QWidget& window) {
  QWindow* handle = window.windowHandle();
  if (handle != nullptr) return *handle;
  return window;
}

}  // namespace

bool Active() { return TheSession().client != nullptr; }

wayland::Client& Client() { return *TheSession().client; }

void Start(std::unique_ptr<wayland::Client> client) {
  Session& session = TheSession();
  session.client = std::move(client);
  session.readable = std::make_unique<QSocketNotifier>(session.client->Fd(), QSocketNotifier::Read);
  QObject::connect(session.readable.get(), &QSocketNotifier::activated, [] { TheSession().client->ReadEvents(); });
  // What the windows asked for goes out, and what came in with other
  // replies is handled, before the loop waits.
  session.beforeWaiting =
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
        if (TheSession().client) TheSession().client->Flush();
      });
}

void Stop() {
  Session& session = TheSession();
  QObject::disconnect(session.beforeWaiting);
  session.readable.reset();
  session.client.reset();
}

wayland::Pixels PixelsOf(const QImage& picture) {
  wayland::Pixels pixels;
  pixels.data = picture.constBits();
  pixels.width = picture.width();
  pixels.height = picture.height();
  pixels.stride = static_cast<int>(picture.bytesPerLine());
  pixels.scale = static_cast<int>(picture.devicePixelRatio());
  return pixels;
}

namespace {

void DeliverKey(QWidget& window, const wayland::KeyEvent& key) {
  Qt::KeyboardModifiers modifiers;
  if (key.shift) modifiers |= Qt::ShiftModifier;
  if (key.control) modifiers |= Qt::ControlModifier;
  if (key.alt) modifiers |= Qt::AltModifier;
  if (key.super) modifiers |= Qt::MetaModifier;
  QKeyEvent event(key.pressed ? QEvent::KeyPress : QEvent::KeyRelease, QtKey(key.symbol), modifiers,
                  QString::fromStdString(key.text));
  // A box of ours that is open takes the keys: the compositor may hand it
  // the keyboard a moment after it is shown, and what was typed at it
  // meanwhile reaches the window beneath.
  QWidget* box = QApplication::activeModalWidget();
  QCoreApplication::sendEvent(&Receiver(box != nullptr && box->isVisible() ? *box : window), &event);
}

void DeliverPointer(QWidget& window, const wayland::PointerEvent& pointer, QPoint origin) {
  Session& session = TheSession();
  const QPointF at = QPointF(pointer.x, pointer.y) + origin;
  Qt::MouseButton button = Qt::NoButton;
  if (pointer.button == 1) button = Qt::LeftButton;
  if (pointer.button == 2) button = Qt::MiddleButton;
  if (pointer.button == 3) button = Qt::RightButton;
  QEvent::Type type = QEvent::MouseMove;
  switch (pointer.kind) {
    case wayland::PointerEvent::Press:
      type = QEvent::MouseButtonPress;
      session.held |= button;
      break;
    case wayland::PointerEvent::Release:
      type = QEvent::MouseButtonRelease;
      session.held &= ~Qt::MouseButtons(button);
      break;
    case wayland::PointerEvent::Leave: {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(&Receiver(window), &leave);
      return;
    }
    case wayland::PointerEvent::Enter:
    case wayland::PointerEvent::Motion:
      break;
  }
  QMouseEvent event(type, at, at, at, button, session.held, Qt::NoModifier);
  QCoreApplication::sendEvent(&Receiver(window), &event);
}

}  // namespace

void Connect(wayland::Surface& surface, QWidget& window, std::function<QPoint()> origin, std::function<void()> close) {
  const QPointer<QWidget> target(&window);
  surface.onKey = [target](const wayland::KeyEvent& key) {
    if (!target) return;
    QMetaObject::invokeMethod(
        target.data(),
        [target, key] {
          if (target) DeliverKey(*target, key);
        },
        Qt::QueuedConnection);
  };
  surface.onPointer = [target, origin](const wayland::PointerEvent& pointer) {
    if (!target) return;
    QMetaObject::invokeMethod(
        target.data(),
        [target, pointer, origin] {
          if (target) DeliverPointer(*target, pointer, origin());
        },
        Qt::QueuedConnection);
  };
  surface.onCloseRequested = [target, close] {
    if (!target) return;
    QMetaObject::invokeMethod(
        target.data(),
        [target, close] {
          if (target) close();
        },
        Qt::QueuedConnection);
  };
}

}  // namespace wayland_windows
