// A JPEG's orientation tag and colour profile, against independent tools:
// djpeg decodes, ImageMagick turns (-orient, -auto-orient), exiftool tags
// copies and takes profiles out, and Little CMS converts the decoded pixels
// without any shortcut. The photo must come out as every viewer shows it,
// both when it is decoded whole and when only what is drawn is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

#include "CaseName.h"
#include "Drawing.h"
#include "JpegImage.h"
#include "PhotoPlaces.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

const TDrawSizes kPhotoSizes = PhotoDrawSizes();

// djpeg's decode with the settings the program uses.
TBitmap Djpeg(const std::string& path) {
  const std::string out = RunTool("djpeg -dct float -bmp " + ShellQuote(path));
  return ReadSimpleBmp(std::vector<std::uint8_t>(out.begin(), out.end()));
}

// Largest and mean difference of any channel; both must be full bitmaps of
// one size.
struct Difference {
  int largest = 256;
  double mean = 256;
};

Difference Compare(const TBitmap& a, const TBitmap& b) {
  Difference d;
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.IsSampled() || b.IsSampled()) return d;
  d.largest = 0;
  long long total = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const std::uint8_t* ra = a.ScanLine(y);
    const std::uint8_t* rb = b.ScanLine(y);
    for (int x = 0; x < a.Width() * 3; ++x) {
      const int difference = std::abs(ra[x] - rb[x]);
      d.largest = std::max(d.largest, difference);
      total += difference;
    }
  }
  d.mean = static_cast<double>(total) / (3.0 * a.Width() * a.Height());
  return d;
}

// --- Orientation

// How ImageMagick names each orientation tag value.
const char* const kOrientationNames[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                         "LeftTop", "RightTop", "RightBottom", "LeftBottom"};

// Copies of a photo tagged with every orientation (exiftool, in one run),
// and each one's picture as viewers show it: djpeg's decode of the photo,
// turned by ImageMagick.
class TaggedPhotos {
 public:
  explicit TaggedPhotos(const std::string& photo) {
    const std::string source = fFolder / "photo.jpg";
    WriteFile(source, ReadFile(TestData(photo)));
    std::string arguments;
    for (int o = 1; o <= 8; ++o) {
      arguments += "-n\n-Orientation=" + std::to_string(o) + "\n-o\n" + Tagged(o) + "\n" + source + "\n-execute\n";
    }
    WriteFile(fFolder / "arguments", std::vector<std::uint8_t>(arguments.begin(), arguments.end()));
    RunTool("exiftool -q -@ " + ShellQuote(fFolder / "arguments"));
    RunTool("djpeg -dct float -bmp -outfile " + ShellQuote(fFolder / "photo.bmp") + " " + ShellQuote(source));
    for (int o = 1; o <= 8; ++o) {
      const std::string turned = fFolder / ("turned" + std::to_string(o) + ".bmp");
      RunTool("convert " + ShellQuote(fFolder / "photo.bmp") + " -orient " + kOrientationNames[o] +
              " -auto-orient -type TrueColor " + ShellQuote("bmp3:" + turned));
      fUpright[static_cast<std::size_t>(o)] = ReadSimpleBmp(ReadFile(turned));
    }
  }
  std::string Tagged(int orientation) const { return fFolder / ("tagged" + std::to_string(orientation) + ".jpg"); }
  const TBitmap& Upright(int orientation) const { return fUpright[static_cast<std::size_t>(orientation)]; }

 private:
  ScratchFolder fFolder;
  TBitmap fUpright[9];
};

struct OrientationCase {
  std::string photo;
  int orientation;
};

class JpegOrientationTest : public ::testing::TestWithParam<OrientationCase> {
 protected:
  static const TaggedPhotos& Photos(const std::string& photo) {
    static std::map<std::string, std::unique_ptr<TaggedPhotos>> made;
    auto& photos = made[photo];
    if (!photos) photos = std::make_unique<TaggedPhotos>(photo);
    return *photos;
  }
};

