// Saving never loses what was there: every failing save leaves an earlier
// file byte for byte as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FileIO.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<std::uint8_t> kNew(100000, 0x5A);

TEST(SaveFileReplacing, CreatesAndReplaces) {
  ScratchFolder folder;
  const std::string target = folder / "Orvessa ～ cat.jpg";
  SaveFileReplacing(target, kOld);
  EXPECT_EQ(ReadFile(target), kOld);
  SaveFileReplacing(target, kNew);
  EXPECT_EQ(ReadFile(target), kNew);
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"Orvessa ～ cat.jpg"});
  // An ordinary file's mode, not the temporary file's private one.
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(SaveFileReplacing, ReplacesALinkInsteadOfWritingThroughIt) {
  ScratchFolder folder;
  WriteFile(folder / "elsewhere.jpg", kOld);
  ASSERT_EQ(symlink((folder / "elsewhere.jpg").c_str(), (folder / "out.jpg").c_str()), 0);
  SaveFileReplacing(folder / "out.jpg", kNew);
  struct stat info {};
  ASSERT_EQ(lstat((folder / "out.jpg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(ReadFile(folder / "out.jpg"), kNew);
  EXPECT_EQ(ReadFile(folder / "elsewhere.jpg"), kOld);
}

struct FaultCase {
  std::string name;
  // Prepares the folder; returns the target path.
  std::function<std::string(const ScratchFolder&)> prepare;
  // Runs around the save (e.g. with a file-size limit).
  std::function<void(const std::function<void()>&)> around;
};

void Plain(const std::function<void()>& save) { save(); }

// Disk full, as far as this process can see: writes past 1000 bytes fail,
// while SIGXFSZ has `disposition`. Both are put back however the save ends.
void UnderFileSizeLimit(decltype(SIG_DFL) disposition, const std::function<void()>& save) {
  struct Restore {
    rlimit limit{};
    decltype(SIG_DFL) handler = SIG_DFL;
    ~Restore() {
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, handler);
    }
  } restore;
  getrlimit(RLIMIT_FSIZE, &restore.limit);
  restore.handler = signal(SIGXFSZ, disposition);
  rlimit limited = restore.limit;
  limited.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limited);
  save();
}

void WithFileSizeLimit(const std::function<void()>& save) { UnderFileSizeLimit(SIG_IGN, save); }

// The same limit with SIGXFSZ at its default, as a program starts: the save
// must not let the signal kill the process.
void WithFileSizeLimitAndTheSignalAtItsDefault(const std::function<void()>& save) {
  UnderFileSizeLimit(SIG_DFL, save);
}

// The earlier mount gets `mode` and is the target.
std::function<std::string(const ScratchFolder&)> EarlierWithMode(mode_t mode) {
  return [mode](const ScratchFolder& f) {
    chmod((f / "earlier.jpg").c_str(), mode);
    return f / "earlier.jpg";
  };
}

class SaveFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SaveFaultTest, FailsWithTheCreateErrorAndKeepsWhatWasThere) {
  ScratchFolder folder;
  WriteFile(folder / "earlier.jpg", kOld);
  const std::string target = GetParam().prepare(folder);
  const std::vector<std::string> before = Entries(folder.Path());
  try {
    GetParam().around([&] { SaveFileReplacing(target, kNew); });
    FAIL() << "saved";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "ファイル " + target + " を作成できません");
  }
  EXPECT_EQ(Entries(folder.Path()), before);
  EXPECT_EQ(ReadFile(folder / "earlier.jpg"), kOld);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTest,
    ::testing::Values(FaultCase{"MissingFolder", [](const ScratchFolder& f) { return f / "gone/out.jpg"; }, Plain},
                      FaultCase{"FolderStandsAtTheName",
                                [](const ScratchFolder& f) {
                                  mkdir((f / "out.jpg").c_str(), 0755);
                                  return f / "out.jpg";
                                },
                                Plain},
                      FaultCase{"NameTooLong",
                                [](const ScratchFolder& f) { return f / (std::string(300, 'a') + ".jpg"); }, Plain},
                      FaultCase{"DiskFullDuringTheWrite", [](const ScratchFolder& f) { return f / "earlier.jpg"; },
                                WithFileSizeLimit},
                      FaultCase{"FileSizeLimitWithItsSignalAtTheDefault",
                                [](const ScratchFolder& f) { return f / "earlier.jpg"; },
                                WithFileSizeLimitAndTheSignalAtItsDefault},
                      // Made read-only by the user: not replaced, by root neither.
                      FaultCase{"ReadOnlyEarlierMount", EarlierWithMode(0444), Plain},
                      FaultCase{"EarlierMountItsOwnerMayNotWrite", EarlierWithMode(0464), Plain}),
    [](const ::testing::TestParamInfo<FaultCase>& parameter) { return parameter.param.name; });

