// Paths as Windows makes them full ("/" for "\", "." and "..", the working
// folder, a name's trailing dots and blanks), and the long form ("\\?\")
// every file call gets, which GetFullPathNameW is documented to take past
// 260 characters only with that prefix (or the system's long-path setting,
// which the program does not count on). Under Wine, whose GetFullPathNameW
// takes paths of any length as they are, its answers are the reference.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "CaseName.h"
#include "FileIO.h"
#include "TestSupport.h"
#include "win32/Utf16.h"

using namespace testing_support;

namespace {

std::string OnWindows(const std::string& linuxPath) {
  std::string path = "Z:" + linuxPath;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::wstring AskedFullPath(const std::wstring& path) {
  std::wstring full(40000, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(length);
  return full;
}

std::wstring CurrentFolder() {
  std::wstring folder(40000, L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

// The working folder, changed for one test.
class TWorkingFolder {
 public:
  explicit TWorkingFolder(const std::string& folder) : fKept(CurrentFolder()) {
    EXPECT_TRUE(SetCurrentDirectoryW(win32::Widen(folder).c_str())) << folder;
  }
  ~TWorkingFolder() { SetCurrentDirectoryW(fKept.c_str()); }
  TWorkingFolder(const TWorkingFolder&) = delete;
  TWorkingFolder& operator=(const TWorkingFolder&) = delete;

 private:
  std::wstring fKept;
};

struct FullCase {
  const char* name;
  std::wstring path;
  std::wstring folder;  // the working folder it is taken in
  std::wstring full;
};

class FullPathTest : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullPathTest, IsWhatWindowsMakesOfIt) {
  EXPECT_EQ(win32::FullPathIn(GetParam().path, GetParam().folder), GetParam().full);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullPathTest,
    ::testing::Values(
        FullCase{"Full", L"C:\\p\\photo.jpg", L"D:\\w", L"C:\\p\\photo.jpg"},
        FullCase{"Slashes", L"C:/p/photo.jpg", L"D:\\w", L"C:\\p\\photo.jpg"},
        FullCase{"MixedAndRepeated", L"C:\\p//sub\\\\/photo.jpg", L"D:\\w", L"C:\\p\\sub\\photo.jpg"},
        FullCase{"DotsResolved", L"C:\\p\\.\\sub\\..\\photo.jpg", L"D:\\w", L"C:\\p\\photo.jpg"},
        FullCase{"NeverAboveTheRoot", L"C:\\..\\..\\photo.jpg", L"D:\\w", L"C:\\photo.jpg"},
        FullCase{"Relative", L"sub/photo.jpg", L"C:\\w", L"C:\\w\\sub\\photo.jpg"},
        FullCase{"RelativeUp", L"..\\photo.jpg", L"C:\\w\\x", L"C:\\w\\photo.jpg"},
        FullCase{"FromTheRoot", L"\\photo.jpg", L"C:\\w", L"C:\\photo.jpg"},
        FullCase{"DriveRelative", L"C:photo.jpg", L"C:\\w", L"C:\\w\\photo.jpg"},
        FullCase{"OtherDriveRelative", L"D:photo.jpg", L"C:\\w", L"D:\\photo.jpg"},
        FullCase{"Share", L"\\\\server\\share\\p\\photo.jpg", L"C:\\w", L"\\\\server\\share\\p\\photo.jpg"},
        FullCase{"ShareWithSlashesAndDots", L"//server/share/p/../photo.jpg", L"C:\\w",
                 L"\\\\server\\share\\photo.jpg"},
        FullCase{"RelativeInAShare", L"photo.jpg", L"\\\\server\\share\\w", L"\\\\server\\share\\w\\photo.jpg"},
        FullCase{"TrailingDot", L"C:\\p\\photo.jpg.", L"D:\\w", L"C:\\p\\photo.jpg"},
        FullCase{"TrailingDotsAndBlanks", L"C:\\p\\photo.jpg. .. ", L"D:\\w", L"C:\\p\\photo.jpg"},
        FullCase{"FoldersOneTrailingDot", L"C:\\p.\\photo.jpg", L"D:\\w", L"C:\\p\\photo.jpg"},
        FullCase{"EndingInASeparator", L"C:\\p\\sub\\", L"D:\\w", L"C:\\p\\sub\\"}),
    [](const ::testing::TestParamInfo<FullCase>& p) { return std::string(p.param.name); });

// Within 260 characters the program asks GetFullPathNameW; past them it
// makes the path full itself, as GetFullPathNameW would: on the same paths
// both agree.
TEST(WindowsPaths, MadeFullAsGetFullPathNameWMakesThem) {
  ScratchFolder scratch;
  RunTool("mkdir -p " + ShellQuote(scratch / "w/sub"));
  const TWorkingFolder working(OnWindows(scratch / "w"));
  const std::wstring folder = CurrentFolder();
  for (const std::wstring path :
       {L"photo.jpg", L"sub/photo.jpg", L".\\sub\\..\\photo.jpg", L"..\\photo.jpg", L"photo.jpg.", L"photo.jpg  ",
        L"sub.\\photo.jpg", L"sub\\\\photo.jpg", L"Z:/tmp/../tmp/photo.jpg", L"\\tmp\\photo.jpg", L"sub\\"}) {
    EXPECT_EQ(win32::FullPathIn(path, folder), AskedFullPath(path)) << win32::Narrow(path);
  }
}

// Past 260 characters, "/", "..", a relative path and a trailing dot reach
// the same file as they do within them, through the long form.
TEST(WindowsPaths, LongPathsInAnyFormReachTheirFile) {
  ScratchFolder scratch;
  std::string folder = scratch.Path();
  for (int i = 0; i < 5; ++i) folder += "/" + std::string(60, static_cast<char>('a' + i));
  RunTool("mkdir -p " + ShellQuote(folder + "/sub") + " && printf 'photo' > " + ShellQuote(folder + "/photo.jpg"));
  std::string slashes = "Z:" + folder + "/sub/../photo.jpg.";
  ASSERT_GT(slashes.size(), 300U);
  const std::wstring asked = AskedFullPath(win32::Widen(slashes));
  EXPECT_EQ(win32::FilePath(slashes), L"\\\\?\\" + asked);
  EXPECT_EQ(win32::Narrow(asked), OnWindows(folder + "/photo.jpg"));
  EXPECT_TRUE(FileExists(slashes));
  EXPECT_EQ(ReadWholeFile(slashes).size(), 5U);

  // Relative to a working folder that is itself long.
  const TWorkingFolder working(OnWindows(folder));
  const std::string relative = "./sub/../" + std::string(150, 'r') + "/" + std::string(150, 's') + "/../../photo.jpg";
  ASSERT_GT(relative.size(), 300U);
  EXPECT_EQ(win32::FilePath(relative), L"\\\\?\\" + win32::Widen(OnWindows(folder + "/photo.jpg")));
  EXPECT_TRUE(FileExists(relative));
  SaveFileReplacing("sub/mount.jpg.", {'m'});
  EXPECT_EQ(ReadFile(folder + "/sub/mount.jpg"), std::vector<std::uint8_t>{'m'});
}

}  // namespace
