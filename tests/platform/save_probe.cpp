// Saves a file of a mount's size with the program's own save, set up as the
// program sets it up at start, so that a test can hold the save (strace)
// and signal it midway:
//
//   save_probe <path>
//
// Prints its process id, then "taken" and the signals whose action someone
// had already chosen before the save's own handling was set up (a
// sanitizer's handlers; the save leaves those alone), then saves.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Exceptions.h"
#include "FileIO.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s path\n", argv[0]);
    return 2;
  }
  std::printf("%d\ntaken", static_cast<int>(getpid()));
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_DFL) std::printf(" %d", signal);
  }
  std::printf("\n");
  std::fflush(stdout);
  PrepareSaving();
  try {
    SaveFileReplacing(argv[1], std::vector<std::uint8_t>(100000, 0x5A));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