// A replaced mount keeps the permission bits the user gave it, whatever
// the file-creation mask would give a new one.
struct ModeCase {
  const char* name;
  mode_t mode;
};

class KeepsTheEarlierMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(KeepsTheEarlierMode, WhenReplacingIt) {
  ScratchFolder folder;
  const std::string target = folder / "out.jpg";
  WriteFile(target, kOld);
  ASSERT_EQ(chmod(target.c_str(), GetParam().mode), 0);
  SaveFileReplacing(target, kNew);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, GetParam().mode);
  chmod(target.c_str(), 0600);
  EXPECT_EQ(ReadFile(target), kNew);
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"out.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Modes, KeepsTheEarlierMode,
                         ::testing::Values(ModeCase{"Private", 0600}, ModeCase{"GroupReads", 0640},
                                           ModeCase{"WritableByEveryone", 0666}, ModeCase{"WriteOnly", 0200}),
                         [](const auto& p) { return std::string(p.param.name); });

// And its group, where the process may give it: root always, others when
// they belong to it.
TEST(SaveFileReplacing, KeepsTheEarlierGroup) {
  gid_t group = 4242;
  if (geteuid() != 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    const auto other = std::find_if(groups.begin(), groups.begin() + std::max(count, 0),
                                    [](gid_t g) { return g != getegid(); });
    if (other == groups.begin() + std::max(count, 0)) GTEST_SKIP() << "no second group to give the file";
    group = *other;
  }
  ScratchFolder folder;
  const std::string target = folder / "out.jpg";
  WriteFile(target, kOld);
  ASSERT_EQ(chown(target.c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  SaveFileReplacing(target, kNew);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, group);
  EXPECT_EQ(info.st_mode & 0777, 0640U);
  EXPECT_EQ(ReadFile(target), kNew);
}

TEST(SaveFileReplacing, FolderNotWritable) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  ScratchFolder folder;
  WriteFile(folder / "earlier.jpg", kOld);
  chmod(folder.Path().c_str(), 0555);
  EXPECT_THROW(SaveFileReplacing(folder / "earlier.jpg", kNew), EFCreateError);
  EXPECT_EQ(ReadFile(folder / "earlier.jpg"), kOld);
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"earlier.jpg"});
}

TEST(FileExists, OnlyForFiles) {
  ScratchFolder folder;
  WriteFile(folder / "a.jpg", kOld);
  mkdir((folder / "d.jpg").c_str(), 0755);
  EXPECT_TRUE(FileExists(folder / "a.jpg"));
  EXPECT_FALSE(FileExists(folder / "d.jpg"));
  EXPECT_FALSE(FileExists(folder / "none.jpg"));
  EXPECT_FALSE(FileExists(folder / "a.jpg "));
}

TEST(ReadWholeFile, UnreadableFileRaisesTheOpenError) {
  ScratchFolder folder;
  EXPECT_THROW(ReadWholeFile(folder / "none.jpg"), EFOpenError);
  // A folder opens but cannot be read.
  EXPECT_THROW(ReadWholeFile(folder.Path()), EFOpenError);
}

