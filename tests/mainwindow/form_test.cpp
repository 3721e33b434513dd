// The mount window on Qt's offscreen platform: its definition, the photo
// laid in, the slide, the save, and the runs that end without a photo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "Arrangement.h"
#include "CaseName.h"
#include "CommandLine.h"
#include "Drawing.h"
#include "Edition.h"
#include "Exceptions.h"
#include "FileIO.h"
#include "JpegImage.h"
#include "MainWindow1.h"
#include "Monochrome.h"
#include "OffscreenApplication.h"
#include "PhotoPlaces.h"
#include "SystemServices.h"
#include "TestSupport.h"
#include "qt/FormWindow.h"

using namespace testing_support;
using orvessa::kLandscapeArrangement;
using orvessa::kPortraitArrangement;

namespace {

const TRect kLandscapePlace = PhotoRect(kLandscapeArrangement);
const TRect kPortraitPlace = PhotoRect(kPortraitArrangement);

void SetArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"/usr/bin/orvessa"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  SetCommandLine(static_cast<int>(all.size()), argv.data());
}

// Creates the window as the application does: definition, constructor
// body, then OnCreate.
class MainWindowTest : public ::testing::Test {
 protected:
  void Create(const std::vector<std::string>& arguments) {
    SetArguments(arguments);
    TakeShownBoxes();
    fForm = std::make_unique<TMainForm1>(nullptr);
    MainForm1 = fForm.get();
    fForm->DoCreate();
    // As the message loop does when it starts.
    fForm->Show();
  }
  void TearDown() override {
    fForm.reset();
    MainForm1 = nullptr;
    PressInBoxes(0);
  }
  // Ticks until the timer is switched off (the arrival); returns the count.
  int TickUntilArrival() {
    int ticks = 0;
    while (fForm->Timer1->Enabled() && fForm->Visible() && ticks < 1000) {
      ++ticks;
      // As the clock delivers it: a failure stops at the handler's boundary.
      fForm->Timer1->Tick();
    }
    return ticks;
  }
  std::unique_ptr<TMainForm1> fForm;
};

struct ElementCase {
  std::string name;
  std::string className;
  TRect bounds;
  bool visible;
};

TEST_F(MainWindowTest, DefinitionGivesTheWindowAndItsElements) {
  PressInBoxes(1);  // "No" on the question
  Create({});
  EXPECT_EQ(fForm->Name, "MainForm1");
  EXPECT_EQ(fForm->Caption(), "Orvessa！");
  EXPECT_EQ(fForm->BorderStyle(), bsToolWindow);
  EXPECT_EQ(fForm->FormStyle(), fsStayOnTop);
  EXPECT_EQ(fForm->ClientWidth(), 600);
  EXPECT_EQ(fForm->ClientHeight(), 600);
  EXPECT_EQ(fForm->Color(), clBlack);

  const std::vector<ElementCase> elements = {{"Image3", "TImage", {0, 0, 600, 600}, false},
                                             {"Image4", "TImage", {0, 0, 600, 600}, false},
                                             // The photo waits in the portrait place.
                                             {"Image2", "TImage", kPortraitPlace, true},
                                             {"Panel1", "TPanel", {552, 524, 1152, 1124}, false},
                                             {"Button1", "TButton", {264, 290, 338, 310}, false}};
  ASSERT_EQ(fForm->Controls().size(), elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const TControl* control = fForm->Controls()[i];  // creation order
    SCOPED_TRACE(elements[i].name);
    EXPECT_EQ(control->Name, elements[i].name);
    EXPECT_EQ(control->ClassName(), elements[i].className);
    EXPECT_EQ(control->Left(), elements[i].bounds.Left);
    EXPECT_EQ(control->Top(), elements[i].bounds.Top);
    EXPECT_EQ(control->Width(), elements[i].bounds.Width());
    EXPECT_EQ(control->Height(), elements[i].bounds.Height());
    EXPECT_EQ(control->Visible(), elements[i].visible);
  }
  EXPECT_EQ(fForm->Image3->Align(), alClient);
  EXPECT_EQ(fForm->Image4->Align(), alClient);
  EXPECT_EQ(fForm->Image3->Picture()->Width(), 600);
  EXPECT_EQ(fForm->Image4->Picture()->Height(), 600);
  EXPECT_TRUE(fForm->Image2->Stretch());
  EXPECT_EQ(fForm->Panel1->Color, clWhite);
  EXPECT_EQ(fForm->Panel1->TabOrder, 0);
  ASSERT_EQ(fForm->Panel1->Controls().size(), 1U);
  EXPECT_EQ(fForm->Panel1->Controls()[0], fForm->Image1);
  EXPECT_EQ(fForm->Image1->Left(), 12);
  EXPECT_EQ(fForm->Image1->Top(), 0);
  EXPECT_TRUE(fForm->Image1->AutoSize());
  EXPECT_TRUE(fForm->Image1->Stretch());
  EXPECT_EQ(fForm->Button1->Caption, "保存");
  EXPECT_EQ(fForm->Button1->TabOrder, 1);
  EXPECT_EQ(fForm->Timer1->Interval(), 20);
  EXPECT_TRUE(fForm->Timer1->Enabled());
  EXPECT_EQ(fForm->Timer1->Tag, 0);
  EXPECT_TRUE(fForm->SourcePath.empty());
}

