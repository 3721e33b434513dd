// What the operating system tells the program about itself: its own path,
// the arguments it was started with, and the local time. Implemented for
// Linux in posix/ and for Windows in win32/.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace process {

// The program's own full path as the system reports it; `fallback` when
// the system does not say.
std::string OwnExecutablePath(const char* fallback);

// The arguments after the program's own path, in UTF-8, as the system
// hands them over (`argc` and `argv` are main's; Windows has the whole
// command line as one string and splits it itself).
std::vector<std::string> Arguments(int argc, char** argv);

// The local time now, the time-zone settings read anew first.
std::tm LocalTimeNow();

}  // namespace process
