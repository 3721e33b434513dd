#include "Utf16.h"

#include <windows.h>

#include <vector>

namespace win32 {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// GetFullPathNameW's answer for `path`, or empty when it has none.
std::wstring AskFullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  return full;
}

std::wstring CurrentFolder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring folder(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, folder.data());
  if (length == 0 || length >= needed) return {};
  folder.resize(length);
  return folder;
}

// The root of a full path: "C:\" or "\\server\share\".
std::wstring RootOf(std::wstring_view full) {
  if (full.size() >= 2 && IsDriveLetter(full[0]) && full[1] == L':') return std::wstring(full.substr(0, 2)) + L'\\';
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
    std::size_t at = 2;
    for (int part = 0; part < 2 && at <= full.size(); ++part) {
      while (at < full.size() && !IsSeparator(full[at])) ++at;
      if (part == 0) ++at;
    }
    std::wstring root(full.substr(0, at < full.size() ? at : full.size()));
    for (wchar_t& c : root) c = IsSeparator(c) ? L'\\' : c;
    return root + L'\\';
  }
  return {};
}

}  // namespace

std::wstring FullPathIn(std::wstring_view path, std::wstring_view folder) {
  // Where the path starts from, and what of it is left to walk.
  std::wstring root;
  std::wstring start;  // the part of `folder` a relative path continues
  std::wstring_view rest = path;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    root = RootOf(path);
    std::size_t skipped = 2;
    for (int part = 0; part < 2 && skipped < path.size(); ++part) {
      while (skipped < path.size() && !IsSeparator(path[skipped])) ++skipped;
      if (skipped < path.size()) ++skipped;
    }
    rest = path.substr(skipped);
  } else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
    root = std::wstring(path.substr(0, 2)) + L'\\';
    rest = path.substr(2);
    // "C:photo.jpg": from the folder, where it is on that drive.
    if ((rest.empty() || !IsSeparator(rest[0])) && RootOf(folder) == root) start = folder.substr(root.size());
  } else if (!path.empty() && IsSeparator(path[0])) {
    root = RootOf(folder);
  } else {
    root = RootOf(folder);
    start = folder.substr(root.size() <= folder.size() ? root.size() : folder.size());
  }

  // Its names, with "." and ".." resolved (never above the root) and a
  // name's one trailing "." dropped, as Windows makes a path full.
  std::vector<std::wstring> names;
  const auto walk = [&names](std::wstring_view part) {
    std::size_t at = 0;
    while (at <= part.size()) {
      std::size_t end = at;
      while (end < part.size() && !IsSeparator(part[end])) ++end;
      std::wstring name(part.substr(at, end - at));
      if (name == L"..") {
        if (!names.empty()) names.pop_back();
      } else if (!name.empty() && name != L".") {
        if (name.size() >= 2 && name.back() == L'.' && name[name.size() - 2] != L'.') name.pop_back();
        names.push_back(name);
      }
      at = end + 1;
    }
  };
  walk(start);
  walk(rest);
  // A path that does not end in a separator loses the dots and blanks its
  // last name ends in.
  const bool endsInSeparator = !path.empty() && IsSeparator(path.back());
  if (!endsInSeparator && !names.empty()) {
    std::wstring& last = names.back();
    const std::size_t kept = last.find_last_not_of(L". ");
    if (kept == std::wstring::npos) {
      names.pop_back();
    } else {
      last.resize(kept + 1);
    }
  }

  std::wstring full = root;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) full += L'\\';
    full += names[i];
  }
  if (endsInSeparator && !names.empty()) full += L'\\';
  return full;
}

std::wstring FilePath(std::string_view path) {
  const std::wstring wide = Widen(path);
  // Already in the long form, or a device (\\.\...).
  if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  std::wstring full;
  if (wide.size() < MAX_PATH) {
    // Within the length GetFullPathNameW takes as it is: it makes the path
    // full as every Windows program does ("/" for "\", "." and "..", the
    // working folder, device names).
    full = AskFullPath(wide);
    if (full.empty()) return wide;
    if (full.rfind(L"\\\\.\\", 0) == 0) return full;  // a device name such as CON
  } else {
    // Longer, GetFullPathNameW takes a path only in the long form, which
    // it takes literally: the path is made full here as Windows makes it,
    // from the working folder (or the drive's, for "C:name").
    std::wstring folder = CurrentFolder();
    if (wide.size() >= 2 && IsDriveLetter(wide[0]) && wide[1] == L':' && (wide.size() < 3 || !IsSeparator(wide[2]))) {
      const std::wstring driveFolder = AskFullPath(wide.substr(0, 2));
      if (!driveFolder.empty()) folder = driveFolder;
    }
    full = FullPathIn(wide, folder);
    if (full.empty()) return wide;
  }
  std::wstring longForm = full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
  if (wide.size() >= MAX_PATH) {
    // As documented for paths of any length: in the long form.
    const std::wstring asked = AskFullPath(longForm);
    if (!asked.empty()) longForm = asked;
  }
  return longForm;
}

}  // namespace win32
