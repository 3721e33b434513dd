// The JPEG picture over libjpeg: decoding as libjpeg's own tools do,
// keeping only what is drawn, refusing bombs, and encoding exactly as cjpeg.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>

#include "CaseName.h"
#include "Drawing.h"
#include "Exceptions.h"
#include "JpegImage.h"
#include "JpegScanData.h"
#include "PhotoPlaces.h"
#include "Picture.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

const TDrawSizes kPhotoSizes = PhotoDrawSizes();

// The message `jpeg` is refused with when decoded for `drawSizes`, or
// "(decoded)".
std::string RefusalOf(TJPEGImage& jpeg, const TDrawSizes& drawSizes) {
  jpeg.DrawSizes = drawSizes;
  TBitmap bitmap;
  try {
    bitmap.Assign(&jpeg);
  } catch (const EInvalidGraphic& e) {
    return e.Message();
  }
  return "(decoded)";
}

class JpegCodingTest : public ::testing::TestWithParam<std::string> {};

// Same library, same settings: the pixels djpeg -dct float gives. A colour
// profile is taken out of the file first: converting from it is tested on
// its own.
TEST_P(JpegCodingTest, DecodesAsDjpegWithFloatDct) {
  std::string path = TestData(GetParam());
  ScratchFolder folder;
  const std::vector<std::uint8_t> file = ReadFile(path);
  const std::string signature = "ICC_PROFILE";
  if (std::search(file.begin(), file.end(), signature.begin(), signature.end()) != file.end()) {
    WriteFile(folder / "photo.jpg", file);
    path = folder / "photo.jpg";
    RunTool("exiftool -q -q -overwrite_original -ICC_Profile= " + ShellQuote(path));
  }
  const TBitmap ours = DecodeJpeg(path);
  const TBitmap theirs = ReadSimpleBmp([&] {
    const std::string out = RunTool("djpeg -dct float -bmp " + ShellQuote(path));
    return std::vector<std::uint8_t>(out.begin(), out.end());
  }());
  ASSERT_EQ(ours.Width(), theirs.Width());
  ASSERT_EQ(ours.Height(), theirs.Height());
  EXPECT_EQ(FirstDifference(ours, theirs), -1);
}

// Keeping only the drawn rows and columns changes no drawn pixel.
TEST_P(JpegCodingTest, SampledDecodeDrawsAsTheFullDecode) {
  const std::string path = TestData(GetParam());
  const TBitmap full = DecodeJpeg(path);
  const TBitmap sampled = DecodeJpeg(path, kPhotoSizes);
  EXPECT_EQ(sampled.Width(), full.Width());
  EXPECT_EQ(sampled.Height(), full.Height());
  EXPECT_TRUE(DrawAlike(sampled, full, kPhotoSizes));
}

INSTANTIATE_TEST_SUITE_P(
    Codings, JpegCodingTest,
    ::testing::Values("jpeg/go_video-001.jpeg", "jpeg/go_video-001.progressive.jpeg", "jpeg/go_video-001.221212.jpeg",
                      "jpeg/go_video-001.q50.410.jpeg", "jpeg/go_video-001.q50.410.progressive.jpeg",
                      "jpeg/go_video-001.q50.411.jpeg", "jpeg/go_video-001.q50.411.progressive.jpeg",
                      "jpeg/go_video-001.q50.420.jpeg", "jpeg/go_video-001.q50.420.progressive.jpeg",
                      "jpeg/go_video-001.q50.422.jpeg", "jpeg/go_video-001.q50.422.progressive.jpeg",
                      "jpeg/go_video-001.q50.440.jpeg", "jpeg/go_video-001.q50.440.progressive.jpeg",
                      "jpeg/go_video-001.q50.444.jpeg", "jpeg/go_video-001.rgb.jpeg",
                      "jpeg/go_video-001.separate.dc.progression.progressive.jpeg", "jpeg/go_video-005.gray.jpeg",
                      "jpeg/go_video-005.gray.q50.2x2.progressive.jpeg", "jpeg/gdkpixbuf_cat_gray.jpg",
                      "jpeg/go_video-001.cmyk.jpeg", "jpeg/gtk4_image-cmyk.jpeg", "jpeg/wx_cmyk_ycck.jpg",
                      "jpeg/forensics_empty_161x1.jpg", "jpeg/jxl_1x1_exif_xmp.jpg", "jpeg/sdl2image_sample.jpg",
                      // Every component sampling rows in pairs, taller than
                      // the skips of the photo's draw sizes need.
                      "jpeg/rocket_tall.gray.1x2.jpg", "jpeg/rocket_tall.gray.2x2.progressive.jpg",
                      "jpeg/rocket_tall.2x2-1x2-1x2.jpg", "jpeg/rocket_tall.1x2-1x2-1x2.progressive.jpg",
                      "photos/imaging_branches.jpg", "photos/skimage_rocket.jpg",
                      "photos/friends_by_Aitzol_Berasategi.jpg"),
    [](const ::testing::TestParamInfo<std::string>& parameter) { return FileCaseName(parameter.param); });

