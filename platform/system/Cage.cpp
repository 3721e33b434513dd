#include "Cage.h"

#include <string>
#include <vector>

#include "Process.h"

// What both systems' cages share: reading the program's lines, and where
// the helper programs are.

std::string TCageInside::Listen() {
  // A line of draw sizes, far shorter than this.
  constexpr std::size_t kLongest = 64 * 1024;
  std::string line;
  char c = 0;
  while (line.size() < kLongest) {
    if (!ReadFromProgram(c)) return {};
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

bool TCageInside::WaitForGoAhead() {
  char go = 0;
  return ReadFromProgram(go);
}

std::string HelperProgramPath(const std::string& name) {
  const std::string self = process::OwnExecutablePath(nullptr);
  const std::size_t slash = self.find_last_of(kHelperPathDelimiters);
  if (slash == std::string::npos) return {};
  const std::string folder = self.substr(0, slash + 1);
  for (const std::string& candidate : HelperPlaces(folder, name)) {
    if (IsProgramFile(candidate)) return candidate;
  }
  return {};
}