// Parked by its real size, 606 x 622 with its frame, from the start: wholly
// outside the 1024 x 768 screen before it is first shown.
TEST_F(MainWindowTest, ParksWhollyOffScreenOnTheChosenEdge) {
  PressInBoxes(1);
  Create({});
  const int left = fForm->Left();
  const int top = fForm->Top();
  ASSERT_EQ(fForm->Width(), 606);
  ASSERT_EQ(fForm->Height(), 622);
  switch (fForm->ArrivalEdge) {
    case orvessa::FromLeft:
      EXPECT_EQ(left, -626);
      EXPECT_EQ(top, 73);
      break;
    case orvessa::FromRight:
      EXPECT_EQ(left, 1644);
      EXPECT_EQ(top, 73);
      break;
    case orvessa::FromTop:
      EXPECT_EQ(left, 209);
      EXPECT_EQ(top, -642);
      break;
    case orvessa::FromBottom:
      EXPECT_EQ(left, 209);
      EXPECT_EQ(top, 1388);
      break;
  }
  EXPECT_TRUE(left + fForm->Width() <= 0 || left >= 1024 || top + fForm->Height() <= 0 || top >= 768)
      << "parked at (" << left << ", " << top << ")";
}

TEST_F(MainWindowTest, WithoutArgumentsBeepsExplainsAndAsks) {
  PressInBoxes(1);  // No
  Create({});
  const std::vector<TShownBox> boxes = TakeShownBoxes();
  ASSERT_EQ(boxes.size(), 2U);
  EXPECT_EQ(boxes[0].caption, "Orvessa");
  EXPECT_EQ(boxes[0].text, "アイコン（実行ファイル）上に画像ファイルをドロップしてください。");
  EXPECT_EQ(boxes[0].icon, BoxIcon::None);
  EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(boxes[1].caption, "確認");
  EXPECT_EQ(boxes[1].text, "インフォメーションを参照しますか？");
  EXPECT_EQ(boxes[1].icon, BoxIcon::Question);
  EXPECT_EQ(boxes[1].buttons, (std::vector<std::string>{"はい(&Y)", "いいえ(&N)"}));
  EXPECT_EQ(boxes[1].defaultButton, 0);
  // A tick ends the run: the window is closed, nothing arranged or moved.
  const int left = fForm->Left();
  fForm->Timer1Timer(fForm->Timer1);
  EXPECT_FALSE(fForm->Visible());
  EXPECT_EQ(fForm->Left(), left);
  EXPECT_EQ(fForm->Timer1->Tag, 0);
}

