// The program's strings are UTF-8; Windows' own calls (the W ones) take
// UTF-16. Conversions happen here, at the boundary, and nowhere else.
// Internal to the Windows side.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// `path` as the file functions take it: made full and given the "\\?\"
// prefix, so that paths of any length work (longer than the old
// 260-character limit too) on every Windows, whatever its long-path
// setting. Device names (CON, \\.\...) stay as they are.
std::wstring FilePath(std::string_view path);

// `path` made full as Windows makes a path full (GetFullPathNameW) when
// `folder` is the working folder: "/" taken for "\", repeated separators
// as one, "." and ".." resolved (never above the root), a folder name's one
// trailing "." and the last name's trailing dots and blanks dropped. For
// "C:name", `folder` stands for that drive's working folder.
std::wstring FullPathIn(std::wstring_view path, std::wstring_view folder);

}  // namespace win32