// Fails the test instead of hanging it when an open blocks.
class Watchdog {
 public:
  Watchdog() {
    signal(SIGALRM, [](int) {
      static const char text[] = "a picture file's open blocked\n";
      (void)!write(2, text, sizeof text - 1);
      _exit(1);
    });
    alarm(20);
  }
  ~Watchdog() { alarm(0); }
};

// Whatever stands at a photo's name that is not a regular file is refused
// at once, by what it is, and never waited on: a FIFO would make a plain
// open block until someone writes to it.
TEST(OpenedFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
  ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  mkdir((folder / "album.jpg").c_str(), 0755);
  const Watchdog watchdog;
  for (const std::string name : {"pipe.jpg", "album.jpg"}) {
    SCOPED_TRACE(name);
    const std::string path = folder / name;
    try {
      const TOpenedFile file(path);
      FAIL() << "opened";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.Message(), "ファイル " + path + " は BMP または JPEG 画像ではありません");
    }
    EXPECT_TRUE(PathExists(path));
    EXPECT_FALSE(FileExists(path));
  }
  try {
    const TOpenedFile file(folder / "none.jpg");
    FAIL() << "opened";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "ファイル " + (folder / "none.jpg") + " を開けません");
  }
}

// Once open, the file is read from the descriptor that was checked: a name
// swapped for a FIFO (or anything else) afterwards changes nothing.
TEST(OpenedFile, ReadsTheFileItCheckedWhateverHappensToTheName) {
  ScratchFolder folder;
  const std::string path = folder / "photo.bmp";
  WriteFile(path, kNew);
  TOpenedFile file(path);
  ASSERT_EQ(rename(path.c_str(), (folder / "moved.bmp").c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const Watchdog watchdog;
  EXPECT_EQ(file.Size(), kNew.size());
  EXPECT_EQ(file.ReadAt(0, 10), std::vector<std::uint8_t>(10, 0x5A));
  EXPECT_EQ(file.ReadAt(kNew.size() - 4, 100).size(), 4U);
  EXPECT_TRUE(file.ReadAt(kNew.size() + 1, 100).empty());
  std::FILE* stream = file.Rewound();
  EXPECT_EQ(std::fgetc(stream), 0x5A);
}

// The mount goes into the folder the photo was read from: its folder's
// name made to lead elsewhere meanwhile (a link in the moved folder's
// place) does not take the mount there.
TEST(SaveFileReplacing, SavesIntoTheFolderThePhotoWasReadFrom) {
  ScratchFolder scratch;
  const std::string photos = scratch / "photos";
  ASSERT_EQ(mkdir(photos.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((scratch / "elsewhere").c_str(), 0755), 0);
  WriteFile(photos + "/photo.jpg", kNew);
  {
    const TOpenedFile photo(photos + "/photo.jpg");
    ASSERT_EQ(rename(photos.c_str(), (scratch / "moved").c_str()), 0);
    ASSERT_EQ(symlink((scratch / "elsewhere").c_str(), photos.c_str()), 0);
  }
  SaveFileReplacing(photos + "/mount.jpg", kNew);
  EXPECT_EQ(ReadFile(scratch / "moved/mount.jpg"), kNew);
  EXPECT_NE(access((scratch / "elsewhere/mount.jpg").c_str(), F_OK), 0) << "saved where the link leads";
  // Nothing else was left in either.
  EXPECT_EQ(RunTool("ls -A " + ShellQuote(scratch / "moved") + " " + ShellQuote(scratch / "elsewhere")),
            scratch / "elsewhere:\n\n" + scratch / "moved:\nmount.jpg\nphoto.jpg\n");
}

// --- Names too long for the folder, found before anything is written

// A limit as getconf, the system's own tool, reports it for `path`.
std::size_t Getconf(const std::string& variable, const std::string& path) {
  return static_cast<std::size_t>(std::stoul(RunTool("getconf " + variable + " " + ShellQuote(path))));
}

struct NameLengthCase {
  std::string name;
  // The file's name, from the folder's longest name (NAME_MAX).
  std::function<std::string(std::size_t nameMax)> saved;
  // The folder, from the scratch folder and the longest path (PATH_MAX).
  std::function<std::string(const std::string& scratch, std::size_t pathMax)> folder;
  bool fits;
};

class SaveNameLengthTest : public ::testing::TestWithParam<NameLengthCase> {};

// Where the answer is yes, the save itself succeeds; where it is no, it
// would fail.
TEST_P(SaveNameLengthTest, AgreesWithTheSave) {
  ScratchFolder scratch;
  const std::size_t nameMax = Getconf("NAME_MAX", scratch.Path());
  const std::size_t pathMax = Getconf("PATH_MAX", "/");
  const std::string folder = GetParam().folder(scratch.Path(), pathMax);
  const std::string name = GetParam().saved(nameMax);
  EXPECT_EQ(SaveNameFits(folder, name), GetParam().fits) << name.size() << " bytes in " << folder.size();
  if (!folder.empty() && folder.rfind(scratch.Path(), 0) == 0 && PathExists(folder)) {
    bool saved = true;
    try {
      SaveFileReplacing(folder + name, kOld);
    } catch (const EFCreateError&) {
      saved = false;
    }
    EXPECT_EQ(saved, GetParam().fits);
  }
}

std::string Repeated(const std::string& piece, std::size_t bytes) {
  std::string text;
  while (text.size() + piece.size() <= bytes) text += piece;
  return text;
}

// A folder of a path of `bytes` under the scratch folder, ending in "/".
std::string FolderOf(const std::string& scratch, std::size_t bytes) {
  std::string folder = scratch + "/";
  while (folder.size() < bytes - 1) folder += "d/";
  folder.resize(bytes - 1);
  folder += "/";
  RunTool("mkdir -p " + ShellQuote(folder));
  return folder;
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, SaveNameLengthTest,
    ::testing::Values(
        NameLengthCase{"LongestName", [](std::size_t max) { return Repeated("a", max - 4) + ".jpg"; },
                       [](const std::string& s, std::size_t) { return s + "/"; }, true},
        NameLengthCase{"OneByteTooMany", [](std::size_t max) { return Repeated("a", max - 3) + ".jpg"; },
                       [](const std::string& s, std::size_t) { return s + "/"; }, false},
        // Bytes are counted, not characters: 85 of these are 255 bytes.
        NameLengthCase{"LongestJapaneseName", [](std::size_t max) { return Repeated("写", max); },
                       [](const std::string& s, std::size_t) { return s + "/"; }, true},
        NameLengthCase{"JapaneseNameOneCharacterTooMany",
                       [](std::size_t max) { return Repeated("写", max) + "真"; },
                       [](const std::string& s, std::size_t) { return s + "/"; }, false},
        // The working folder's file system answers for a bare name.
        NameLengthCase{"WorkingFolder", [](std::size_t max) { return Repeated("a", max + 1); },
                       [](const std::string&, std::size_t) { return std::string(); }, false},
        // The whole path, with the terminating zero, within PATH_MAX; the
        // temporary file's name (20 bytes) counts where it is longer.
        NameLengthCase{"PathJustWithin", [](std::size_t) { return Repeated("a", 30); },
                       [](const std::string& s, std::size_t max) { return FolderOf(s, max - 31); }, true},
        NameLengthCase{"PathOneByteTooLong", [](std::size_t) { return Repeated("a", 30); },
                       [](const std::string& s, std::size_t max) { return FolderOf(s, max - 30); }, false},
        NameLengthCase{"TemporaryNameMakesThePathTooLong", [](std::size_t) { return Repeated("a", 16); },
                       [](const std::string& s, std::size_t max) { return FolderOf(s, max - 20); }, false},
        // A folder that is not there cannot tell: the save says so itself.
        NameLengthCase{"FolderMissing", [](std::size_t max) { return Repeated("a", max + 1); },
                       [](const std::string& s, std::size_t) { return s + "/missing/"; }, true}),
    [](const ::testing::TestParamInfo<NameLengthCase>& p) { return p.param.name; });

}  // namespace