// A good photo whose mount's name ("Orvessa ～ " and ".jpg" around its
// 246 letters: 262 bytes) is longer than a folder takes (255 bytes).
const std::string kLongName = std::string(246, 'a') + ".jpg";

struct NoPhotoCase {
  std::string name;
  std::vector<std::string> arguments;  // "$" stands for the scratch folder
  std::string message;                 // "%s" stands for the load path
};

class NoPhotoTest : public MainWindowTest, public ::testing::WithParamInterface<NoPhotoCase> {};

// Without a photo the run says why, saves nothing and ends on the first tick.
TEST_P(NoPhotoTest, SaysWhyAndEndsWithoutSaving) {
  ScratchFolder folder;
  WriteFile(folder / "notes.txt", {'h', 'i'});
  WriteFile(folder / "notes.png", {'h', 'i'});
  WriteFile(folder / "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 2});
  WriteFile(folder / "empty.bmp", {});
  mkdir((folder / "album.jpg").c_str(), 0755);
  mkfifo((folder / "pipe.jpg").c_str(), 0600);
  WriteFile(folder / kLongName, ReadFile(TestData("photos/imaging_branches.jpg")));
  std::vector<std::string> arguments;
  for (std::string argument : GetParam().arguments) {
    if (argument[0] == '$') argument = folder.Path() + argument.substr(1);
    arguments.push_back(argument);
  }
  std::string loadPath;
  for (const std::string& argument : arguments) loadPath += (loadPath.empty() ? "" : " ") + argument;

  Create(arguments);
  const std::vector<TShownBox> boxes = TakeShownBoxes();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].caption, "Orvessa");
  EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
  const std::string expected = FormatText(GetParam().message, {loadPath});
  EXPECT_EQ(boxes[0].text.substr(0, expected.size()), expected);
  EXPECT_EQ(boxes[0].text.back(), '.');
  EXPECT_EQ(fForm->Image2->Picture()->Graphic(), nullptr);

  fForm->Timer1Timer(fForm->Timer1);
  EXPECT_FALSE(fForm->Visible());
  EXPECT_EQ(fForm->Timer1->Tag, 0);
  const std::vector<std::uint8_t> none;
  struct stat info {};
  for (const char* name : {"Orvessa ～ notes.jpg", "Orvessa ～ broken.jpg", "Orvessa ～ empty.jpg",
                           "Orvessa ～ album.jpg", "Orvessa ～ pipe.jpg", "Orvessa ～ missing.jpg"}) {
    EXPECT_NE(stat((folder / std::string(name)).c_str(), &info), 0) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoPhotoTest,
    ::testing::Values(NoPhotoCase{"Missing", {"$/missing.jpg"}, "ファイル %s が見つかりません"},
                      // There, but no file: named for what it is not.
                      NoPhotoCase{"Folder", {"$/album.jpg"}, "ファイル %s は BMP または JPEG 画像ではありません"},
                      NoPhotoCase{"Fifo", {"$/pipe.jpg"}, "ファイル %s は BMP または JPEG 画像ではありません"},
                      NoPhotoCase{"TwoFiles", {"$/broken.jpg", "$/notes.txt"}, "ファイル %s が見つかりません"},
                      NoPhotoCase{"OtherKind", {"$/notes.txt"}, "ファイル %s は BMP または JPEG 画像ではありません"},
                      // Named as a picture, but its first bytes show none:
                      // the box says which kinds are taken.
                      NoPhotoCase{"TextNamedPng", {"$/notes.png"}, std::string(kNotAKnownPictureText)},
                      NoPhotoCase{"DamagedJpeg", {"$/broken.jpg"}, "JPEG エラー #"},
                      NoPhotoCase{"NameTooLongForTheMount", {"$/" + kLongName},
                                  "ファイル %s は名前が長すぎて、保存するファイルの名前を付けられません"},
                      NoPhotoCase{"EmptyBitmap", {"$/empty.bmp"}, "ビットマップイメージが不正です"}),
    [](const ::testing::TestParamInfo<NoPhotoCase>& parameter) { return parameter.param.name; });

