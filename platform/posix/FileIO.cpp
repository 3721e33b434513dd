#include "FileIO.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "Exceptions.h"

namespace {

// --- what a save needs to know of the process, learnt once

// The file-creation mask: a new mount gets 0666 less it, as any new file.
mode_t gCreationMask = 022;

// The mask as /proc shows it, or -1 where it does not (before Linux 4.7).
int MaskFromProc() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") == 0) return static_cast<int>(std::strtol(line.c_str() + 6, nullptr, 8));
  }
  return -1;
}

// The save's temporary file, beside the file it replaces, with six
// letters of its own in place of the Xs.
constexpr char kTemporaryName[] = ".orvessa-save-XXXXXX";

// --- a save cut short by a signal

// The temporary file of the save under way, for the signal handler: a fixed
// buffer and a lock-free flag are all a handler may touch. One save at a
// time: saves run on the UI thread.
char gPendingName[NAME_MAX + 1];
std::atomic<int> gPendingFolder{-1};
std::atomic<bool> gPending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is read in a signal handler");

// Every signal whose default action ends the process (with a core dump or
// without), but SIGKILL, which cannot be caught, and SIGXFSZ, which fails
// the write instead (below): whichever comes during a save removes its
// temporary file first.
const std::vector<int>& EndingSignals() {
  static const std::vector<int> signals = [] {
    std::vector<int> all = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
                            SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS};
#ifdef SIGSTKFLT
    all.push_back(SIGSTKFLT);
#endif
#ifdef SIGPOLL
    all.push_back(SIGPOLL);
#elif defined(SIGIO)
    all.push_back(SIGIO);
#endif
#ifdef SIGPWR
    all.push_back(SIGPWR);
#endif
#ifdef SIGEMT
    all.push_back(SIGEMT);
#endif
#ifdef SIGLOST
    all.push_back(SIGLOST);
#endif
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) all.push_back(signal);
    return all;
  }();
  return signals;
}

// Removes the save's temporary file, then ends the process the way the
// signal would have, so that whoever sent it sees it did.
extern "C" void RemovePendingSaveAndEnd(int signal) {
  if (gPending.load()) unlinkat(gPendingFolder.load(), gPendingName, 0);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  // Blocked while this handler runs; delivered, by default, when it returns.
  raise(signal);
}

// A write past the file-size limit then fails with EFBIG, and the save
// reports that it could not create the file, instead of the process being
// killed with its temporary file left behind. A handler that does nothing,
// not SIG_IGN: a program started from here (a browser) gets the default back.
extern "C" void IgnoreFileSizeSignal(int) {}

// Installs `handler` for `signal` unless something else already chose what
// it does: a signal ignored on purpose (nohup, a background job) stays
// ignored, and another handler stays in place.
void HandleUnlessChosen(int signal, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // One ending signal at a time.
  for (const int other : EndingSignals()) sigaddset(&action.sa_mask, other);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void HandleSaveSignals() {
  for (const int signal : EndingSignals()) HandleUnlessChosen(signal, RemovePendingSaveAndEnd);
  HandleUnlessChosen(SIGXFSZ, IgnoreFileSizeSignal);
}

// A new file with a hidden name of its own in `folder`, which it removes
// unless released; while it exists, an ending signal removes it too.
class TemporaryFile {
 public:
  explicit TemporaryFile(int folder) : fFolder(folder) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t seed = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ULL ^
                         static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
    for (int attempt = 0; attempt < 100 && fDescriptor < 0; ++attempt) {
      fName = kTemporaryName;
      for (char& c : fName) {
        if (c != 'X') continue;
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL + static_cast<std::uint64_t>(attempt);
        c = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
      }
      fDescriptor = openat(fFolder, fName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fDescriptor < 0 && errno != EEXIST) break;
    }
    if (fDescriptor < 0) {
      fName.clear();
      return;
    }
    std::memcpy(gPendingName, fName.c_str(), fName.size() + 1);
    gPendingFolder.store(fFolder);
    gPending.store(true);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fDescriptor >= 0) close(fDescriptor);
    if (!fName.empty()) unlinkat(fFolder, fName.c_str(), 0);
    gPending.store(false);
  }
  bool Valid() const { return fDescriptor >= 0; }
  int Descriptor() const { return fDescriptor; }
  const std::string& Name() const { return fName; }
  bool Close() {
    const int result = close(fDescriptor);
    fDescriptor = -1;
    return result == 0;
  }
  // Once renamed into place, it is no longer the signal handler's to remove.
  void Keep() {
    gPending.store(false);
    fName.clear();
  }

 private:
  int fFolder;
  std::string fName;
  int fDescriptor = -1;
};