TEST(JpegDecode, HeaderGivesTheSizeBeforeDecoding) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(TestData("photos/seeding_by_Clements_Engelhardt.jpg"));
  EXPECT_EQ(jpeg.Width(), 5312);
  EXPECT_EQ(jpeg.Height(), 2988);
}

TEST(JpegDecode, LargePhotoKeepsOnlyWhatIsDrawn) {
  const TBitmap sampled = DecodeJpeg(TestData("photos/seeding_by_Clements_Engelhardt.jpg"), kPhotoSizes);
  EXPECT_TRUE(sampled.IsSampled());
  // At most every column and row one of the two draws picks.
  EXPECT_LE(sampled.Pixels().width, kPhotoSizes[0].cx + kPhotoSizes[1].cx);
  EXPECT_LE(sampled.Pixels().height, kPhotoSizes[0].cy + kPhotoSizes[1].cy);
}

TEST(JpegDecode, ClaimedGigapixelsAreRefusedAtOnce) {
  // 64250 x 64250 pixels claimed by 1,407 bytes.
  TJPEGImage jpeg;
  jpeg.LoadFromFile(TestData("jpeg-damaged/gdkpixbuf_issue205.jpg"));
  const std::string refusal = RefusalOf(jpeg, {});
  EXPECT_NE(refusal.find("64250"), std::string::npos) << refusal;
}

// Inputs the fuzzers found that cost seconds and gigabytes: a header that
// claims far more blocks than the file could hold, and a file that passes
// over its blocks a thousand times. Each must fail fast with its own
// message, whether it is read from a file or from memory.
enum class Padding {
  None,
  InLastScan,  // zero bytes at the end of the last scan's data
  Comments,    // comment segments after the start of image
};

struct CostlyCase {
  std::string file;
  int claimedSide;  // 0, or the side its frame header is made to claim
  Padding padding;
  std::size_t paddingBytes;
  std::string message;
};

// Sets the width and height of a file's first progressive frame header.
void ClaimSide(std::vector<std::uint8_t>& bytes, int side) {
  for (std::size_t i = 0; i + 9 <= bytes.size(); ++i) {
    if (bytes[i] != 0xFF || bytes[i + 1] != 0xC2) continue;
    for (const std::size_t at : {i + 5, i + 7}) {
      bytes[at] = static_cast<std::uint8_t>(side >> 8);
      bytes[at + 1] = static_cast<std::uint8_t>(side & 0xFF);
    }
    return;
  }
  FAIL() << "no progressive frame header";
}

