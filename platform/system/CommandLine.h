// The program's arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Remembers the arguments the process was started with, as the system
// hands them over: main's on Linux; on Windows the whole command line in
// UTF-16 (main's are in the ANSI code page, which cannot hold every name),
// split as below.
void TakeProcessCommandLine(int argc, char** argv);

// Remembers `argv` (UTF-8) as the arguments, whatever the process was given.
void SetCommandLine(int argc, char** argv);

// Replaces the arguments after the program's own path: each of several
// photos dropped together is mounted as if it had come alone.
void SetArguments(const std::vector<std::string>& arguments);

// Number of arguments after the program's own path. The count ends at the
// first empty argument, as on the desktops this program came from.
int ParamCount();

// Argument `index`, 1 to ParamCount(); 0 gives the program's own full path
// as the system reports it (not the possibly bare name it was started by).
// Out of range: empty.
std::string ParamStr(int index);

// A whole command line split into its arguments, program first, the way
// Windows programs of this kind split theirs: arguments are separated by
// runs of blanks and control characters (anything below "!"), a stretch in
// double quotes belongs to one argument and loses its quotes, and the list
// ends at the first empty argument ("").
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
