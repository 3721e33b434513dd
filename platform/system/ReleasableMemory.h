// Memory for a large buffer that a library fills from front to back (a
// decoder's rows), whose front, once read, is given back to the system
// while the library goes on filling the rest: the process then holds only
// the part in between. What was given back may be written again, which
// takes memory again, and reads as zeros or as it was. Implemented for
// Linux in posix/ and for Windows in win32/.
#pragma once

#include <cstddef>
#include <cstdint>

class TReleasableMemory {
 public:
  // Reserves `bytes` (more than zero), which take memory only as they are
  // written; Data() is null when the system has no room for them.
  explicit TReleasableMemory(std::size_t bytes);
  ~TReleasableMemory();
  TReleasableMemory(const TReleasableMemory&) = delete;
  TReleasableMemory& operator=(const TReleasableMemory&) = delete;

  std::uint8_t* Data() const { return fData; }
  std::size_t Size() const { return fSize; }

  // Gives back the whole pages among the first `bytes` that are not given
  // back yet.
  void ReleaseFront(std::size_t bytes);

 private:
  std::uint8_t* fData = nullptr;
  std::size_t fSize = 0;
  std::size_t fPage = 4096;
  std::size_t fReleased = 0;  // from the start, a whole number of pages
};
