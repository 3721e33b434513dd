#include "ReleasableMemory.h"

#include <sys/mman.h>
#include <unistd.h>

TReleasableMemory::TReleasableMemory(std::size_t bytes) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) fPage = static_cast<std::size_t>(page);
  // Private anonymous pages: nothing is taken until a page is written.
  void* data = bytes == 0
                   ? MAP_FAILED
                   : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (data == MAP_FAILED) return;
  fData = static_cast<std::uint8_t*>(data);
  fSize = bytes;
}

TReleasableMemory::~TReleasableMemory() {
  if (fData != nullptr) munmap(fData, fSize);
}

void TReleasableMemory::ReleaseFront(std::size_t bytes) {
  if (fData == nullptr) return;
  const std::size_t end = (bytes < fSize ? bytes : fSize) / fPage * fPage;
  if (end <= fReleased) return;
  // The pages are freed at once; touched again, they come back as zeros.
  madvise(fData + fReleased, end - fReleased, MADV_DONTNEED);
  fReleased = end;
}