void Pad(std::vector<std::uint8_t>& bytes, Padding padding, std::size_t count) {
  if (padding == Padding::InLastScan) {
    ASSERT_GE(bytes.size(), 2U);
    ASSERT_EQ(bytes[bytes.size() - 2], 0xFF);
    ASSERT_EQ(bytes[bytes.size() - 1], 0xD9);
    bytes.insert(bytes.end() - 2, count, 0);
  } else if (padding == Padding::Comments) {
    std::vector<std::uint8_t> comments;
    while (count > 0) {
      const std::size_t text = std::min<std::size_t>(count, 65533);
      comments.insert(comments.end(), {0xFF, 0xFE, static_cast<std::uint8_t>((text + 2) >> 8),
                                       static_cast<std::uint8_t>((text + 2) & 0xFF)});
      comments.insert(comments.end(), text, ' ');
      count -= text;
    }
    bytes.insert(bytes.begin() + 2, comments.begin(), comments.end());
  }
}

class JpegCostlyTest : public ::testing::TestWithParam<CostlyCase> {};

TEST_P(JpegCostlyTest, IsRefusedWithItsReason) {
  std::vector<std::uint8_t> bytes = ReadFile(std::string(ORVESSA_FUZZ_REGRESSIONS_DIR) + "/" + GetParam().file);
  if (GetParam().claimedSide > 0) ClaimSide(bytes, GetParam().claimedSide);
  Pad(bytes, GetParam().padding, GetParam().paddingBytes);
  ScratchFolder folder;
  WriteFile(folder / "photo.jpg", bytes);
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "file" : "memory");
    TJPEGImage jpeg;
    if (fromFile) {
      jpeg.LoadFromFile(folder / "photo.jpg");
    } else {
      jpeg.LoadFromData(bytes);
    }
    EXPECT_EQ(RefusalOf(jpeg, kPhotoSizes), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FuzzFinds, JpegCostlyTest,
    ::testing::Values(CostlyCase{"fuzz_jpeg_intake/slow-2gb-coefficients-from-142-bytes.jpg", 0, Padding::None, 0,
                                 "画像のデータが大きさに対して少なすぎます（32768 × 32000 ピクセル、142 バイト）"},
                      CostlyCase{"fuzz_jpeg_intake/slow-1000-progressive-scans-16384x16384.jpg", 0, Padding::None, 0,
                                 "画像のデータが大きさに対して少なすぎます（16384 × 16384 ピクセル、12130 バイト）"},
                      // As 8192 x 8192 gray (2^20 blocks) the file is long
                      // enough once its last scan carries 8 KB more data,
                      // and 256 passes over its blocks are allowed.
                      CostlyCase{"fuzz_jpeg_intake/slow-1000-progressive-scans-16384x16384.jpg", 8192,
                                 Padding::InLastScan, 8192, "JPEG 画像のスキャンが多すぎます（257 個目で中止しました）"},
                      // 30000 x 30000 gray, 1.8 GB of coefficients, wants
                      // 110 KB of scan data: comments do not count.
                      CostlyCase{"fuzz_jpeg_intake/slow-2gb-coefficients-from-142-bytes.jpg", 30000, Padding::Comments,
                                 131072,
                                 "画像のデータが大きさに対して少なすぎます（30000 × 30000 ピクセル、131226 バイト）"}),
    [](const ::testing::TestParamInfo<CostlyCase>& p) {
      std::string name = FileCaseName(p.param.file);
      if (p.param.claimedSide > 0) name += "_as_" + std::to_string(p.param.claimedSide);
      if (p.param.padding == Padding::InLastScan) name += "_padded_in_scan";
      if (p.param.padding == Padding::Comments) name += "_padded_with_comments";
      return name;
    });

// What counts as picture data: the bytes inside scans, up to the first
// marker other than a restart, and nothing else in the file.
struct ScanBytesCase {
  std::string name;
  std::vector<std::uint8_t> file;
  long long scanBytes;
};

class JpegScanBytesTest : public ::testing::TestWithParam<ScanBytesCase> {};

