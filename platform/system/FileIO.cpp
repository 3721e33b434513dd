// What reading files needs beyond the system's calls (posix/ and win32/
// hold those).
#include "FileIO.h"

#include <algorithm>
#include <cstdint>

std::vector<std::uint8_t> TOpenedFile::ReadAt(std::uint64_t offset, std::uint64_t count) const {
  std::vector<std::uint8_t> bytes;
  if (offset < fSize) {
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, fSize - offset)));
  }
  std::uint8_t buffer[65536];
  while (bytes.size() < count) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, count - bytes.size()));
    const std::size_t got = ReadInto(offset + bytes.size(), buffer, wanted);
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (got < wanted) break;
  }
  return bytes;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) { return TOpenedFile(path).ReadAt(0, UINT64_MAX); }
