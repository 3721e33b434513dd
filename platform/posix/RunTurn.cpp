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
// none (su, some remote logins), a folder of ours in the user's cache
// folder ($XDG_CACHE_HOME, or ~/.cache): somewhere only the user can make
// it, unlike the temporary folder, where another user could make its name
// first. Empty when neither can be trusted.
std::string TurnFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && PrivateFolder(runtime, true)) return runtime;

  std::string cache;
  const char* cacheHome = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cacheHome != nullptr && cacheHome[0] == '/') {
    cache = cacheHome;
  } else if (home != nullptr && home[0] == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    return {};
  }
  // The cache folder may be a link (to another disk, say), but it must be
  // the user's own, and closed to others.
  if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!PrivateFolder(cache, true)) return {};
  const std::string folder = cache + "/orvessa";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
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
