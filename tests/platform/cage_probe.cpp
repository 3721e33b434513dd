// A stand-in for the decoder, for the cage's tests: it takes what the cage
// hands it, and does what its one argument says, answering in words.
//
//   cage_probe <cage's arguments> <what>
//
//   descriptors  (before shutting itself in) the descriptors it has
//   echo         the first bytes of its file
//   sandbox      what the sandbox lets it do
//   spin         spends processor time, for ever
//   sleep        waits, for ever, spending none
//   allocate     says its size, waits for the go-ahead, then takes and
//                touches 300 MB
//   crash        ends by a fault
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "Cage.h"
#include "FileIO.h"
#include "Process.h"

namespace {

std::vector<std::uint8_t> Words(const std::string& text) { return {text.begin(), text.end()}; }

#ifndef _WIN32
std::string Descriptors() {
  std::string list;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return "unknown";
  const int own = dirfd(folder);
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    list += std::string(list.empty() ? "" : " ") + entry->d_name;
  }
  closedir(folder);
  return list;
}

std::string Outcome(bool allowed) { return allowed ? "allowed" : "refused"; }

std::string Sandbox(const TOpenedFile& file) {
  std::string said;
  std::uint8_t first = 0;
  said += "read " + Outcome(file.ReadInto(0, &first, 1) == 1);
  said += " open " + Outcome(open("/etc/hostname", O_RDONLY) >= 0);
  said += " socket " + Outcome(socket(AF_INET, SOCK_STREAM, 0) >= 0);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  said += " fork " + Outcome(child > 0);
  char* const argv[] = {const_cast<char*>("true"), nullptr};
  execv("/bin/true", argv);
  said += " exec refused";
  said += " stdout " + Outcome(write(1, "x", 1) == 1);
  said += " signal " + Outcome(kill(getppid(), 0) == 0);
  std::thread thread([] {});
  thread.join();
  said += " thread allowed";
  return said;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = process::Arguments(argc, argv);
  TCageInside cage(arguments, "probe");
  // The last argument, or the name at its end: a decoder's last argument
  // is its photo's path, so that a photo named "spin" makes this probe, put
  // where the program looks for its decoder, spin.
  std::string what = arguments.empty() ? "" : arguments.back();
  what = what.substr(what.find_last_of("/\\") + 1);
#ifndef _WIN32
  if (what == "descriptors") {
    cage.Answer(Words(Descriptors()));
    return 0;
  }
#endif
  cage.Enter();
  if (what == "echo") {
    std::vector<std::uint8_t> first(4);
    first.resize(cage.File().ReadInto(0, first.data(), first.size()));
    cage.Answer(first);
#ifndef _WIN32
  } else if (what == "sandbox") {
    cage.Answer(Words(Sandbox(cage.File())));
#endif
  } else if (what == "spin") {
    for (volatile std::uint64_t i = 0;; i = i + 1) {
    }
  } else if (what == "sleep") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  } else if (what == "allocate") {
    cage.Answer(Words("size"));
    if (!cage.WaitForGoAhead()) return 1;
    const std::size_t bytes = std::size_t{300} << 20;
    auto* memory = static_cast<char*>(std::malloc(bytes));
    if (memory != nullptr) std::memset(memory, 1, bytes);
    cage.Answer(Words(memory != nullptr ? "took" : "none"));
    std::free(memory);
  } else if (what == "crash") {
    std::abort();
  }
  return 0;
}
