// Several photos dropped on the program's icon at once arrive as several
// arguments of one run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvessa {

// The runs the arguments make, each given as the arguments it sees: one run
// with all of them, joined into one path as ever (a path the desktop split
// at its blanks comes back whole); or, when that joined path names no file
// but every argument names one, a run for each photo, one after the other,
// since joining separate photos names nothing at all.
std::vector<std::vector<std::string>> RunsForArguments(const std::vector<std::string>& arguments,
                                                       const std::function<bool(const std::string&)>& isFile);

}  // namespace orvessa
