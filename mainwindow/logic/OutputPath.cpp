#include "OutputPath.h"

#include <algorithm>

namespace orvessa {

namespace {

bool SameName(const std::string& a, const std::string& b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string OutputPathFor(std::string_view sourcePath, std::string_view delimiters) {
  const std::string renamed = ChangeFileExt(sourcePath, ".jpg", delimiters);
  std::string result = ExtractFilePath(sourcePath, delimiters);
  result += kOutputPrefix;
  result += ExtractFileName(renamed, delimiters);
  return result;
}

std::string OutputPathAvoiding(std::string_view sourcePath, const std::vector<std::string>& taken,
                               std::string_view delimiters, bool ignoreCase) {
  const auto isTaken = [&](const std::string& path) {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return SameName(t, path, ignoreCase); });
  };
  std::string path = OutputPathFor(sourcePath, delimiters);
  if (!isTaken(path)) return path;
  std::string whole = ExtractFileName(sourcePath, delimiters);
  if (!whole.empty() && whole.back() == ' ') whole.pop_back();
  const std::string stem = ExtractFilePath(sourcePath, delimiters) + std::string(kOutputPrefix) + whole;
  path = stem + ".jpg";
  for (int n = 2; isTaken(path); ++n) path = stem + " (" + std::to_string(n) + ").jpg";
  return path;
}

}  // namespace orvessa