// A photo is read as what its first bytes show, whatever it is called: a
// PNG or WebP saved from the web as .jpg, a phone's HEIC renamed .JPG, a
// scan renamed .bmp. What the window lays in is what the picture gives
// under its own name, grayed in the monochrome edition.
struct RenamedCase {
  std::string name;
  std::string make;  // a shell command that makes "$in" (the photo) into "$out"
  std::string named;
};

class RenamedPhotoTest : public MainWindowTest, public ::testing::WithParamInterface<RenamedCase> {};

TEST_P(RenamedPhotoTest, IsMountedAsWhatItHolds) {
  ScratchFolder folder;
  const std::string original = folder / "original";
  RunTool("in=" + ShellQuote(TestData("photos/imaging_branches.jpg")) + " out=" + ShellQuote(original) + "; " +
          GetParam().make);
  const std::string renamed = folder / GetParam().named;
  WriteFile(renamed, ReadFile(original));
  Create({renamed});
  EXPECT_TRUE(TakeShownBoxes().empty());
  const auto* shown = dynamic_cast<const TBitmap*>(fForm->Image2->Picture()->Graphic());
  ASSERT_NE(shown, nullptr);

  TPicture proper;
  proper.DrawSizes = PhotoDrawSizes();
  proper.LoadFromFile(original);
  TBitmap expected;
  expected.Assign(proper.Graphic());
#if MonochromeEdition
  const TPixelRows pixels = expected.Pixels();
  orvessa::ToMonochrome(pixels.data, pixels.width, pixels.height, pixels.stride);
#endif
  EXPECT_EQ(shown->Width(), 600);
  EXPECT_EQ(shown->Height(), 400);
  EXPECT_TRUE(DrawAlike(*shown, expected, PhotoDrawSizes()));

  // The mount is named after the photo as always.
  TickUntilArrival();
  struct stat info {};
  const std::string stem = GetParam().named.substr(0, GetParam().named.rfind('.'));
  EXPECT_EQ(stat((folder / ("Orvessa ～ " + stem + ".jpg")).c_str(), &info), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RenamedPhotoTest,
    ::testing::Values(RenamedCase{"PngNamedJpg", "convert \"$in\" png:\"$out\"", "photo.jpg"},
                      RenamedCase{"WebPNamedJpg", "cwebp -quiet \"$in\" -o \"$out\"", "saved from the web.jpg"},
                      RenamedCase{"HeicNamedJpg", "convert \"$in\" \"$out.png\" && heif-enc -q 80 \"$out.png\" -o \"$out\" >/dev/null",
                                  "IMG_0001.JPG"},
                      RenamedCase{"TiffNamedBmp", "convert \"$in\" -compress lzw tiff:\"$out\"", "scan.bmp"},
                      RenamedCase{"PngNamedBmp", "convert \"$in\" png:\"$out\"", "screenshot.bmp"},
                      RenamedCase{"GifNamedJpeg", "convert \"$in\" gif:\"$out\"", "animation.jpeg"},
                      RenamedCase{"HeicNamedHeic", "convert \"$in\" \"$out.png\" && heif-enc -q 80 \"$out.png\" -o \"$out\" >/dev/null",
                                  "cat.heic"}),
    [](const ::testing::TestParamInfo<RenamedCase>& parameter) { return parameter.param.name; });

// The photo and its arrangement.

// The photo as this edition lays it into `place` of the mount: stretched,
// and gray in the monochrome edition.
TBitmap LaidIn(const TBitmap& photo, const TRect& place) {
  TBitmap stretched = Drawn(photo, {place.Width(), place.Height()});
#if MonochromeEdition
  for (int y = 0; y < place.Height(); ++y) {
    std::uint8_t* row = stretched.ScanLine(y);
    for (int x = 0; x < place.Width() * 3; x += 3) {
      row[x] = row[x + 1] = row[x + 2] = static_cast<std::uint8_t>((59 * row[x + 1] + 30 * row[x + 2] + 11 * row[x]) / 100);
    }
  }
#endif
  return stretched;
}

// What the window shows in `place`.
TBitmap Shown(const TBitmap& client, const TRect& place) {
  TBitmap part;
  part.SetSize(place.Width(), place.Height());
  for (int y = 0; y < place.Height(); ++y) {
    std::memcpy(part.ScanLine(y), client.ScanLine(place.Top + y) + place.Left * 3, static_cast<std::size_t>(place.Width()) * 3);
  }
  return part;
}

// A mount's name of exactly 255 bytes, the most a folder takes, is saved.
TEST_F(MainWindowTest, TheLongestMountNameIsSaved) {
  ScratchFolder folder;
  const std::string name = std::string(239, 'a');
  WriteFile(folder / (name + ".jpg"), ReadFile(TestData("photos/imaging_branches.jpg")));
  Create({folder / (name + ".jpg")});
  EXPECT_TRUE(TakeShownBoxes().empty());
  TickUntilArrival();
  const std::string output = "Orvessa ～ " + name + ".jpg";
  ASSERT_EQ(output.size(), 255U);
  EXPECT_TRUE(FileExists(folder / output));
}

TEST_F(MainWindowTest, LaysTheLandscapePhotoInAndSavesWhatIsShown) {
  ScratchFolder folder;
  const std::string source = folder / "branches.jpg";
  WriteFile(source, ReadFile(TestData("photos/imaging_branches.jpg")));
  WriteFile(folder / "Orvessa ～ branches.jpg", {'o', 'l', 'd'});
  Create({source});
  EXPECT_EQ(fForm->SourcePath, source + " ");
  EXPECT_EQ(fForm->SourceExt, ".jpg ");
  EXPECT_TRUE(TakeShownBoxes().empty());
  EXPECT_EQ(fForm->Image2->Picture()->Width(), 600);
  EXPECT_EQ(fForm->Image2->Picture()->Height(), 400);

  const int ticks = TickUntilArrival();
  EXPECT_GT(ticks, 1);
  EXPECT_TRUE(fForm->Image3->Visible());
  EXPECT_FALSE(fForm->Image4->Visible());
  EXPECT_EQ(fForm->Image2->Left(), kLandscapePlace.Left);
  EXPECT_EQ(fForm->Image2->Top(), kLandscapePlace.Top);
  EXPECT_EQ(fForm->Image2->Width(), kLandscapePlace.Width());
  EXPECT_EQ(fForm->Image2->Height(), kLandscapePlace.Height());
  EXPECT_EQ(fForm->Timer1->Tag, 1);
  EXPECT_FALSE(fForm->Visible());  // closed after the save

  // The report of the save.
  const std::vector<TShownBox> boxes = TakeShownBoxes();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].text, "600 x 600 のOrvessa形式で保存しました。");
  EXPECT_EQ(boxes[0].caption, "Orvessa");
  EXPECT_EQ(boxes[0].icon, BoxIcon::None);

  // What was saved is the composition the window shows, encoded at 80.
  const TBitmap& shown = fForm->ClientImage();
  const auto* captured = dynamic_cast<const TBitmap*>(fForm->Image1->Picture()->Graphic());
  ASSERT_NE(captured, nullptr);
  EXPECT_EQ(FirstDifference(*captured, shown), -1);
  TJPEGImage expected;
  expected.Assign(&shown);
  expected.CompressionQuality = 80;
  EXPECT_EQ(ReadFile(folder / "Orvessa ～ branches.jpg"), expected.Compress());

  // The composition: the frame 1:1, the photo laid into its place.
  const TBitmap photo = LaidIn(DecodeJpeg(source), kLandscapePlace);
  TBitmap composed;
  composed.Assign(fForm->Image3->Picture()->Graphic());
  for (int y = 0; y < photo.Height(); ++y) {
    std::memcpy(composed.ScanLine(kLandscapePlace.Top + y) + kLandscapePlace.Left * 3, photo.ScanLine(y),
                static_cast<std::size_t>(photo.Width()) * 3);
  }
  EXPECT_EQ(FirstDifference(composed, shown), -1);
}