// The reported size, the whole decode and what is kept for the photo's
// draw sizes are all those of the turned picture.
TEST_P(JpegOrientationTest, ComesOutAsViewersShowIt) {
  const TaggedPhotos& photos = Photos(GetParam().photo);
  const std::string tagged = photos.Tagged(GetParam().orientation);
  const TBitmap& upright = photos.Upright(GetParam().orientation);
  TJPEGImage jpeg;
  jpeg.LoadFromFile(tagged);
  EXPECT_EQ(jpeg.Width(), upright.Width());
  EXPECT_EQ(jpeg.Height(), upright.Height());

  const TBitmap whole = DecodeJpeg(tagged);
  EXPECT_EQ(FirstDifference(whole, upright), -1);

  const TBitmap sampled = DecodeJpeg(tagged, kPhotoSizes);
  EXPECT_TRUE(sampled.IsSampled());
  ASSERT_EQ(sampled.Width(), upright.Width());
  ASSERT_EQ(sampled.Height(), upright.Height());
  EXPECT_TRUE(DrawAlike(sampled, upright, kPhotoSizes));
}

std::vector<OrientationCase> OrientationCases() {
  std::vector<OrientationCase> cases;
  // A landscape photo (baseline) and a portrait one (progressive).
  for (const char* photo : {"photos/imaging_branches.jpg", "photos/friends_by_Aitzol_Berasategi.jpg"}) {
    for (int o = 1; o <= 8; ++o) cases.push_back({photo, o});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Tags, JpegOrientationTest, ::testing::ValuesIn(OrientationCases()),
                         [](const ::testing::TestParamInfo<OrientationCase>& p) {
                           return FileCaseName(p.param.photo) + "_" + std::to_string(p.param.orientation);
                         });

// --- Colour profiles

struct ErrorExit {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// The photo's profile as exiftool takes it out (chunks put together).
std::vector<std::uint8_t> ProfileOf(const std::string& path) {
  const std::string profile = RunTool("exiftool -b -ICC_Profile " + ShellQuote(path));
  return {profile.begin(), profile.end()};
}

// Little CMS's own conversion of the whole decoded photo, with no
// optimisation: libjpeg decodes as djpeg does (float DCT, block smoothing),
// to gray, RGB or CMYK as the file holds them, and every pixel goes from
// `profile` to Little CMS's sRGB.
TBitmap ReferenceConversion(const std::string& path, const std::vector<std::uint8_t>& profile) {
  TBitmap result;
  const std::vector<std::uint8_t> file = ReadFile(path);
  jpeg_decompress_struct info{};
  ErrorExit errors{};
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorExit*>(c->err)->jump, 1); };
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    ADD_FAILURE() << "libjpeg failed on " << path;
    return result;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));  // NOLINT(google-runtime-int)
  jpeg_read_header(&info, TRUE);
  info.dct_method = JDCT_FLOAT;
  cmsUInt32Number format = TYPE_RGB_8;
  if (info.jpeg_color_space == JCS_GRAYSCALE) {
    format = TYPE_GRAY_8;
  } else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    info.out_color_space = JCS_CMYK;
    format = info.saw_Adobe_marker ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
  } else {
    info.out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(&info);
  cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      from == nullptr ? nullptr
                      : cmsCreateTransform(from, format, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
  if (transform == nullptr) ADD_FAILURE() << "Little CMS refused the profile of " << path;
  result.SetSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) * info.output_components);
  JSAMPROW rows[1] = {row.data()};
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    if (transform != nullptr) cmsDoTransform(transform, row.data(), result.ScanLine(y), info.output_width);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (transform != nullptr) cmsDeleteTransform(transform);
  if (from != nullptr) cmsCloseProfile(from);
  cmsCloseProfile(srgb);
  return result;
}

// A profile file for Display P3 (the P3 primaries with D65 white and sRGB's
// tone curve), as phones embed it; made with Little CMS.
void WriteDisplayP3Profile(const std::string& path) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Display P3");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
  cmsMLUfree(description);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
}

// Photos with profiles, made or taken at test time.
enum class Made { AsIs, DisplayP3, GrayWithProfile, CmykInChunks, FloatingPointPipeline };

struct ProfileCase {
  std::string name;
  std::string photo;
  Made made;
  int tolerance = 2;  // levels from the unoptimised conversion
};

