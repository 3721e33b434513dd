#include "MainWindow1.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "Application.h"
#include "Arrangement.h"
#include "CommandLine.h"
#include "Dialogs.h"
#include "Edition.h"
#include "Exceptions.h"
#include "FileIO.h"
#include "InfoPage.h"
#include "JpegImage.h"
#include "Monochrome.h"
#include "OutputPath.h"
#include "PathPieces.h"
#include "PhotoPlaces.h"
#include "PictureReaders.h"
#include "SourceIntake.h"
#include "SystemServices.h"

#ifndef ORVESSA_INFO_SITE
#error "ORVESSA_INFO_SITE names the product site"
#endif

using orvessa::Extent;
using orvessa::Position;

TMainForm1* MainForm1 = nullptr;

namespace {

constexpr std::string_view kInstructionText = "アイコン（実行ファイル）上に画像ファイルをドロップしてください。";
constexpr std::string_view kQuestionText = "インフォメーションを参照しますか？";
constexpr std::string_view kSavedText = " のOrvessa形式で保存しました。";
constexpr std::string_view kFileNotFoundText = "ファイル %s が見つかりません";
constexpr std::string_view kNameTooLongText = "ファイル %s は名前が長すぎて、保存するファイルの名前を付けられません";

// The mounts this process has saved: photos dropped together are mounted in
// turn by one process, and none of their mounts may replace another's.
std::vector<std::string>& MountsOfThisDrop() {
  static std::vector<std::string> mounts;
  return mounts;
}

// Where the mount of `sourcePath` goes.
std::string MountPathFor(const std::string& sourcePath) {
  return orvessa::OutputPathAvoiding(sourcePath, MountsOfThisDrop(), kPathDelimiters, kFileNamesIgnoreCase);
}

// The current minute of the hour in local time.
int CurrentMinute() {
  const std::tm local = LocalTimeNow();
  char digits[8] = {};
  std::strftime(digits, sizeof digits, "%M", &local);
  // Decimal, so that "08" and "09" are 8 and 9.
  return static_cast<int>(std::strtol(digits, nullptr, 10));
}

}  // namespace

TMainForm1::TMainForm1(TComponent* Owner) : TForm(Owner) {
  ReadDefinition("MainWindow1.dfm");

  SourcePath.clear();
  SourceExt.clear();
  ArrivalEdge = orvessa::ChooseArrivalEdge(CurrentMinute());
  // Wait outside the screen, wholly: reckoned with the design size 600 x
  // 600, the window, taller by its caption bar and borders, would show its
  // bottom rows at the top edge until the first tick parks it by its real
  // size. That size is known as soon as the definition is read; the design
  // size stands in only where it is not.
  const Extent outer =
      Width() > 0 && Height() > 0 ? Extent{Width(), Height()} : Extent{orvessa::kDesignSize, orvessa::kDesignSize};
  const Position parked = orvessa::ParkingPosition(ArrivalEdge, ScreenSize(), outer);
  SetTop(parked.top);
  SetLeft(parked.left);
}

void TMainForm1::Publish(Published& published) {
  published.Field("Image1", Image1);
  published.Field("Image2", Image2);
  published.Field("Image3", Image3);
  published.Field("Image4", Image4);
  published.Field("Panel1", Panel1);
  published.Field("Button1", Button1);
  published.Field("Timer1", Timer1);
  published.Handler("FormCreate", [this](TObject* sender) { FormCreate(sender); });
  published.Handler("Timer1Timer", [this](TObject* sender) { Timer1Timer(sender); });
  published.Handler("Button1Click", [this](TObject* sender) { Button1Click(sender); });
}