struct ArrangementCase {
  int width;
  int height;
  bool landscape;
};

class ArrangementTest : public MainWindowTest, public ::testing::WithParamInterface<ArrangementCase> {};

TEST_P(ArrangementTest, WiderThanTallIsLandscape) {
  ScratchFolder folder;
  TBitmap picture;
  picture.SetSize(GetParam().width, GetParam().height);
  TJPEGImage jpeg;
  jpeg.Assign(&picture);
  jpeg.SaveToFile(folder / "p.jpg");
  Create({folder / "p.jpg"});
  fForm->Timer1->SetEnabled(false);
  fForm->Timer1Timer(fForm->Timer1);
  EXPECT_EQ(fForm->Image3->Visible(), GetParam().landscape);
  EXPECT_EQ(fForm->Image4->Visible(), !GetParam().landscape);
  const TRect& place = GetParam().landscape ? kLandscapePlace : kPortraitPlace;
  EXPECT_EQ(fForm->Image2->Width(), place.Width());
  EXPECT_EQ(fForm->Image2->Height(), place.Height());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ArrangementTest,
                         ::testing::Values(ArrangementCase{1000, 1000, false}, ArrangementCase{1001, 1000, true},
                                           ArrangementCase{1000, 1001, false}, ArrangementCase{1, 1, false},
                                           ArrangementCase{2, 1, true}),
                         [](const ::testing::TestParamInfo<ArrangementCase>& p) {
                           return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

// The window draws its own tool-window frame, so its outer measure is known
// before it is ever shown, and the slide reckons with it from the first tick.
TEST_F(MainWindowTest, TheOuterMeasureIsKnownBeforeTheWindowIsShown) {
  SetArguments({});
  TMainForm1 form(nullptr);
  const FormWindow& window = FormWindowOf(form);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(form.Width(), 606);
  EXPECT_EQ(form.Height(), 622);
  EXPECT_EQ(form.ClientWidth(), 600);
  EXPECT_EQ(form.ClientHeight(), 600);
  EXPECT_EQ(window.ClientOrigin(), QPoint(3, 19));
  // The close box lies in the caption bar, at its right end.
  const QRect close = window.CloseBox();
  EXPECT_GE(close.top(), 3);
  EXPECT_LE(close.bottom(), 18);
  EXPECT_GT(close.left(), 560);
  EXPECT_LE(close.right(), 602);
}

struct SlideCase {
  orvessa::ArrivalEdge edge;
  const char* name;
  int parkedLeft, parkedTop;  // after the first tick's parking, before its step
  int ticks;                  // the tick that arrives
  int arrivedLeft, arrivedTop;
};

class SlideTest : public MainWindowTest, public ::testing::WithParamInterface<SlideCase> {};

// 1024 x 768 screen, 606 x 622 window.
TEST_P(SlideTest, ParksByTheOuterMeasureAndStopsWhereTheStepsEnd) {
  ScratchFolder folder;
  const std::string source = folder / "rocket.jpg";
  WriteFile(source, ReadFile(TestData("photos/skimage_rocket.jpg")));
  Create({source});
  fForm->ArrivalEdge = GetParam().edge;
  fForm->Timer1->SetEnabled(false);
  fForm->Timer1Timer(fForm->Timer1);
  const int step = 32;
  const int dx = GetParam().edge == orvessa::FromLeft ? step : GetParam().edge == orvessa::FromRight ? -step : 0;
  const int dy = GetParam().edge == orvessa::FromTop ? step : GetParam().edge == orvessa::FromBottom ? -step : 0;
  EXPECT_EQ(fForm->Left(), GetParam().parkedLeft + dx);
  EXPECT_EQ(fForm->Top(), GetParam().parkedTop + dy);
  fForm->Timer1->SetEnabled(true);
  EXPECT_EQ(1 + TickUntilArrival(), GetParam().ticks);
  EXPECT_EQ(fForm->Left(), GetParam().arrivedLeft);
  EXPECT_EQ(fForm->Top(), GetParam().arrivedTop);
  EXPECT_EQ(TakeShownBoxes().size(), 1U);  // the report
}

INSTANTIATE_TEST_SUITE_P(Edges, SlideTest,
                         ::testing::Values(SlideCase{orvessa::FromLeft, "FromLeft", -626, 73, 28, 238, 73},
                                           SlideCase{orvessa::FromTop, "FromTop", 209, -642, 24, 209, 94},
                                           // Right and bottom park beyond the screen's own edge.
                                           SlideCase{orvessa::FromRight, "FromRight", 1644, 73, 46, 204, 73},
                                           SlideCase{orvessa::FromBottom, "FromBottom", 209, 1388, 43, 209, 44}),
                         [](const ::testing::TestParamInfo<SlideCase>& parameter) { return parameter.param.name; });

const char* const kOrientationNames[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                         "LeftTop", "RightTop", "RightBottom", "LeftBottom"};

struct TaggedCase {
  std::string photo;
  int orientation;
  bool landscape;  // as viewers show it
};

class TaggedPhotoTest : public MainWindowTest, public ::testing::WithParamInterface<TaggedCase> {};

// A photo its camera tagged to be turned lies in the mount as every viewer
// shows it: the arrangement follows its turned sides, and the window shows
// djpeg's decode turned by ImageMagick, in this edition's colours.
TEST_P(TaggedPhotoTest, IsLaidInTurned) {
  ScratchFolder folder;
  const std::string path = folder / "photo.jpg";
  WriteFile(path, ReadFile(TestData(GetParam().photo)));
  RunTool("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(GetParam().orientation) + " " +
          ShellQuote(path));
  RunTool("djpeg -dct float -bmp -outfile " + ShellQuote(folder / "stored.bmp") + " " + ShellQuote(path));
  RunTool("convert " + ShellQuote(folder / "stored.bmp") + " -orient " + kOrientationNames[GetParam().orientation] +
          " -auto-orient -type TrueColor " + ShellQuote("bmp3:" + folder / "upright.bmp"));
  const TBitmap upright = ReadSimpleBmp(ReadFile(folder / "upright.bmp"));

  Create({path});
  EXPECT_EQ(fForm->Image2->Picture()->Width(), upright.Width());
  EXPECT_EQ(fForm->Image2->Picture()->Height(), upright.Height());
  fForm->Timer1->SetEnabled(false);
  fForm->Timer1Timer(fForm->Timer1);
  EXPECT_EQ(fForm->Image3->Visible(), GetParam().landscape);
  EXPECT_EQ(fForm->Image4->Visible(), !GetParam().landscape);
  const TRect& place = GetParam().landscape ? kLandscapePlace : kPortraitPlace;
  EXPECT_EQ(FirstDifference(Shown(fForm->ClientImage(), place), LaidIn(upright, place)), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, TaggedPhotoTest,
    ::testing::Values(TaggedCase{"photos/imaging_branches.jpg", 1, true},
                      TaggedCase{"photos/imaging_branches.jpg", 2, true},
                      TaggedCase{"photos/imaging_branches.jpg", 3, true},
                      TaggedCase{"photos/imaging_branches.jpg", 4, true},
                      TaggedCase{"photos/imaging_branches.jpg", 5, false},
                      TaggedCase{"photos/imaging_branches.jpg", 6, false},
                      TaggedCase{"photos/imaging_branches.jpg", 7, false},
                      TaggedCase{"photos/imaging_branches.jpg", 8, false},
                      // A portrait photo stored portrait, and turned.
                      TaggedCase{"photos/friends_by_Aitzol_Berasategi.jpg", 1, false},
                      TaggedCase{"photos/friends_by_Aitzol_Berasategi.jpg", 6, true},
                      TaggedCase{"photos/friends_by_Aitzol_Berasategi.jpg", 7, true}),
    [](const ::testing::TestParamInfo<TaggedCase>& p) {
      return FileCaseName(p.param.photo) + "_" + std::to_string(p.param.orientation);
    });

// A photo in Adobe RGB is laid in converted to sRGB (the conversion itself
// is checked against Little CMS elsewhere); the monochrome edition grays the
// converted pixels. The unconverted photo would look visibly duller.
TEST_F(MainWindowTest, LaysTheProfiledPhotoInConverted) {
  const std::string path = TestData("photos/skimage_rocket.jpg");
  Create({path});
  fForm->Timer1->SetEnabled(false);
  fForm->Timer1Timer(fForm->Timer1);
  const TBitmap shown = Shown(fForm->ClientImage(), kLandscapePlace);
  EXPECT_EQ(FirstDifference(shown, LaidIn(DecodeJpeg(path), kLandscapePlace)), -1);

  ScratchFolder folder;
  WriteFile(folder / "stored.jpg", ReadFile(path));
  RunTool("exiftool -q -q -overwrite_original -ICC_Profile= " + ShellQuote(folder / "stored.jpg"));
  const TBitmap unconverted = LaidIn(DecodeJpeg(folder / "stored.jpg"), kLandscapePlace);
  long long total = 0;
  for (int y = 0; y < shown.Height(); ++y) {
    for (int x = 0; x < shown.Width() * 3; ++x) total += std::abs(shown.ScanLine(y)[x] - unconverted.ScanLine(y)[x]);
  }
  EXPECT_GE(static_cast<double>(total) / (3.0 * shown.Width() * shown.Height()), 2.0);
}

TEST_F(MainWindowTest, TheScreenSizeIsTheOffscreenOne) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
}

struct SaveFaultCase {
  std::string name;
  // Done after the photo was read and before the window arrives.
  std::function<void(const std::string& folder)> spoil;
};

class FailedSaveTest : public MainWindowTest, public ::testing::WithParamInterface<SaveFaultCase> {};

TEST_P(FailedSaveTest, SaysSoAndLeavesTheWindowInTheMiddle) {
  ScratchFolder scratch;
  const std::string folder = scratch / "photos";
  mkdir(folder.c_str(), 0755);
  const std::string source = folder + "/branches.jpg";
  const std::string output = folder + "/Orvessa ～ branches.jpg";
  WriteFile(source, ReadFile(TestData("photos/imaging_branches.jpg")));
  Create({source});
  GetParam().spoil(folder);
  TickUntilArrival();
  const std::vector<TShownBox> boxes = TakeShownBoxes();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
  EXPECT_EQ(boxes[0].text, "ファイル " + output + " を作成できません.");
  // Timer off, not closed: the window stays until the user closes it.
  EXPECT_FALSE(fForm->Timer1->Enabled());
  EXPECT_EQ(fForm->Timer1->Tag, 1);
  EXPECT_TRUE(fForm->Visible());
  // Nothing was left behind.
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    EXPECT_EQ(std::system(("test $(ls -A " + ShellQuote(folder) + " | grep -c orvessa-save) = 0").c_str()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedSaveTest,
    ::testing::Values(SaveFaultCase{"FolderAtTheOutputName",
                                    [](const std::string& folder) {
                                      mkdir((folder + "/Orvessa ～ branches.jpg").c_str(), 0755);
                                    }},
                      SaveFaultCase{"PhotoFolderRemoved",
                                    [](const std::string& folder) {
                                      ASSERT_EQ(std::system(("rm -rf " + ShellQuote(folder)).c_str()), 0);
                                    }}),
    [](const ::testing::TestParamInfo<SaveFaultCase>& parameter) { return parameter.param.name; });

}  // namespace