TEST_P(JpegScanBytesTest, CountsOnlyTheScansData) {
  const std::vector<std::uint8_t>& file = GetParam().file;
  const TByteReader read = [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
    if (offset >= file.size()) return 0;
    const std::size_t copied = std::min<std::size_t>(count, file.size() - offset);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), copied, into);
    return copied;
  };
  EXPECT_EQ(CountScanBytes(read, 1 << 30), GetParam().scanBytes);
  // Counting may stop once enough is found.
  const long long enough = CountScanBytes(read, 2);
  EXPECT_EQ(enough >= 2, GetParam().scanBytes >= 2) << enough;
  EXPECT_LE(enough, GetParam().scanBytes);
}

// Start of image, a comment, a scan header (its 10 bytes are no data).
std::vector<std::uint8_t> ScanFile(std::initializer_list<std::uint8_t> after) {
  std::vector<std::uint8_t> file = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c', 0xFF, 0xDA, 0x00, 0x08,
                                    1,    1,    0,    0,    0x3F, 0};
  file.insert(file.end(), after);
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegScanBytesTest,
    ::testing::Values(ScanBytesCase{"DataUpToTheEnd", ScanFile({1, 2, 3, 0xFF, 0xD9}), 3},
                      ScanBytesCase{"RestartsDoNotEndTheScan", ScanFile({1, 0xFF, 0xD0, 2, 0xFF, 0xD7, 3, 0xFF, 0xD9}), 3},
                      ScanBytesCase{"StuffedByteIsData", ScanFile({1, 0xFF, 0x00, 2, 0xFF, 0xD9}), 3},
                      ScanBytesCase{"NothingAfterTheEnd", ScanFile({1, 0xFF, 0xD9, 5, 6, 7, 8}), 1},
                      ScanBytesCase{"CommentAfterTheScan", ScanFile({1, 0xFF, 0xFE, 0x00, 0x04, 9, 9, 0xFF, 0xD9}), 1},
                      ScanBytesCase{"JunkBetweenSegments",
                                    {0xFF, 0xD8, 7, 7, 7, 0xFF, 0xDA, 0x00, 0x02, 1, 1, 0xFF, 0xD9}, 2},
                      // libjpeg skips nothing for an application segment
                      // whose length is below 2, and reads on.
                      ScanBytesCase{"ShortLengthSkipsNothing",
                                    {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x02, 1, 0xFF, 0xD9}, 1},
                      ScanBytesCase{"NoScan", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 1, 2, 0xFF, 0xD9}, 0}),
    [](const ::testing::TestParamInfo<ScanBytesCase>& p) { return p.param.name; });

