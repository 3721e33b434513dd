// Readable names for the cases of table tests: CTest and the test output
// show them instead of a dump of the case's bytes.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// `text` as a test name: letters and digits stay, every run of anything
// else becomes one "_", and each run of characters beyond ASCII (a
// Japanese file name, say) becomes "Utf8". No "_" at either end.
inline std::string CaseName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool ascii = c < 0x80;
    const bool keep = ascii && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    if (keep) {
      if (gap && !name.empty()) name += '_';
      gap = false;
      name += static_cast<char>(c);
    } else if (!ascii) {
      if (!name.empty()) name += '_';
      name += "Utf8";
      while (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80) ++i;
      gap = false;
      if (i + 1 < text.size()) gap = true;
    } else {
      gap = true;
    }
  }
  return name.empty() ? "empty" : name;
}

// The file name of a test picture without its folder, as a test name.
inline std::string FileCaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return CaseName(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace testing_support