// Makes the case's photo in `folder`; returns its path.
std::string MakePhoto(const ProfileCase& c, const ScratchFolder& folder) {
  const std::string source = c.photo.rfind("assets/", 0) == 0 ? std::string(ORVESSA_ASSETS_DIR) + c.photo.substr(6)
                                                              : TestData(c.photo);
  const std::string path = folder / "photo.jpg";
  switch (c.made) {
    case Made::AsIs:
      WriteFile(path, ReadFile(source));
      break;
    case Made::DisplayP3:
      // The photo's colours in Display P3, the profile embedded.
      WriteDisplayP3Profile(folder / "p3.icc");
      RunTool("jpgicc -q95 -e -o" + ShellQuote(folder / "p3.icc") + " " + ShellQuote(source) + " " + ShellQuote(path) +
              " 2>/dev/null");
      break;
    case Made::GrayWithProfile:
      // Gray pixels that mean gamma-1.0 gray.
      RunTool("djpeg -grayscale " + ShellQuote(source) + " | cjpeg -quality 95 -outfile " + ShellQuote(path));
      RunTool("exiftool -q -overwrite_original " + ShellQuote("-ICC_Profile<=/usr/share/color/icc/Gray.icc") + " " +
              ShellQuote(path));
      break;
    case Made::CmykInChunks:
      // A separation for print; its 187 KB profile takes three chunks.
      RunTool("jpgicc -q95 -e -o/usr/share/color/icc/ghostscript/default_cmyk.icc " + ShellQuote(source) + " " +
              ShellQuote(path) + " 2>/dev/null");
      break;
    case Made::FloatingPointPipeline:
      // Curves and a matrix in floating point (D2B0), as Little CMS reads
      // first when a profile has them.
      WriteFile(path, ReadFile(source));
      RunTool("python3 " + ShellQuote(ORVESSA_HOSTILE_PROFILES) + " modest-pipeline " + ShellQuote(folder / "d2b0.icc"));
      RunTool("exiftool -q -overwrite_original " + ShellQuote("-ICC_Profile<=" + folder / "d2b0.icc") + " " +
              ShellQuote(path));
      break;
  }
  return path;
}

class JpegProfileTest : public ::testing::TestWithParam<ProfileCase> {};

// Within a level or two of Little CMS's own conversion, whole or sampled,
// and far from the pixels as stored.
TEST_P(JpegProfileTest, ConvertsToSrgbAsLittleCmsDoes) {
  ScratchFolder folder;
  const std::string path = MakePhoto(GetParam(), folder);
  const std::vector<std::uint8_t> profile = ProfileOf(path);
  ASSERT_FALSE(profile.empty());
  const TBitmap reference = ReferenceConversion(path, profile);
  const TBitmap ours = DecodeJpeg(path);
  const Difference fromReference = Compare(ours, reference);
  EXPECT_LE(fromReference.largest, GetParam().tolerance) << "mean " << fromReference.mean;
  EXPECT_LE(fromReference.mean, 0.5);

  TBitmap stored;
  if (GetParam().made != Made::CmykInChunks) {
    stored = Djpeg(path);
  } else {
    // The program's own conversion of unprofiled CMYK.
    WriteFile(folder / "plain.jpg", ReadFile(path));
    RunTool("exiftool -q -q -overwrite_original -ICC_Profile= " + ShellQuote(folder / "plain.jpg"));
    stored = DecodeJpeg(folder / "plain.jpg");
  }
  const Difference fromStored = Compare(ours, stored);
  EXPECT_GE(fromStored.mean, 1.5) << "largest " << fromStored.largest;
  std::printf("%s: from Little CMS's conversion at most %d (mean %.2f); from the stored pixels mean %.2f, at most %d\n",
              GetParam().name.c_str(), fromReference.largest, fromReference.mean, fromStored.mean,
              fromStored.largest);

  // Kept for the draw sizes, the kept pixels are converted alike.
  EXPECT_TRUE(DrawAlike(DecodeJpeg(path, kPhotoSizes), ours, kPhotoSizes));
}

