#include "RunTurn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kTurnFile = "orvessa.lock";

// A folder only this user may change: a lock kept anywhere else could be
// taken, swapped or held forever by someone else.
bool PrivateFolder(const std::string& path, bool followLinks) {
  struct stat info {};
  const int status = followLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
  return status == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Where the turn is kept: the user's runtime folder, which the session
// makes private to the user and empties at logout. Where the session names
// none (su, some remote logins), a private folder of ours in the temporary
// folder stands in, as the runtime folder's rules ask. Empty when neither
// can be trusted.
std::string TurnFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && PrivateFolder(runtime, true)) return runtime;

  const char* temporary = std::getenv("TMPDIR");
  std::string folder = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
  folder += "/orvessa-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Made by someone else (or a link to somewhere else): not ours to use.
  return PrivateFolder(folder, false) ? folder : std::string();
}

}  // namespace

namespace process {

void WaitForTurn() {
  static bool asked = false;
  if (asked) return;
  asked = true;

  const std::string folder = TurnFolder();
  if (folder.empty()) return;
  // Not handed on to the programs this one starts (a browser): the turn
  // ends with this process, not with them.
  const int file = open((folder + "/" + kTurnFile).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (file < 0) return;
  struct stat info {};
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(file);
    return;
  }
  // The lock belongs to the open file, which stays open (and so held) for
  // the process's life; the system drops it when the process ends.
  while (flock(file, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(file);
      return;
    }
  }
}

}  // namespace process
