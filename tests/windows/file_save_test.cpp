// Files on Windows: the photo opened once and read by its UTF-16 name of
// any length, and the save that never loses the earlier mount. Runs under
// Wine, whose Z: drive is the Linux machine's root: the scratch folders and
// their files are made and checked with the Linux tools, independently of
// the code under test.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FileIO.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

// The Windows name of a Linux path, as Wine's Z: drive shows it.
std::string OnWindows(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

const std::vector<std::uint8_t> kMount = {0xFF, 0xD8, 0xFF, 0xE0, 'n', 'e', 'w', 0xFF, 0xD9};

// What the folder holds, by the Linux tools: names with their sizes.
std::string Listing(const ScratchFolder& folder) {
  return RunTool("cd " + ShellQuote(folder.Path()) + " && find . -mindepth 1 -printf '%p %s\\n' | LC_ALL=C sort");
}

// Names in the scripts people's photos are named in; "表" and "ソ" end in
// a backslash byte in the Japanese ANSI code page.
struct NameCase {
  const char* name;
  std::string folder;
  std::string photo;
};

class UnicodeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(UnicodeNameTest, PhotoIsReadAndMountSavedByItsName) {
  ScratchFolder scratch;
  const std::string folder = scratch.Path() + "/" + GetParam().folder;
  RunTool("mkdir -p " + ShellQuote(folder) + " && printf 'photo bytes' > " + ShellQuote(folder + "/" + GetParam().photo));

  const std::string photo = OnWindows(folder + "/" + GetParam().photo);
  ASSERT_TRUE(FileExists(photo)) << photo;
  EXPECT_EQ(ReadWholeFile(photo), (std::vector<std::uint8_t>{'p', 'h', 'o', 't', 'o', ' ', 'b', 'y', 't', 'e', 's'}));

  SaveFileReplacing(OnWindows(folder + "/Orvessa ～ mount.jpg"), kMount);
  EXPECT_EQ(RunTool("cd " + ShellQuote(folder) + " && ls -A | LC_ALL=C sort"),
            "Orvessa ～ mount.jpg\n" + GetParam().photo + "\n");
  EXPECT_EQ(ReadFile(folder + "/Orvessa ～ mount.jpg"), kMount);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnicodeNameTest,
    ::testing::Values(NameCase{"Japanese", "写真", "表示ソ.jpg"}, NameCase{"Cyrillic", "Фото", "кошка.jpg"},
                      NameCase{"Emoji", "🐱 cats", "🐈 on the sofa.jpg"},
                      NameCase{"BlanksAndAccents", "Été 2024", "plage à midi.jpeg"}),
    [](const ::testing::TestParamInfo<NameCase>& p) { return std::string(p.param.name); });

// Deeper than the old 260-character limit, whatever the system's long-path
// setting.
TEST(WindowsFiles, PathsLongerThan260CharactersWork) {
  ScratchFolder scratch;
  std::string folder = scratch.Path();
  for (int i = 0; i < 6; ++i) folder += "/" + std::string(60, static_cast<char>('a' + i));
  RunTool("mkdir -p " + ShellQuote(folder) + " && printf 'x' > " + ShellQuote(folder + "/photo.jpg"));
  const std::string photo = OnWindows(folder + "/photo.jpg");
  ASSERT_GT(photo.size(), 300U);
  EXPECT_TRUE(FileExists(photo));
  EXPECT_EQ(ReadWholeFile(photo).size(), 1U);
  SaveFileReplacing(OnWindows(folder + "/mount.jpg"), kMount);
  EXPECT_EQ(ReadFile(folder + "/mount.jpg"), kMount);
}

TEST(WindowsFiles, SaveReplacesAnEarlierMountWholeAndLeavesNothingElse) {
  ScratchFolder folder;
  RunTool("printf 'an earlier mount, longer than the new one' > " + ShellQuote(folder / "mount.jpg"));
  SaveFileReplacing(OnWindows(folder / "mount.jpg"), kMount);
  EXPECT_EQ(ReadFile(folder / "mount.jpg"), kMount);
  EXPECT_EQ(Listing(folder), "./mount.jpg 9\n");
}

// A name fits its folder by the volume's own limit in UTF-16 units (255 on
// the drives Wine and Windows give): 255 Japanese characters fit, though
// they are 765 bytes in UTF-8; one more does not. A folder that makes the
// whole path longer than the long form takes leaves no room at all.
TEST(WindowsFiles, NamesFitTheirFolderByWindowsOwnCount) {
  ScratchFolder scratch;
  const std::string folder = OnWindows(scratch.Path()) + "\\";
  std::string japanese;
  for (int i = 0; i < 255; ++i) japanese += "写";
  EXPECT_TRUE(SaveNameFits(folder, std::string(255, 'a')));
  EXPECT_FALSE(SaveNameFits(folder, std::string(256, 'a')));
  EXPECT_TRUE(SaveNameFits(folder, japanese));
  EXPECT_FALSE(SaveNameFits(folder, japanese + "真"));
  std::string deep = folder;
  while (deep.size() < 32800) deep += std::string(200, 'd') + "\\";
  EXPECT_FALSE(SaveNameFits(deep, "mount.jpg"));
  // What fits is saved.
  SaveFileReplacing(folder + japanese, kMount);
  EXPECT_EQ(ReadFile(scratch.Path() + "/" + japanese), kMount);
}

// A failing save leaves the folder as it was: the earlier mount untouched,
// no temporary file.
struct RefusalCase {
  const char* name;
  std::string setUp;  // shell commands in the folder
  std::string mount;  // the name saved to
};

class SaveRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SaveRefusalTest, FailsWithItsTextAndChangesNothing) {
  ScratchFolder folder;
  if (!GetParam().setUp.empty()) RunTool("cd " + ShellQuote(folder.Path()) + " && " + GetParam().setUp);
  const std::string before = Listing(folder);
  const std::string mount = OnWindows(folder / GetParam().mount);
  try {
    SaveFileReplacing(mount, kMount);
    ADD_FAILURE() << "saved " << mount;
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), "ファイル " + mount + " を作成できません");
  }
  EXPECT_EQ(Listing(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRefusalTest,
    ::testing::Values(
        // Made read-only by the user (the file's read-only attribute, which
        // Wine keeps as the missing write permission).
        RefusalCase{"ReadOnlyEarlierMount", "printf 'kept' > mount.jpg && chmod a-w mount.jpg", "mount.jpg"},
        RefusalCase{"FolderAtTheMountsName", "mkdir mount.jpg && printf 'x' > mount.jpg/inside", "mount.jpg"},
        RefusalCase{"MissingFolder", "", "gone/mount.jpg"},
        // Names Windows refuses.
        RefusalCase{"ReservedCharacter", "", "mo?unt.jpg"}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// Whatever stands at a photo's name that is not a file on a disk is no
// picture, and is refused at once: a folder, a console, a device.
TEST(WindowsFiles, OnlyFilesOnADiskAreOpenedAsPhotos) {
  ScratchFolder folder;
  RunTool("mkdir " + ShellQuote(folder / "album.jpg"));
  for (const std::string& path : {OnWindows(folder / "album.jpg"), std::string("NUL"), std::string("CON"),
                                  std::string("COM1"), std::string("\\\\.\\NUL"),
                                  std::string("\\\\.\\pipe\\orvessa.jpg")}) {
    try {
      TOpenedFile opened(path);
      ADD_FAILURE() << path << " was opened";
    } catch (const EFOpenError& error) {
      EXPECT_EQ(error.Message(), "ファイル " + path + " は BMP または JPEG 画像ではありません") << path;
    }
  }
  EXPECT_FALSE(FileExists(OnWindows(folder / "album.jpg")));
}

// What was opened is what is read, through both ways of reading it, even
// when the photo is renamed and another file takes its name.
TEST(WindowsFiles, AnOpenedPhotoIsReadWhateverHappensToItsName) {
  ScratchFolder folder;
  RunTool("printf 'the photo that was opened' > " + ShellQuote(folder / "photo.jpg"));
  TOpenedFile opened(OnWindows(folder / "photo.jpg"));
  RunTool("cd " + ShellQuote(folder.Path()) + " && mv photo.jpg elsewhere.jpg && printf 'another' > photo.jpg");
  std::FILE* stream = opened.Rewound();
  char buffer[64] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, stream), 25U);
  EXPECT_EQ(std::string(buffer), "the photo that was opened");
  // A read at an offset does not move the stream along.
  EXPECT_EQ(opened.ReadAt(4, 5), (std::vector<std::uint8_t>{'p', 'h', 'o', 't', 'o'}));
  std::rewind(stream);
  EXPECT_EQ(std::fgetc(stream), 't');
  EXPECT_EQ(opened.ReadAt(0, 3), (std::vector<std::uint8_t>{'t', 'h', 'e'}));
  EXPECT_EQ(std::fgetc(stream), 'h');
}

}  // namespace