INSTANTIATE_TEST_SUITE_P(
    Photos, JpegProfileTest,
    ::testing::Values(ProfileCase{"AdobeRgb", "photos/skimage_rocket.jpg", Made::AsIs},
                      ProfileCase{"AdobeRgbSample", "assets/sample/rocket.jpg", Made::AsIs},
                      ProfileCase{"DisplayP3", "photos/imaging_branches.jpg", Made::DisplayP3},
                      ProfileCase{"GrayProfile", "photos/imaging_branches.jpg", Made::GrayWithProfile},
                      // Its steep curve costs the precalculated table a
                      // level more in places (mean 0.05).
                      ProfileCase{"FloatingPointPipeline", "photos/imaging_branches.jpg", Made::FloatingPointPipeline,
                                  3},
                      // Little CMS's precalculated four-dimensional table,
                      // the one jpgicc uses too, is a few levels off in
                      // places (mean 0.3).
                      ProfileCase{"CmykProfileInThreeChunks", "photos/imaging_branches.jpg", Made::CmykInChunks, 4}),
    [](const ::testing::TestParamInfo<ProfileCase>& p) { return p.param.name; });

// jpgicc, Little CMS's own tool for JPEG files, converts the photo from its
// profile to sRGB with its own decode; the two agree but for the decoders'
// rounding and jpgicc's re-encoding at quality 100.
TEST(JpegProfile, AgreesWithJpgicc) {
  for (const ProfileCase& c : {ProfileCase{"AdobeRgb", "photos/skimage_rocket.jpg", Made::AsIs},
                               ProfileCase{"DisplayP3", "photos/imaging_branches.jpg", Made::DisplayP3}}) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = MakePhoto(c, folder);
    RunTool("jpgicc -q100 " + ShellQuote(path) + " " + ShellQuote(folder / "jpgicc.jpg") + " 2>/dev/null");
    const Difference d = Compare(DecodeJpeg(path), Djpeg(folder / "jpgicc.jpg"));
    std::printf("%s: from jpgicc's conversion mean %.2f, at most %d\n", c.name.c_str(), d.mean, d.largest);
    // A few pixels on sharp edges differ more, from the re-encoding.
    EXPECT_LE(d.mean, 0.5);
    EXPECT_LE(d.largest, 16);
  }
}

// A profile that is sRGB changes nothing: the same pixels as without it.
TEST(JpegProfile, SrgbProfilesLeaveThePixelsAsTheyAre) {
  const std::string photo = TestData("photos/imaging_branches.jpg");
  const TBitmap plain = DecodeJpeg(photo);
  for (const char* profile : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/sRGB.icc",
                              "/usr/share/color/icc/ghostscript/srgb.icc"}) {
    SCOPED_TRACE(profile);
    ScratchFolder folder;
    WriteFile(folder / "photo.jpg", ReadFile(photo));
    RunTool("exiftool -q -overwrite_original " + ShellQuote(std::string("-ICC_Profile<=") + profile) + " " +
            ShellQuote(folder / "photo.jpg"));
    ASSERT_FALSE(ProfileOf(folder / "photo.jpg").empty());
    EXPECT_EQ(FirstDifference(DecodeJpeg(folder / "photo.jpg"), plain), -1);
  }
}

// --- Damaged metadata: the photo mounts as it would without it

// `payload` as a segment with `marker`, right after the start of image.
std::vector<std::uint8_t> WithSegment(std::vector<std::uint8_t> file, int marker,
                                      const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> segment = {0xFF, static_cast<std::uint8_t>(marker),
                                       static_cast<std::uint8_t>((payload.size() + 2) >> 8),
                                       static_cast<std::uint8_t>((payload.size() + 2) & 0xFF)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  file.insert(file.begin() + 2, segment.begin(), segment.end());
  return file;
}

// An EXIF block (little-endian TIFF) whose first directory holds one entry:
// `tag` of `type` with `value`, its directory at `directoryOffset`.
std::vector<std::uint8_t> ExifBlock(int type, int value, std::uint32_t directoryOffset = 8) {
  std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(directoryOffset >> (8 * i)));
  const std::uint8_t entry[] = {1,    0,                                        // one entry
                                0x12, 0x01,                                     // Orientation
                                static_cast<std::uint8_t>(type), 0,             // its type
                                1,    0,    0, 0,                               // one value
                                static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8), 0, 0,
                                0,    0,    0, 0};                              // no next directory
  block.insert(block.end(), std::begin(entry), std::end(entry));
  return block;
}