// The folders photos were read from, opened when each photo was: a mount
// goes into the folder its photo came from, even when a name on the path
// to it has meanwhile been made to lead elsewhere. By the folder's part of
// the path, as the save is given it; one per folder, for the process's life.
std::map<std::string, int>& PhotoFolders() {
  static std::map<std::string, int> folders;
  return folders;
}

std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Opens `folder` (a path ending in "/", or empty for the working folder) to
// work in.
int OpenFolder(const std::string& folder) {
  const char* name = folder.empty() ? "." : folder.c_str();
  const int descriptor = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that may be searched but not listed can still take a file.
  return descriptor >= 0 ? descriptor : open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Remembers the folder `path`'s file (open as `file`) was read from, if
// what the path names in it now is that very file.
void RememberPhotoFolder(const std::string& path, int file) {
  const std::string folder = FolderPart(path);
  const int descriptor = OpenFolder(folder);
  if (descriptor < 0) return;
  struct stat opened {};
  struct stat named {};
  const std::string name = path.substr(folder.size());
  if (fstat(file, &opened) != 0 || fstatat(descriptor, name.c_str(), &named, 0) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    close(descriptor);
    return;
  }
  auto [at, added] = PhotoFolders().emplace(folder, descriptor);
  if (!added) {
    close(at->second);
    at->second = descriptor;
  }
}

bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether the file's permission bits let whoever runs the program write it:
// the owner's, the group's or everyone else's, as `ls -l` shows them. Root
// is no exception: a file with no write permission is read-only to it too.
bool WritableByItsMode(const struct stat& info) {
  if (info.st_uid == geteuid()) return (info.st_mode & S_IWUSR) != 0;
  if (InGroup(info.st_gid)) return (info.st_mode & S_IWGRP) != 0;
  return (info.st_mode & S_IWOTH) != 0;
}

// Flushes the folder's own entries, so that after a power cut the name
// leads to the new file rather than to the old one, or to none. A file
// system that cannot (some network ones) still has the file complete.
void SyncFolder(int folder) { (void)fsync(folder); }

}  // namespace

void PrepareSaving() {
  static std::once_flag once;
  std::call_once(once, [] {
    int mask = MaskFromProc();
    if (mask < 0) {
      // Learnt by setting it: safe only while no other thread creates files,
      // which is why this runs at start.
      mask = static_cast<int>(umask(022));
      umask(static_cast<mode_t>(mask));
    }
    gCreationMask = static_cast<mode_t>(mask) & 0777;
  });
  HandleSaveSignals();
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

TOpenedFile::TOpenedFile(const std::string& path) : fPath(path) {
  const auto notAPicture = [&] { return EFOpenError(FormatText(kNotAPictureFileText, {path})); };
  fDescriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fDescriptor < 0) {
    // A socket cannot be opened at all; it is still no picture.
    if (PathExists(path) && !FileExists(path)) throw notAPicture();
    throw EFOpenError(FormatText(kCannotOpenFileText, {path}));
  }
  struct stat info {};
  if (fstat(fDescriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fDescriptor);
    throw notAPicture();
  }
  fSize = static_cast<std::uint64_t>(info.st_size);
  // Reads from a regular file never wait anyway; the flag only mattered
  // for the open.
  fcntl(fDescriptor, F_SETFL, fcntl(fDescriptor, F_GETFL) & ~O_NONBLOCK);
  RememberPhotoFolder(path, fDescriptor);
}

