// Runs of one user taking turns, with real processes: a run that waits,
// the end of the run before it (however it ends) letting it go on, where
// the turn is kept, and where it is not kept because it could not be kept
// safely.
#include "RunTurn.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using testing_support::ScratchFolder;

// Where each run finds its turn: XDG_RUNTIME_DIR (unset when null) and
// XDG_CACHE_HOME, as the child sets them before it asks. TMPDIR is the
// same folder as the cache: nothing may go there.
struct Places {
  const char* runtime;
  std::string cache;
};

// A run in a process of its own: it asks for its turn, says when it has it,
// and then holds it until it is told to end or is killed.
class ProgramRun {
 public:
  explicit ProgramRun(const Places& places, const std::function<void()>& afterTurn = {}) {
    int took[2];
    int told[2];
    if (pipe(took) != 0 || pipe(told) != 0) ADD_FAILURE() << "pipe failed";
    fPid = fork();
    if (fPid == 0) {
      close(took[0]);
      close(told[1]);
      if (places.runtime != nullptr) {
        setenv("XDG_RUNTIME_DIR", places.runtime, 1);
      } else {
        unsetenv("XDG_RUNTIME_DIR");
      }
      setenv("XDG_CACHE_HOME", places.cache.c_str(), 1);
      setenv("TMPDIR", places.cache.c_str(), 1);
      process::WaitForTurn();
      if (write(took[1], "t", 1) != 1) _exit(2);
      if (afterTurn) afterTurn();
      char command = 0;
      if (read(told[0], &command, 1) != 1) _exit(3);
      _exit(0);
    }
    close(took[1]);
    close(told[0]);
    fTook = took[0];
    fTell = told[1];
  }

  ~ProgramRun() {
    if (fPid > 0 && !fReaped) {
      kill(fPid, SIGKILL);
      waitpid(fPid, nullptr, 0);
    }
    close(fTook);
    close(fTell);
  }

  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Whether it has had its turn within `ms` milliseconds.
  bool TookTurnWithin(int ms) {
    if (fTookTurn) return true;
    pollfd waiting{fTook, POLLIN, 0};
    char byte = 0;
    fTookTurn = poll(&waiting, 1, ms) == 1 && read(fTook, &byte, 1) == 1;
    return fTookTurn;
  }

  // Ends it as a run ends, or as `signal` ends it.
  void End(int signal = 0) {
    if (signal == 0) {
      if (write(fTell, "x", 1) != 1) ADD_FAILURE() << "the run cannot be told to end";
    } else {
      kill(fPid, signal);
    }
    int status = 0;
    waitpid(fPid, &status, 0);
    fReaped = true;
  }

 private:
  pid_t fPid = -1;
  int fTook = -1;
  int fTell = -1;
  bool fTookTurn = false;
  bool fReaped = false;
};

// How long a run that must wait is watched for not going on, and how long
// one that may go on is given.
constexpr int kWaitsAtLeastMs = 400;
constexpr int kGoesOnWithinMs = 10000;

std::string FolderInCache(const ScratchFolder& scratch) { return scratch / "orvessa"; }

// Where runs once took turns without a runtime folder.
std::string FolderInTemporary(const ScratchFolder& scratch) {
  return scratch / ("orvessa-" + std::to_string(geteuid()));
}

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0777) == 0700 &&
         info.st_uid == geteuid();
}

// --- the run before ends, however it ends

struct EndingCase {
  std::string name;
  int signal;  // 0: it ends as runs end
};

class TurnAfterEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TurnAfterEndingTest, TheNextRunWaitsUntilTheRunBeforeItHasEnded) {
  ScratchFolder scratch;
  const std::string runtime = scratch / "runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const Places places{runtime.c_str(), scratch.Path()};

  ProgramRun first(places);
  ASSERT_TRUE(first.TookTurnWithin(kGoesOnWithinMs));
  ProgramRun second(places);
  EXPECT_FALSE(second.TookTurnWithin(kWaitsAtLeastMs)) << "the second run went on beside the first";
  first.End(GetParam().signal);
  EXPECT_TRUE(second.TookTurnWithin(kGoesOnWithinMs)) << "the second run did not go on after the first had ended";

