// File system services: existence test, whole-file reads and a save that
// never leaves a half-written file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// What ends a folder's name in a path on this system: the slash on Linux;
// the backslash, the slash (which Windows takes for it everywhere) and the
// colon after a drive letter, on Windows.
#ifdef _WIN32
inline constexpr std::string_view kPathDelimiters = "\\/:";
#else
inline constexpr std::string_view kPathDelimiters = "/";
#endif

// Whether the system's file names ignore the case of letters (Windows'
// do; Linux's are bytes).
#ifdef _WIN32
inline constexpr bool kFileNamesIgnoreCase = true;
#else
inline constexpr bool kFileNamesIgnoreCase = false;
#endif

// Whether the system opens a file named with trailing dots or blanks
// ("photo.jpg.", "photo.jpg ") as the file without them, as Windows does.
#ifdef _WIN32
inline constexpr bool kNamesLoseTrailingDots = true;
#else
inline constexpr bool kNamesLoseTrailingDots = false;
#endif

// True when `path` names an existing file (after following links); a folder
// is not a file.
bool FileExists(const std::string& path);
// True when anything at all stands at `path` (after following links): a
// file, a folder, a FIFO, a device.
bool PathExists(const std::string& path);

// A picture file, opened once: everything read from it comes from the one
// regular file that was checked, whatever happens to its name afterwards.
// Opening never waits: a FIFO or a device put where a photo was would make
// a plain open block until someone writes to it.
class TOpenedFile {
 public:
  // Raises EFOpenError: kCannotOpenFileText when it cannot be opened,
  // kNotAPictureFileText when what stands there is not a regular file.
  explicit TOpenedFile(const std::string& path);
  // A file a program that started this one handed over, open for reading:
  // its descriptor (Linux) or handle (Windows). `path` names it in messages.
  TOpenedFile(std::intptr_t inherited, const std::string& path);
  ~TOpenedFile();
  TOpenedFile(const TOpenedFile&) = delete;
  TOpenedFile& operator=(const TOpenedFile&) = delete;

  // Bytes in the file when it was opened.
  std::uint64_t Size() const { return fSize; }
  // The path it was opened by, as given.
  const std::string& Path() const { return fPath; }
  // Up to `count` bytes from `offset`; fewer where the file ends. Raises
  // EFOpenError when the file cannot be read.
  std::vector<std::uint8_t> ReadAt(std::uint64_t offset, std::uint64_t count) const;
  // The same into `into`; returns how many bytes it got.
  std::size_t ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t count) const;
  // A stream over the file at its start, for readers that want stdio
  // (libjpeg). Each call rewinds the same stream; it lives as long as this.
  std::FILE* Rewound() const;

  // The descriptor (Linux) or handle (Windows) to hand to a helper program.
  std::intptr_t SystemHandle() const;

 private:
  std::string fPath;
  int fDescriptor = -1;
  std::uint64_t fSize = 0;
  mutable std::FILE* fStream = nullptr;
};

// The file's bytes. Raises EFOpenError when it cannot be opened or read, or
// is not a regular file.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// Replaces (or creates) `path` with `bytes`: they go to a temporary file in
// the same folder, which is flushed to the disk and then renamed over
// `path`, and the folder is flushed too. On any failure the temporary file
// is removed, whatever stood at `path` is left as it was, and EFCreateError
// names `path`. A symbolic link at `path` is replaced by the file, never
// written through.
//
// A file it replaces keeps its permission bits, and its group where the
// process may give it; one that its permission bits do not let the process
// write is not replaced (EFCreateError). A new file gets 0666 less the
// file-creation mask.
//
// A write past the file-size limit (RLIMIT_FSIZE) fails the save instead of
// killing the process; any other signal that ends the process (SIGTERM,
// SIGINT, SIGUSR1, SIGALRM, SIGSEGV...; SIGKILL aside) removes a save's
// temporary file first, then ends the process as it would have.
void SaveFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Whether SaveFileReplacing can make a file named `name` in `folder` (a
// path ending in a delimiter, or empty for the working folder) as far as
// lengths go: the folder's file system takes names up to a length of its
// own (on Linux pathconf's NAME_MAX, usually 255 bytes), and the system
// whole paths up to another (PATH_MAX). True when the system cannot tell:
// the save then finds out for itself.
bool SaveNameFits(const std::string& folder, const std::string& name);

// Learns the file-creation mask and installs the signal handling above, for
// signals whose action is still the default. The application calls it at
// start, before any other thread exists; SaveFileReplacing calls it too, so
// a signal reset to its default since then is handled again.
void PrepareSaving();
