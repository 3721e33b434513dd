#include "Process.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "CommandLine.h"
#include "Utf16.h"

namespace process {

std::string OwnExecutablePath(const char* fallback) {
  // The buffer grows until the whole path fits (paths may be long).
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fallback ? fallback : "";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return fallback ? fallback : "";
    path.resize(path.size() * 2);
  }
  // A long path comes back with the "\\?\" prefix; the program wants it plain.
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  return win32::Narrow(path);
}

std::vector<std::string> Arguments(int /*argc*/, char** /*argv*/) {
  // The C runtime splits its own way and in the ANSI code page, which
  // cannot hold every file name; the command line as the system has it is
  // split here, in UTF-16 turned UTF-8.
  std::vector<std::string> arguments = SplitCommandLine(win32::Narrow(GetCommandLineW()));
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

std::tm LocalTimeNow() {
  _tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

}  // namespace process