  // The turn was kept in the runtime folder; nothing went elsewhere.
  struct stat info {};
  EXPECT_EQ(lstat((runtime + "/orvessa.lock").c_str(), &info), 0);
  EXPECT_NE(access(FolderInCache(scratch).c_str(), F_OK), 0);
  EXPECT_NE(access(FolderInTemporary(scratch).c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, TurnAfterEndingTest,
                         ::testing::Values(EndingCase{"ends", 0}, EndingCase{"killed", SIGKILL},
                                           EndingCase{"terminated", SIGTERM}),
                         [](const auto& test) { return test.param.name; });

// --- where the turn is kept without a usable runtime folder

struct RuntimeCase {
  std::string name;
  // Makes the runtime folder in `scratch` and returns XDG_RUNTIME_DIR's
  // value (null: unset).
  std::function<const char*(const ScratchFolder& scratch, std::string& value)> make;
};

class RuntimeFolderTest : public ::testing::TestWithParam<RuntimeCase> {};

// The session's runtime folder is private to the user; where there is none
// to trust, the runs take turns in a private folder of their own in the
// user's cache folder, never in the temporary folder.
TEST_P(RuntimeFolderTest, WithoutOneToTrustRunsTakeTurnsInAPrivateCacheFolder) {
  ScratchFolder scratch;
  std::string value;
  const char* runtime = GetParam().make(scratch, value);
  const Places places{runtime, scratch.Path()};

  ProgramRun first(places);
  ASSERT_TRUE(first.TookTurnWithin(kGoesOnWithinMs));
  ProgramRun second(places);
  EXPECT_FALSE(second.TookTurnWithin(kWaitsAtLeastMs)) << "the second run went on beside the first";
  first.End();
  EXPECT_TRUE(second.TookTurnWithin(kGoesOnWithinMs));

  EXPECT_TRUE(IsPrivateFolder(FolderInCache(scratch)));
  struct stat info {};
  EXPECT_EQ(lstat((FolderInCache(scratch) + "/orvessa.lock").c_str(), &info), 0);
  EXPECT_NE(access(FolderInTemporary(scratch).c_str(), F_OK), 0);
  if (!value.empty()) {
    EXPECT_NE(access((value + "/orvessa.lock").c_str(), F_OK), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RuntimeFolderTest,
    ::testing::Values(RuntimeCase{"unset", [](const ScratchFolder&, std::string&) -> const char* { return nullptr; }},
                      RuntimeCase{"empty", [](const ScratchFolder&, std::string&) -> const char* { return ""; }},
                      RuntimeCase{"relative",
                                  [](const ScratchFolder&, std::string&) -> const char* { return "runtime"; }},
                      RuntimeCase{"missing",
                                  [](const ScratchFolder& scratch, std::string& value) -> const char* {
                                    value = scratch / "gone";
                                    return value.c_str();
                                  }},
                      RuntimeCase{"writable_by_others",
                                  [](const ScratchFolder& scratch, std::string& value) -> const char* {
                                    value = scratch / "shared";
                                    mkdir(value.c_str(), 0700);
                                    chmod(value.c_str(), 0777);
                                    return value.c_str();
                                  }},
                      RuntimeCase{"a_file",
                                  [](const ScratchFolder& scratch, std::string& value) -> const char* {
                                    value = scratch / "file";
                                    testing_support::WriteFile(value, {'x'});
                                    return value.c_str();
                                  }}),
    [](const auto& test) { return test.param.name; });

// Another user may make anything of the temporary folder's names first (a
// folder, a link, a FIFO): turns are kept in the cache folder all the same.
TEST(RunTurn, WhatOthersPutInTheTemporaryFolderDoesNotStopTheTurns) {
  ScratchFolder scratch;
  ASSERT_EQ(mkfifo(FolderInTemporary(scratch).c_str(), 0666), 0);
  const Places places{nullptr, scratch.Path()};
  ProgramRun first(places);
  ASSERT_TRUE(first.TookTurnWithin(kGoesOnWithinMs));
  ProgramRun second(places);
  EXPECT_FALSE(second.TookTurnWithin(kWaitsAtLeastMs)) << "the second run went on beside the first";
  first.End();
  EXPECT_TRUE(second.TookTurnWithin(kGoesOnWithinMs));
}

// --- where no turn can be kept safely, runs go on at once

struct UnsafeCase {
  std::string name;
  bool needsRoot;
  // Spoils the places in `scratch`; returns a file that must stay as it is.
  std::function<std::string(const ScratchFolder& scratch)> spoil;
};

class UnsafePlaceTest : public ::testing::TestWithParam<UnsafeCase> {};

TEST_P(UnsafePlaceTest, RunsGoOnAtOnceAndTouchNothing) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  ScratchFolder scratch;
  const std::string untouched = GetParam().spoil(scratch);
  const std::vector<std::uint8_t> before = testing_support::ReadFile(untouched);
  const Places places{nullptr, scratch.Path()};

  ProgramRun first(places);
  ASSERT_TRUE(first.TookTurnWithin(kGoesOnWithinMs));
  ProgramRun second(places);
  EXPECT_TRUE(second.TookTurnWithin(kGoesOnWithinMs)) << "a run waited on a turn that could not be trusted";
  EXPECT_EQ(testing_support::ReadFile(untouched), before);
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnsafePlaceTest,
    ::testing::Values(
        // The cache folder's own folder taken by a link to another folder.
        UnsafeCase{"folder_is_a_link", false,
                   [](const ScratchFolder& scratch) {
                     mkdir((scratch / "elsewhere").c_str(), 0700);
                     testing_support::WriteFile(scratch / "elsewhere/orvessa.lock", {'k'});
                     if (symlink((scratch / "elsewhere").c_str(), FolderInCache(scratch).c_str()) != 0) {
                       ADD_FAILURE() << "symlink";
                     }
                     return scratch / "elsewhere/orvessa.lock";
                   }},
        UnsafeCase{"folder_writable_by_others", false,
                   [](const ScratchFolder& scratch) {
                     mkdir(FolderInCache(scratch).c_str(), 0700);
                     chmod(FolderInCache(scratch).c_str(), 0777);
                     testing_support::WriteFile(FolderInCache(scratch) + "/orvessa.lock", {'k'});
                     return FolderInCache(scratch) + "/orvessa.lock";
                   }},
        UnsafeCase{"folder_of_another_user", true,
                   [](const ScratchFolder& scratch) {
                     mkdir(FolderInCache(scratch).c_str(), 0700);
                     testing_support::WriteFile(FolderInCache(scratch) + "/orvessa.lock", {'k'});
                     if (chown(FolderInCache(scratch).c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
                     return FolderInCache(scratch) + "/orvessa.lock";
                   }},
        // In a private folder, the lock's name taken by a link.
        UnsafeCase{"lock_is_a_link", false,
                   [](const ScratchFolder& scratch) {
                     mkdir(FolderInCache(scratch).c_str(), 0700);
                     testing_support::WriteFile(scratch / "target", {'k'});
                     const std::string lock = FolderInCache(scratch) + "/orvessa.lock";
                     if (symlink((scratch / "target").c_str(), lock.c_str()) != 0) ADD_FAILURE() << "symlink";
                     return scratch / "target";
                   }}),
    [](const auto& test) { return test.param.name; });

// --- a program the run starts (a browser) does not keep its turn

TEST(RunTurn, AProgramARunStartsDoesNotHoldItsTurnAfterIt) {
  ScratchFolder scratch;
  const std::string runtime = scratch / "runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const Places places{runtime.c_str(), scratch.Path()};

  int started[2];
  ASSERT_EQ(pipe(started), 0);
  ProgramRun first(places, [&started] {
    // Started as the desktop starts a browser: it outlives the run.
    const pid_t browser = fork();
    if (browser == 0) {
      execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (write(started[1], &browser, sizeof browser) != sizeof browser) _exit(4);
  });
  ASSERT_TRUE(first.TookTurnWithin(kGoesOnWithinMs));
  pid_t browser = -1;
  pollfd waiting{started[0], POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, kGoesOnWithinMs), 1);
  ASSERT_EQ(read(started[0], &browser, sizeof browser), static_cast<ssize_t>(sizeof browser));
  close(started[0]);
  close(started[1]);

  ProgramRun second(places);
  EXPECT_FALSE(second.TookTurnWithin(kWaitsAtLeastMs));
  first.End();
  EXPECT_TRUE(second.TookTurnWithin(kGoesOnWithinMs)) << "the program the first run started kept the turn";
  // The browser is not the run's child any more (the run has ended): it is
  // killed, and init reaps it.
  kill(browser, SIGKILL);
}

}  // namespace
