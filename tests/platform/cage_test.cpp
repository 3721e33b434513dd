// The cage the decoder runs in, with a stand-in helper (cage_probe) that
// does what it is told: what it is handed, what it may do once shut in, and
// what ends it.
#include "Cage.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <string>
#include <vector>

#include "Exceptions.h"
#include "FileIO.h"
#include "TestSupport.h"

namespace {

using testing_support::ScratchFolder;
using testing_support::WriteFile;

#ifdef _WIN32
const char* const kProbe = "cage_probe.exe";
#else
const char* const kProbe = "cage_probe";
#endif

constexpr TCageLimits kEnough{10.0, 512LL << 20};

class CageTest : public ::testing::Test {
 protected:
  CageTest() {
    WriteFile(fFolder / "photo", {'P', 'H', 'O', 'T', 'O'});
    fFile = std::make_unique<TOpenedFile>(fFolder / "photo");
  }

  std::unique_ptr<TCage> Start(const std::string& what, TCageLimits limits = kEnough) {
    const std::string probe = HelperProgramPath(kProbe);
    EXPECT_FALSE(probe.empty()) << "no " << kProbe << " beside the test";
    return std::make_unique<TCage>(probe, std::vector<std::string>{what}, *fFile, limits, kEnough);
  }

  // The whole answer, up to its end.
  static std::string Answer(TCage& cage) {
    std::string answer;
    std::uint8_t byte = 0;
    while (cage.Read(&byte, 1)) answer += static_cast<char>(byte);
    return answer;
  }

  static std::string Read(TCage& cage, std::size_t count) {
    std::string text(count, '\0');
    if (!cage.Read(reinterpret_cast<std::uint8_t*>(text.data()), count)) return "(ended)";
    return text;
  }

  ScratchFolder fFolder;
  std::unique_ptr<TOpenedFile> fFile;
};

TEST_F(CageTest, HandsOverTheFileAndTheAnswerPipe) {
  const auto cage = Start("echo");
  EXPECT_EQ(Answer(*cage), "PHOT");
  EXPECT_EQ(cage->Finish(), TCageEnd::Exited);
}

TEST_F(CageTest, TellsACrash) {
  const auto cage = Start("crash");
  EXPECT_EQ(Answer(*cage), "");
  EXPECT_EQ(cage->Finish(), TCageEnd::Crashed);
}

TEST_F(CageTest, RaisedLimitsTakeEffectBeforeTheGoAhead) {
  // Waits for its go-ahead, then takes 300 MB: allowed once the program
  // raised its limit; refused under the one it started with (where the
  // system keeps such a limit: Wine does not, nor can a build with
  // AddressSanitizer).
  for (const bool raised : {true, false}) {
    const auto cage = Start("allocate", {10.0, 128LL << 20});
    ASSERT_EQ(Read(*cage, 4), "size");
    if (raised) cage->SetLimits({10.0, 1LL << 30});
    cage->GoAhead();
#if defined(_WIN32) || defined(ORVESSA_SANITIZED)
    if (!raised) continue;
#endif
    EXPECT_EQ(Answer(*cage), raised ? "took" : "none") << (raised ? "raised" : "as started");
    EXPECT_EQ(cage->Finish(), TCageEnd::Exited);
  }
}

// Processor time of the helpers that have ended, as the system counts it.
double ChildrenCpuSeconds() {
#ifdef _WIN32
  return 0;
#else
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

TEST_F(CageTest, EndsAHelperOverItsProcessorTime) {
  const double before = ChildrenCpuSeconds();
  {
    const auto cage = Start("spin", {0.5, 512LL << 20});
    EXPECT_EQ(Answer(*cage), "");
    EXPECT_EQ(cage->Finish(), TCageEnd::OverTime);
  }
  // Ended within a watch or two of its limit, as the system counts it.
  EXPECT_LT(ChildrenCpuSeconds() - before, 1.0);
}

TEST_F(CageTest, EndsAHelperThatWaitsForEver) {
  const auto cage = Start("sleep", {0.1, 512LL << 20});
  EXPECT_EQ(Answer(*cage), "");
  EXPECT_EQ(cage->Finish(), TCageEnd::OverTime);
}
TEST(Cage, AProgramThatCannotStartIsNamed) {
  ScratchFolder folder;
  WriteFile(folder / "photo", {1});
  const TOpenedFile file(folder / "photo");
  try {
    TCage cage(folder / "no-such-helper", {}, file, kEnough, kEnough);
    FAIL() << "started";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("no-such-helper"), std::string::npos) << e.Message();
  }
}

#ifndef _WIN32
// What the system keeps to itself under Wine is tested on Linux.

TEST_F(CageTest, InheritsNothingElse) {
  const auto cage = Start("descriptors");
  EXPECT_EQ(Answer(*cage), "0 1 2 3 4 5");
}

TEST_F(CageTest, ShutsTheHelperIn) {
#ifdef ORVESSA_SANITIZED
  GTEST_SKIP() << "a build with the sanitizers runs its helpers unfiltered";
#endif
  const auto cage = Start("sandbox");
  EXPECT_EQ(Answer(*cage),
            "read allowed open refused socket refused fork refused exec refused stdout refused signal refused "
            "thread allowed");
  EXPECT_EQ(cage->Finish(), TCageEnd::Exited);
}

#endif

}  // namespace
