#include "ReleasableMemory.h"

#include <windows.h>

TReleasableMemory::TReleasableMemory(std::size_t bytes) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  if (system.dwPageSize > 0) fPage = system.dwPageSize;
  // Committed pages take physical memory only once they are written.
  void* data = bytes == 0 ? nullptr : VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (data == nullptr) return;
  fData = static_cast<std::uint8_t*>(data);
  fSize = bytes;
}

TReleasableMemory::~TReleasableMemory() {
  if (fData != nullptr) VirtualFree(fData, 0, MEM_RELEASE);
}

void TReleasableMemory::ReleaseFront(std::size_t bytes) {
  if (fData == nullptr) return;
  const std::size_t end = (bytes < fSize ? bytes : fSize) / fPage * fPage;
  if (end <= fReleased) return;
  // The contents are of no more interest, the pages stay usable; unlocking
  // pages that are not locked takes them out of the working set.
  VirtualAlloc(fData + fReleased, end - fReleased, MEM_RESET, PAGE_READWRITE);
  VirtualUnlock(fData + fReleased, end - fReleased);
  fReleased = end;
}
