// The toolkit's connection to the display, and its event loop. No toolkit
// types.
#pragma once

#include <memory>

class DisplayConnection {
 public:
  // Chooses how to reach the display (X11 where there is an X server, even
  // under Wayland; Wayland where there is none) and connects. Null when no
  // display is to be had. The toolkit sees only the program's name
  // (argv[0]): file names on the command line are ours, never options for
  // it.
  static std::unique_ptr<DisplayConnection> Open(int argc, char** argv);
  ~DisplayConnection();
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  // Dispatches events until Quit().
  void Run();
  void Quit();

 private:
  struct Toolkit;
  explicit DisplayConnection(std::unique_ptr<Toolkit> toolkit);
  std::unique_ptr<Toolkit> fToolkit;
};