// A progressive colour picture too large for the decoder's memory: its
// coefficients (20000 x 20000, three full components: 2.4 GB) do not fit
// the budget, however much scan data follows. That is a picture too large,
// and the user is told so, not a bare library error number.
TEST(JpegDecode, PictureBeyondTheMemoryBudgetIsTooLarge) {
  std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  bytes.insert(bytes.end(), 64, 1);
  // SOF2: 8 bits, 20000 x 20000, three components sampled 1x1, table 0.
  for (const int b : {0xFF, 0xC2, 0x00, 0x11, 0x08, 0x4E, 0x20, 0x4E, 0x20, 0x03, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0}) {
    bytes.push_back(static_cast<std::uint8_t>(b));
  }
  // A DC table with one code, then the first DC scan of all components.
  for (const int b : {0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) {
    bytes.push_back(static_cast<std::uint8_t>(b));
  }
  for (const int b : {0xFF, 0xDA, 0x00, 0x0C, 0x03, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0}) {
    bytes.push_back(static_cast<std::uint8_t>(b));
  }
  // Enough scan data that the picture is not refused as mostly missing.
  bytes.insert(bytes.end(), 1 << 20, 0);
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  TJPEGImage jpeg;
  jpeg.LoadFromData(bytes);
  EXPECT_EQ(RefusalOf(jpeg, kPhotoSizes), "画像が大きすぎます（20000 × 20000 ピクセル）");
}

#ifndef _WIN32
// Header and pixels come from the one file that was opened: a name
// swapped for a FIFO between the two changes nothing (a reopened name
// would block on it for good). (Windows has no FIFOs among its files; its
// own test opens devices and renames the photo under way.)
TEST(JpegDecode, PixelsComeFromTheFileWhoseHeaderWasRead) {
  ScratchFolder folder;
  const std::string path = folder / "rocket.jpg";
  WriteFile(path, ReadFile(TestData("photos/skimage_rocket.jpg")));
  TJPEGImage jpeg;
  jpeg.LoadFromFile(path);
  ASSERT_EQ(rename(path.c_str(), (folder / "elsewhere.jpg").c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  alarm(20);  // a blocked open ends the test run instead of hanging it
  TBitmap bitmap;
  bitmap.Assign(&jpeg);
  alarm(0);
  EXPECT_EQ(FirstDifference(bitmap, DecodeJpeg(folder / "elsewhere.jpg", {})), -1);
  // A FIFO named like a photo is refused at once, by either reader.
  TPicture picture;
  for (const std::string name : {"pipe.jpg", "pipe.bmp"}) {
    ASSERT_EQ(mkfifo((folder / name).c_str(), 0600), 0);
    alarm(20);
    EXPECT_THROW(picture.LoadFromFile(folder / name), EFOpenError) << name;
    alarm(0);
  }
}
#endif

enum class Outcome {
  Loads,         // with warnings only
  LibraryError,  // EJPEG with libjpeg's message number
  NoPictureData  // refused before decoding: its scans hold (next to) nothing
};

struct DamagedCase {
  std::string file;
  Outcome outcome;
};

class JpegDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

// Errors become EJPEG with libjpeg's message number; warnings (a truncated
// file) are not fatal, as in libjpeg.
TEST_P(JpegDamagedTest, FailsWithTheLibraryMessageNumberOrLoadsWhatIsThere) {
  const std::string path = TestData(GetParam().file);
  try {
    const TBitmap bitmap = DecodeJpeg(path, kPhotoSizes);
    EXPECT_EQ(GetParam().outcome, Outcome::Loads);
    EXPECT_GT(bitmap.Width(), 0);
  } catch (const EJPEG& e) {
    EXPECT_EQ(GetParam().outcome, Outcome::LibraryError) << e.Message();
    EXPECT_EQ(e.Message(), "JPEG エラー #" + std::to_string(e.ErrorCode()));
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(GetParam().outcome, Outcome::NoPictureData) << e.Message();
    EXPECT_NE(e.Message().find("画像のデータが大きさに対して少なすぎます"), std::string::npos) << e.Message();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegDamagedTest,
    ::testing::Values(DamagedCase{"jpeg-damaged/gdkpixbuf_CVE-2017-2862.jpg", Outcome::LibraryError},
                      // Its one scan header is the file's last ten bytes.
                      DamagedCase{"jpeg-damaged/gdkpixbuf_bug775218.jpg", Outcome::NoPictureData},
                      DamagedCase{"jpeg-damaged/gdkpixbuf_premature-end.jpg", Outcome::Loads},
                      DamagedCase{"jpeg-damaged/go_video-001.progressive.truncated.jpeg", Outcome::Loads},
                      DamagedCase{"jpeg-damaged/goexif_exif-only-no-SOF.jpg", Outcome::LibraryError},
                      DamagedCase{"jpeg-damaged/skimage_truncated.jpg", Outcome::LibraryError}),
    [](const ::testing::TestParamInfo<DamagedCase>& p) { return FileCaseName(p.param.file); });

TEST(JpegDecode, EmptyAndNonJpegDataFail) {
  for (const std::vector<std::uint8_t>& data : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'B', 'M', 0, 0},
                                                std::vector<std::uint8_t>{0xFF, 0xD8}}) {
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.LoadFromData(data), EJPEG);
  }
}

// --- Encoding

// A picture with edges, gradients and noise, so that every table matters.
TBitmap TestPicture() {
  TBitmap composed = Drawn(DecodeJpeg(TestData("photos/skimage_rocket.jpg")), {600, 600});
  for (int y = 0; y < 600; y += 7) {
    std::uint8_t* row = composed.ScanLine(y);
    for (int x = 0; x < 600 * 3; x += 11) row[x] = static_cast<std::uint8_t>(x * y);
  }
  return composed;
}

TEST(JpegEncode, IsByteIdenticalToCjpegAtQuality80) {
  ScratchFolder folder;
  const TBitmap picture = TestPicture();
  WriteFile(folder / "in.bmp", WriteBmp24(picture, 0));
  const std::string theirs = RunTool("cjpeg -quality 80 " + ShellQuote(folder / "in.bmp"));

  TJPEGImage jpeg;
  jpeg.Assign(&picture);
  jpeg.CompressionQuality = 80;
  const std::vector<std::uint8_t> ours = jpeg.Compress();
  EXPECT_TRUE(ours == std::vector<std::uint8_t>(theirs.begin(), theirs.end()));
}

// Quantisation tables in zigzag order from the file's DQT segments.
std::vector<std::vector<int>> QuantisationTables(const std::vector<std::uint8_t>& file) {
  std::vector<std::vector<int>> tables;
  std::size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA) {
    const std::size_t length = (file[at + 2] << 8) | file[at + 3];
    if (file[at + 1] == 0xDB) {
      for (std::size_t p = at + 4; p + 65 <= at + 2 + length; p += 65) {
        EXPECT_EQ(file[p] >> 4, 0) << "8-bit tables only";
        tables.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(p + 1),
                            file.begin() + static_cast<std::ptrdiff_t>(p + 65));
      }
    }
    at += 2 + length;
  }
  return tables;
}

