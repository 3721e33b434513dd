#include "backend/DisplayConnection.h"

#include <QApplication>
#include <cstdlib>
#include <vector>

struct DisplayConnection::Toolkit {
  int argc = 0;
  std::vector<char*> argv;
  std::unique_ptr<QApplication> application;
};

namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Prepares Qt's environment before it starts.
void ChoosePlatform() {
  if (EnvironmentSet("QT_QPA_PLATFORM")) return;
  if (EnvironmentSet("DISPLAY")) {
    // A Wayland client may not place its own window; under XWayland it may.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else if (EnvironmentSet("WAYLAND_DISPLAY")) {
    // No X server to be had: the mount is made all the same, the window
    // going where the compositor puts it.
    setenv("QT_QPA_PLATFORM", "wayland", 1);
  }
  // The screen's scale factor is left to Qt: on a 2x screen the window and
  // its boxes are as large to the eye as on a 1x screen, while positions and
  // sizes stay in the logical pixels the program reckons with. What is
  // saved is the composed picture, never the screen, so it is the same.
}

bool DisplayAvailable() {
  return EnvironmentSet("QT_QPA_PLATFORM") || EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

}  // namespace

std::unique_ptr<DisplayConnection> DisplayConnection::Open(int argc, char** argv) {
  ChoosePlatform();
  if (!DisplayAvailable()) return nullptr;
  auto toolkit = std::make_unique<Toolkit>();
  toolkit->argc = argc > 0 ? 1 : 0;
  toolkit->argv.assign(argv, argv + toolkit->argc);
  toolkit->argv.push_back(nullptr);
  toolkit->application = std::make_unique<QApplication>(toolkit->argc, toolkit->argv.data());
  // The application ends when its main form closes, not when Qt counts
  // its last window gone (a tool window never counts, and a box closing
  // while no other window is shown would otherwise end it).
  QApplication::setQuitOnLastWindowClosed(false);
  return std::unique_ptr<DisplayConnection>(new DisplayConnection(std::move(toolkit)));
}

DisplayConnection::DisplayConnection(std::unique_ptr<Toolkit> toolkit) : fToolkit(std::move(toolkit)) {}

DisplayConnection::~DisplayConnection() = default;

void DisplayConnection::Run() { QApplication::exec(); }

void DisplayConnection::Quit() { QCoreApplication::exit(0); }