TOpenedFile::TOpenedFile(std::intptr_t inherited, const std::string& path)
    : fPath(path), fDescriptor(static_cast<int>(inherited)) {
  struct stat info {};
  if (fstat(fDescriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    throw EFOpenError(FormatText(kCannotOpenFileText, {path}));
  }
  fSize = static_cast<std::uint64_t>(info.st_size);
}

std::intptr_t TOpenedFile::SystemHandle() const { return fDescriptor; }

TOpenedFile::~TOpenedFile() {
  // The stream owns the descriptor once there is one.
  if (fStream != nullptr) {
    std::fclose(fStream);
  } else {
    close(fDescriptor);
  }
}

std::size_t TOpenedFile::ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t count) const {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(fDescriptor, into + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFOpenError(FormatText(kCannotOpenFileText, {fPath}));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::FILE* TOpenedFile::Rewound() const {
  if (fStream == nullptr) {
    fStream = fdopen(fDescriptor, "rb");
    if (fStream == nullptr) throw EFOpenError(FormatText(kCannotOpenFileText, {fPath}));
  }
  std::rewind(fStream);
  return fStream;
}

bool SaveNameFits(const std::string& folder, const std::string& name) {
  // The save also makes a hidden temporary file beside the new one.
  const std::size_t longest = std::max(name.size(), sizeof kTemporaryName - 1);
  if (folder.size() + longest >= PATH_MAX) return false;
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit < 0 || name.size() <= static_cast<std::size_t>(limit);
}

void SaveFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  PrepareSaving();
  const auto fail = [&] { return EFCreateError(FormatText(kCannotCreateFileText, {path})); };
  const std::string folderPath = FolderPart(path);
  const std::string name = path.substr(folderPath.size());
  // As SaveNameFits judges it: a path the system could not name whole is
  // refused, even where working in its folder would reach it.
  if (name.empty() || name.size() > NAME_MAX ||
      folderPath.size() + std::max(name.size(), sizeof kTemporaryName - 1) >= PATH_MAX) {
    throw fail();
  }
  // The folder the photo was read from, where there was one; else the
  // folder as the path names it now.
  const auto remembered = PhotoFolders().find(folderPath);
  const int opened = remembered == PhotoFolders().end() ? OpenFolder(folderPath) : -1;
  const int folder = remembered == PhotoFolders().end() ? opened : remembered->second;
  if (folder < 0) throw fail();
  struct Closer {
    int descriptor;
    ~Closer() {
      if (descriptor >= 0) close(descriptor);
    }
  } closer{opened};
  // An earlier mount keeps what the user made of it: its mode, and its group
  // where the user may give it; one the user made read-only stays as it is.
  // A link or anything else in its place is simply replaced.
  struct stat earlier {};
  const bool replacing = fstatat(folder, name.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(earlier.st_mode);
  if (replacing && !WritableByItsMode(earlier)) throw fail();
  // A hidden name in the same folder, so the rename stays on one file system.
  TemporaryFile temporary(folder);
  if (!temporary.Valid()) throw fail();
  // The temporary file is private; give it the earlier mount's mode, or the
  // one a newly created file gets.
  if (replacing) {
    struct stat made {};
    if (fstat(temporary.Descriptor(), &made) == 0 && made.st_gid != earlier.st_gid) {
      (void)!fchown(temporary.Descriptor(), static_cast<uid_t>(-1), earlier.st_gid);
    }
  }
  const mode_t mode = replacing ? (earlier.st_mode & 0777) : (0666 & ~gCreationMask);
  if (fchmod(temporary.Descriptor(), mode) != 0) throw fail();
  if (!WriteAll(temporary.Descriptor(), bytes.data(), bytes.size())) throw fail();
  if (fsync(temporary.Descriptor()) != 0) throw fail();
  if (!temporary.Close()) throw fail();
  if (renameat(folder, temporary.Name().c_str(), folder, name.c_str()) != 0) throw fail();
  temporary.Keep();
  SyncFolder(folder);
}