TEST(JpegEncode, WritesBaselineJfifWithStandardTablesForQuality80) {
  const TBitmap picture = TestPicture();
  TJPEGImage jpeg;
  jpeg.Assign(&picture);
  jpeg.CompressionQuality = 80;
  const std::vector<std::uint8_t> file = jpeg.Compress();

  // JFIF APP0 right after SOI: version 1.1, no density unit, aspect 1:1.
  ASSERT_GT(file.size(), 20U);
  EXPECT_EQ(file[2], 0xFF);
  EXPECT_EQ(file[3], 0xE0);
  EXPECT_EQ(std::string(file.begin() + 6, file.begin() + 11), std::string("JFIF\0", 5));
  EXPECT_EQ(file[13], 0);  // units
  EXPECT_EQ((file[14] << 8) | file[15], 1);
  EXPECT_EQ((file[16] << 8) | file[17], 1);

  // The IJG example tables (zigzag order), scaled by 40% for quality 80.
  const int luminance[64] = {16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
                             26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
                             56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
                             95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
  const int chrominance[64] = {17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99, 99, 99, 99, 99, 99, 99,
                               99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                               99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
  const auto scaled = [](const int* basic) {
    std::vector<int> table(64);
    for (int i = 0; i < 64; ++i) table[i] = std::clamp((basic[i] * 40 + 50) / 100, 1, 255);
    return table;
  };
  const auto tables = QuantisationTables(file);
  ASSERT_EQ(tables.size(), 2U);
  EXPECT_EQ(tables[0], scaled(luminance));
  EXPECT_EQ(tables[1], scaled(chrominance));

  // Baseline (SOF0), three components, luminance 2 x 2, chrominance 1 x 1.
  const std::uint8_t startOfFrame[] = {0xFF, 0xC0};
  const auto sof = std::search(file.begin(), file.end(), std::begin(startOfFrame), std::end(startOfFrame));
  ASSERT_NE(sof, file.end());
  EXPECT_EQ(sof[9], 3);
  EXPECT_EQ(sof[11], 0x22);
  EXPECT_EQ(sof[14], 0x11);
  EXPECT_EQ(sof[17], 0x11);
  // Decodes back to 600 x 600.
  TJPEGImage back;
  back.LoadFromData(file);
  EXPECT_EQ(back.Width(), 600);
  EXPECT_EQ(back.Height(), 600);
}

}  // namespace