void TMainForm1::FormCreate(TObject* /*Sender*/) {
  if (ParamCount() == 0) {
    ShowInformationPrompt();
    return;
  }

  std::vector<std::string> arguments;
  for (int i = 1; i <= ParamCount(); ++i) arguments.push_back(ParamStr(i));
  SourcePath = orvessa::BuildSourcePath(arguments);
  const std::string loadPath = orvessa::LoadPathOf(SourcePath);
  // Without a photo there is nothing to mount: say why, and the first tick
  // ends the run instead of saving an empty frame over a good mount.
  if (!FileExists(loadPath)) {
    // Something that is there but is no file (a folder, a FIFO) is named
    // for what it is not.
    throw Exception(FormatText(PathExists(loadPath) ? kNotAPictureFileText : kFileNotFoundText, {loadPath}));
  }

  // Windows opens "photo.jpg." and "photo.jpg " as "photo.jpg": the mount
  // is named after the file that was opened.
  if (kNamesLoseTrailingDots) {
    SourcePath = orvessa::BuildSourcePath({orvessa::WithoutTrailingDotsAndBlanks(loadPath, kPathDelimiters)});
  }

  const auto jpeg = std::make_unique<TJPEGImage>();
  const auto bitmap = std::make_unique<TBitmap>();
  SourceExt = orvessa::ExtractFileExt(SourcePath, kPathDelimiters);
  // The photo is opened once. What its first bytes show decides how it is
  // read, whatever it is called (a photo saved from the web as .jpg may be
  // a PNG or WebP); only for a file they show nothing known in does the
  // extension decide, as it always did, so that a damaged bitmap or JPEG is
  // still named for what it should have been.
  const auto photo = std::make_shared<TOpenedFile>(loadPath);
  TPictureKind kind = PictureKindOfFile(*photo);
  if (kind == TPictureKind::Unknown) {
    switch (orvessa::ClassifySource(SourceExt)) {
      case orvessa::SourceKind::Other:
        throw Exception(FormatText(kNotAKnownPictureText, {loadPath}));
      case orvessa::SourceKind::Bitmap:
        kind = TPictureKind::Bitmap;
        break;
      case orvessa::SourceKind::Jpeg:
        kind = TPictureKind::Jpeg;
        break;
    }
  }
  // The mount's name is longer than the photo's: one too long for the
  // folder would otherwise be found only once the window has slid in.
  const std::string output = MountPathFor(SourcePath);
  if (!SaveNameFits(orvessa::ExtractFilePath(output, kPathDelimiters),
                    orvessa::ExtractFileName(output, kPathDelimiters))) {
    throw Exception(FormatText(kNameTooLongText, {loadPath}));
  }
  if (kind == TPictureKind::Jpeg) {
    jpeg->LoadFromFile(photo);
    jpeg->DrawSizes = PhotoDrawSizes();
    bitmap->Assign(jpeg.get());
    Image2->Picture()->Assign(bitmap.get());
  } else {
    Image2->Picture()->DrawSizes = PhotoDrawSizes();
    Image2->Picture()->LoadFromFile(photo, loadPath, kind);
  }

  // Every reader hands over 24-bit pixels already; there is no other
  // format to convert from.
  bitmap->Assign(Image2->Picture()->Graphic());
#if MonochromeEdition
  const TPixelRows pixels = bitmap->Pixels();
  orvessa::ToMonochrome(pixels.data, pixels.width, pixels.height, pixels.stride);
#endif
  Image2->Picture()->Assign(bitmap.get());
}

void TMainForm1::ShowInformationPrompt() {
  MessageBeep(0);
  ShowMessage(std::string(kInstructionText));
  if (MessageDlg(std::string(kQuestionText), mtConfirmation, mbYes | mbNo) == mrYes) {
    const std::string address = orvessa::InfoPageAddress(ORVESSA_INFO_SITE, orvessa::ProgramNameOf(ParamStr(0), kPathDelimiters));
    ShellExecuteA(address.c_str());
  }
}

void TMainForm1::Timer1Timer(TObject* Sender) {
  // Nothing to mount (no file given, or it could not be read): end.
  if (ParamCount() == 0 || Image2->Picture()->Graphic() == nullptr) {
    MainForm1->Close();
    return;
  }

  if (Timer1->Tag == 0) {
    ApplyArrangement();
    const Position parked = orvessa::ParkingPosition(ArrivalEdge, ScreenSize(), OuterSize());
    MainForm1->SetTop(parked.top);
    MainForm1->SetLeft(parked.left);
    Timer1->Tag = 1;
  }

  const orvessa::SlideTick tick =
      orvessa::SlideStep(ArrivalEdge, ScreenSize(), OuterSize(), {MainForm1->Left(), MainForm1->Top()});
  if (!tick.arrived) {
    if (tick.position.left != MainForm1->Left()) MainForm1->SetLeft(tick.position.left);
    if (tick.position.top != MainForm1->Top()) MainForm1->SetTop(tick.position.top);
    return;
  }

  Timer1->SetEnabled(false);
  Button1Click(Sender);
  MainForm1->Close();
}

void TMainForm1::ApplyArrangement() {
  const TPicture* photo = Image2->Picture();
  const orvessa::Arrangement& arrangement = orvessa::ArrangementFor({photo->Width(), photo->Height()});
  (arrangement.landscape ? Image3 : Image4)->SetVisible(true);
  const orvessa::Bounds& place = arrangement.photo;
  Image2->SetBounds(place.left, place.top, place.width, place.height);
}

void TMainForm1::Button1Click(TObject* /*Sender*/) {
  auto jpeg = std::make_unique<TJPEGImage>();
  auto bitmap = std::make_unique<TBitmap>();

  const int width = MainForm1->ClientWidth();
  const int height = MainForm1->ClientHeight();
  Image1->Picture()->Assign(nullptr);
  Image1->SetAutoSize(false);
  Image1->SetWidth(width);
  Image1->SetHeight(height);
  Image1->Canvas()->CopyRect(Rect(0, 0, width, height), *MainForm1->Canvas(), Rect(0, 0, width, height));

  bitmap->Assign(Image1->Picture()->Graphic());
  jpeg->Assign(bitmap.get());
  jpeg->CompressionQuality = 80;
  const std::string output = MountPathFor(SourcePath);
  jpeg->SaveToFile(output);
  MountsOfThisDrop().push_back(output);
  jpeg.reset();
  bitmap.reset();

  MessageBeep(0);
  ShowMessage(std::to_string(width) + " x " + std::to_string(height) + std::string(kSavedText));
}

Extent TMainForm1::ScreenSize() const { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

Extent TMainForm1::OuterSize() const { return {MainForm1->Width(), MainForm1->Height()}; }