// A profile chunk: sequence number and count, then its bytes.
std::vector<std::uint8_t> ProfileChunk(int sequence, int count, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0,
                                     static_cast<std::uint8_t>(sequence), static_cast<std::uint8_t>(count)};
  chunk.insert(chunk.end(), bytes.begin(), bytes.end());
  return chunk;
}

std::vector<std::uint8_t> AdobeRgbProfile() {
  return ReadFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
}

struct DamagedCase {
  std::string name;
  std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> damage;
};

class JpegDamagedMetadataTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(JpegDamagedMetadataTest, IsPassedOverSilently) {
  const std::string photo = TestData("photos/imaging_branches.jpg");
  ScratchFolder folder;
  WriteFile(folder / "photo.jpg", GetParam().damage(ReadFile(photo)));
  TJPEGImage jpeg;
  jpeg.LoadFromFile(folder / "photo.jpg");
  EXPECT_EQ(jpeg.Width(), 600);
  EXPECT_EQ(jpeg.Height(), 400);
  EXPECT_EQ(FirstDifference(DecodeJpeg(folder / "photo.jpg"), DecodeJpeg(photo)), -1);
  // A landscape photo: drawn at the landscape size.
  EXPECT_TRUE(DrawAlike(DecodeJpeg(folder / "photo.jpg", kPhotoSizes), DecodeJpeg(photo), {kPhotoSizes[0]}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegDamagedMetadataTest,
    ::testing::Values(
        // The well-formed block with orientation 1, as a control.
        DamagedCase{"ExifUpright", [](auto file) { return WithSegment(file, 0xE1, ExifBlock(3, 1)); }},
        DamagedCase{"ExifDirectoryOffsetPointsNowhere",
                    [](auto file) { return WithSegment(file, 0xE1, ExifBlock(3, 6, 0x7FFFFFF0)); }},
        DamagedCase{"ExifBlockCutShort",
                    [](auto file) {
                      std::vector<std::uint8_t> block = ExifBlock(3, 6);
                      block.resize(16);
                      return WithSegment(file, 0xE1, block);
                    }},
        DamagedCase{"OrientationZero", [](auto file) { return WithSegment(file, 0xE1, ExifBlock(3, 0)); }},
        DamagedCase{"OrientationNine", [](auto file) { return WithSegment(file, 0xE1, ExifBlock(3, 9)); }},
        // Stored as text, or as a negative number: no orientation.
        DamagedCase{"OrientationAsText", [](auto file) { return WithSegment(file, 0xE1, ExifBlock(2, 6)); }},
        DamagedCase{"OrientationNegative", [](auto file) { return WithSegment(file, 0xE1, ExifBlock(8, 0xFFFA)); }},
        DamagedCase{"OrientationBeyondEightIn32Bits",
                    [](auto file) { return WithSegment(file, 0xE1, ExifBlock(4, 0x106)); }},
        DamagedCase{"ProfileLittleCmsRefuses",
                    [](auto file) {
                      std::vector<std::uint8_t> junk(600, 0x5A);
                      return WithSegment(file, 0xE2, ProfileChunk(1, 1, junk));
                    }},
        DamagedCase{"ProfileCutShort",
                    [](auto file) {
                      std::vector<std::uint8_t> profile = AdobeRgbProfile();
                      profile.resize(profile.size() / 2);
                      return WithSegment(file, 0xE2, ProfileChunk(1, 1, profile));
                    }},
        DamagedCase{"ProfileChunkMissing",
                    [](auto file) {
                      const std::vector<std::uint8_t> profile = AdobeRgbProfile();
                      const std::vector<std::uint8_t> half(profile.begin(), profile.begin() + 300);
                      return WithSegment(file, 0xE2, ProfileChunk(1, 2, half));
                    }},
        DamagedCase{"ProfileChunkTwice",
                    [](auto file) {
                      const std::vector<std::uint8_t> profile = AdobeRgbProfile();
                      return WithSegment(WithSegment(file, 0xE2, ProfileChunk(1, 1, profile)), 0xE2,
                                         ProfileChunk(1, 1, profile));
                    }},
        DamagedCase{"ProfileForCmyk",
                    [](auto file) {
                      return WithSegment(
                          file, 0xE2,
                          ProfileChunk(1, 1, ReadFile("/usr/share/color/icc/ghostscript/ps_cmyk.icc")));
                    }}),
    [](const ::testing::TestParamInfo<DamagedCase>& p) { return p.param.name; });

// Some cameras store the orientation in another integer type than the 16
// bits EXIF asks for; exiftool and the desktops' loaders read it, and so
// does the program: the photo turns as it does with the 16-bit tag.
struct IntegerTypeCase {
  std::string name;
  int type;
};

class JpegOrientationTypeTest : public ::testing::TestWithParam<IntegerTypeCase> {};

TEST_P(JpegOrientationTypeTest, TurnsAsTheSixteenBitTagDoes) {
  const std::string photo = TestData("photos/imaging_branches.jpg");
  ScratchFolder folder;
  for (const int orientation : {6, 3, 8}) {
    const std::string typed = folder / ("typed" + std::to_string(orientation) + ".jpg");
    const std::string sixteen = folder / ("sixteen" + std::to_string(orientation) + ".jpg");
    WriteFile(typed, WithSegment(ReadFile(photo), 0xE1, ExifBlock(GetParam().type, orientation)));
    WriteFile(sixteen, WithSegment(ReadFile(photo), 0xE1, ExifBlock(3, orientation)));
    // What the file holds, as exiftool reads it.
    EXPECT_EQ(RunTool("exiftool -s3 -n -Orientation " + ShellQuote(typed)), std::to_string(orientation) + "\n");
    TJPEGImage jpeg;
    jpeg.LoadFromFile(typed);
    EXPECT_EQ(jpeg.Width(), orientation == 3 ? 600 : 400);
    const TBitmap whole = DecodeJpeg(sixteen);
    EXPECT_EQ(FirstDifference(DecodeJpeg(typed), whole), -1) << orientation;
    EXPECT_TRUE(DrawAlike(DecodeJpeg(typed, kPhotoSizes), whole, kPhotoSizes)) << orientation;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, JpegOrientationTypeTest,
                         ::testing::Values(IntegerTypeCase{"UnsignedByte", 1}, IntegerTypeCase{"SignedByte", 6},
                                           IntegerTypeCase{"SignedShort", 8}, IntegerTypeCase{"UnsignedLong", 4},
                                           IntegerTypeCase{"SignedLong", 9}),
                         [](const ::testing::TestParamInfo<IntegerTypeCase>& p) { return p.param.name; });

// Chunks in any order, put together by their sequence numbers.
TEST(JpegProfile, ChunksArePutTogetherInOrder) {
  const std::string photo = TestData("photos/imaging_branches.jpg");
  const std::vector<std::uint8_t> profile = AdobeRgbProfile();
  std::vector<std::uint8_t> file = ReadFile(photo);
  const std::size_t third = profile.size() / 3;
  // Inserted after the start of image one by one, so they end up 3, 1, 2.
  file = WithSegment(file, 0xE2, ProfileChunk(2, 3, {profile.begin() + third, profile.begin() + 2 * third}));
  file = WithSegment(file, 0xE2, ProfileChunk(1, 3, {profile.begin(), profile.begin() + third}));
  file = WithSegment(file, 0xE2, ProfileChunk(3, 3, {profile.begin() + 2 * third, profile.end()}));
  ScratchFolder folder;
  WriteFile(folder / "chunks.jpg", file);
  WriteFile(folder / "whole.jpg", WithSegment(ReadFile(photo), 0xE2, ProfileChunk(1, 1, profile)));
  const TBitmap chunks = DecodeJpeg(folder / "chunks.jpg");
  EXPECT_EQ(FirstDifference(chunks, DecodeJpeg(folder / "whole.jpg")), -1);
  EXPECT_GE(Compare(chunks, DecodeJpeg(photo)).mean, 1.0);
}

}  // namespace
