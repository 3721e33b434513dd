// The program's own entry point, built with a stand-in window: whatever
// ends a start, the process exits with 0, and a failure that escapes is
// shown in the exception box.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct ProbeRun {
  std::string output;
  int exitCode = -1;
};

// Runs the probe with `mode` as its arguments, for at most `seconds`. When
// `turnHeld`, another run holds the turn all the while.
ProbeRun RunProbe(const std::string& mode, bool turnHeld = false, int seconds = 20) {
  // A runtime folder of its own: the probe takes its turn there, and never
  // waits for a run of the program elsewhere on the machine.
  const std::string holder = turnHeld ? "(flock \"$runtime/orvessa.lock\" sleep 60 & echo $! >\"$runtime/holder\") && "
                                        "while [ ! -s \"$runtime/holder\" ]; do sleep 0.05; done && sleep 0.3 && "
                                      : "";
  const std::string release = turnHeld ? "pkill -P $(cat \"$runtime/holder\") 2>/dev/null; "
                                         "kill $(cat \"$runtime/holder\") 2>/dev/null; "
                                       : "";
  const std::string command = std::string("runtime=$(mktemp -d) && ") + holder +
                              "XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen timeout " + std::to_string(seconds) +
                              " " + ORVESSA_SHELL_PROBE + " " + mode + " 2>/dev/null; status=$?; " + release +
                              "rm -rf \"$runtime\"; exit $status";
  ProbeRun run;
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), got);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct ShellCase {
  std::string mode;
  std::string output;  // boxes shown: caption|icon|text (icon 1 is the error icon)
};

class ShellTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellTest, EndsWithZero) {
  const ProbeRun run = RunProbe(GetParam().mode);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellTest,
                         ::testing::Values(
                             // Not an Exception: shown with an empty text.
                             ShellCase{"throw-int", "box|Orvessa|1|\n"},
                             ShellCase{"throw-exception", "box|Orvessa|1|broken.\n"},
                             // The user's close box ends the loop and the program.
                             ShellCase{"user-closes", ""},
                             // A failure inside a handler stops at the handler; the program goes on.
                             ShellCase{"handler-throws", "box|Orvessa|1|\n"}, ShellCase{"terminate-in-create", ""},
                             // Shown by the loop, then ended by its first tick.
                             ShellCase{"close-while-created", "tick visible=1\n"}),
                         [](const ::testing::TestParamInfo<ShellCase>& parameter) {
                           std::string name = parameter.param.mode;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// Photos dropped together arrive as separate arguments: each is mounted in
// a run of its own, one after the other; a path split at its blanks still
// makes one run.
TEST(Shell, PhotosDroppedTogetherRunOneAfterTheOther) {
  char pattern[] = "/tmp/orvessa-shell-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  for (const char* name : {"a.jpg", "b c.jpg"}) std::fclose(std::fopen((folder + "/" + name).c_str(), "w"));
  const std::string a = folder + "/a.jpg";
  const std::string b = folder + "/b c.jpg";

  ProbeRun run = RunProbe("'" + a + "' '" + b + "'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "run|" + a + "\nrun|" + b + "\n");

  run = RunProbe("'" + folder + "/b' 'c.jpg'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "run|" + folder + "/b|c.jpg\n");

  std::remove(a.c_str());
  std::remove(b.c_str());
  rmdir(folder.c_str());
}

// Only a run with a photo takes its turn: one without explains itself at
// once, whatever run holds the turn, and holds up none after it.
TEST(Shell, ARunWithoutAPhotoDoesNotWaitForItsTurn) {
  const ProbeRun alone = RunProbe("", true);
  EXPECT_EQ(alone.exitCode, 0);
  EXPECT_EQ(alone.output, "no photo\n");
  // With an argument it waits, and is ended while waiting.
  const ProbeRun waiting = RunProbe("close-while-created", true, 2);
  EXPECT_EQ(waiting.exitCode, 124) << "did not wait for its turn";
  EXPECT_EQ(waiting.output, "");
}

}  // namespace
