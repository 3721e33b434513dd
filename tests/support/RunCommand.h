// Runs a shell command on the Linux machine the tests run on. Internal to
// the test support: tests call RunTool.
#pragma once

#include <string>

namespace testing_support {

// Runs `command` with /bin/sh; its standard output goes into `output`.
// Returns its exit status, or -1 when it could not be run at all (`output`
// then says why).
int RunCommand(const std::string& command, std::string& output);

}  // namespace testing_support
