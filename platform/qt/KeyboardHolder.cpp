#include "KeyboardHolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>
#include <memory>

#include "X11Window.h"

KeyboardHolder::KeyboardHolder(QWidget& window) : QWidget(nullptr), fWindow(window) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // Nothing of it is seen, even where the compositor ignores its shape.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setFixedSize(1, 1);
  setWindowTitle(window.windowTitle());
  setFocusPolicy(Qt::StrongFocus);
  winId();
  x11::LeaveOutOfSwitchers(*this);
}

bool KeyboardHolder::Needed() { return x11::Available() && x11::UnderXWayland(); }

void KeyboardHolder::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const QRect nothing;
  x11::ShowOnly(*this, &nothing);
  // Asked for the keyboard as a program asks for it for its new window:
  // the compositor grants it as it grants it to any.
  activateWindow();
}

QWidget& KeyboardHolder::Front() const {
  QWidget* box = QApplication::activeModalWidget();
  return box != nullptr && box->isVisible() ? *box : fWindow;
}

void KeyboardHolder::keyPressEvent(QKeyEvent* event) { PassOn(*event); }

void KeyboardHolder::keyReleaseEvent(QKeyEvent* event) { PassOn(*event); }

void KeyboardHolder::PassOn(const QKeyEvent& event) {
  const std::unique_ptr<QKeyEvent> copy(event.clone());
  QWidget& front = Front();
  // Through its window, so that its focused widget gets it.
  QObject* receiver = front.windowHandle() != nullptr ? static_cast<QObject*>(front.windowHandle()) : &front;
  QApplication::sendEvent(receiver, copy.get());
}

void KeyboardHolder::closeEvent(QCloseEvent* event) {
  // The compositor's close shortcut: the window in front closes (a box as
  // by Escape), this one stays as long as the window does.
  event->ignore();
  Front().close();
}
