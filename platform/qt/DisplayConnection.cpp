#include "backend/DisplayConnection.h"

#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "WaylandWindows.h"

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

// The program's name as the desktop knows it (its desktop entry's).
std::string ProgramName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "orvessa";
  const std::string path = argv[0];
  return path.substr(path.find_last_of('/') + 1);
}

// Prepares Qt's environment before it starts, and returns the program's own
// Wayland client where the windows are to be its surfaces.
std::unique_ptr<wayland::Client> ChoosePlatform(const std::string& programName) {
  const char* asked = std::getenv("QT_QPA_PLATFORM");
  const bool waylandAsked = asked != nullptr && std::string(asked).rfind("wayland", 0) == 0;
  // A platform named by the user (or a test) is kept, unless it is Wayland.
  if (EnvironmentSet("QT_QPA_PLATFORM") && !waylandAsked) return nullptr;
  if (EnvironmentSet("WAYLAND_DISPLAY") || waylandAsked) {
    // A Wayland client cannot place its window, nor can it take the
    // keyboard for a window that bypasses the compositor under XWayland:
    // where the compositor lets a client place surfaces (layers), the
    // windows are the program's own surfaces, which Qt only draws.
    std::unique_ptr<wayland::Client> client = wayland::Client::Connect(programName);
    if (client && (client->PlacesWindows() || !EnvironmentSet("DISPLAY"))) {
      setenv("QT_QPA_PLATFORM", "wayland", 1);
      return client;
    }
  }
  if (EnvironmentSet("DISPLAY")) {
    // Elsewhere (GNOME, weston) the window goes through XWayland, where it
    // may be placed.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else if (EnvironmentSet("WAYLAND_DISPLAY")) {
    // No X server and no compositor the program's own client could use:
    // the mount is made all the same, the window going where the
    // compositor puts it.
    setenv("QT_QPA_PLATFORM", "wayland", 1);
  }
  // The screen's scale factor is left to Qt: on a 2x screen the window and
  // its boxes are as large to the eye as on a 1x screen, while positions and
  // sizes stay in the logical pixels the program reckons with. What is
  // saved is the composed picture, never the screen, so it is the same.
  return nullptr;
}

bool DisplayAvailable() {
  return EnvironmentSet("QT_QPA_PLATFORM") || EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

}  // namespace

std::unique_ptr<DisplayConnection> DisplayConnection::Open(int argc, char** argv) {
  std::unique_ptr<wayland::Client> ownWindows = ChoosePlatform(ProgramName(argc, argv));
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
  if (ownWindows) wayland_windows::Start(std::move(ownWindows));
  return std::unique_ptr<DisplayConnection>(new DisplayConnection(std::move(toolkit)));
}

DisplayConnection::DisplayConnection(std::unique_ptr<Toolkit> toolkit) : fToolkit(std::move(toolkit)) {}

DisplayConnection::~DisplayConnection() {
  // The windows are gone by now: the forms go first.
  wayland_windows::Stop();
}

void DisplayConnection::Run() { QApplication::exec(); }

void DisplayConnection::Quit() { QCoreApplication::exit(0); }
