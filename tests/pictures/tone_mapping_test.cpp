// Pictures of high dynamic range (PQ and HLG) against numbers of the
// standards that define them, worked out here from the standards' own
// formulas and tables: ITU-R BT.2100 (PQ, HLG and HLG's reference display),
// BT.2408 (the reference levels: 18 % gray at 26 cd/m², reference white at
// 203 cd/m²), BT.2390 (the EETF that brings brighter light under reference
// white), BT.2087 (BT.709's colours in BT.2020's primaries) and IEC
// 61966-2-1 (sRGB). The pictures are made here from those numbers, or from
// a photo of standard range, and put into each kind's files with the kinds'
// own tools: libpng's chunks written here (cICP, iCCP), heif-enc (AVIF with
// BT.2100's code points, HEIC with a profile), cjxl (JPEG XL in PQ and HLG)
// and cwebp (WebP with a profile); the profiles of PQ and HLG are libjxl's,
// as djxl writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <lcms2.h>
#include <zlib.h>

#include "CaseName.h"
#include "Drawing.h"
#include "PhotoPlaces.h"
#include "Picture.h"
#include "PngReader.h"
#include "TestSupport.h"
#include "ToneMapping.h"

using namespace testing_support;

namespace {

// --- The standards' formulas, as their texts give them

// BT.2100's PQ: light in cd/m² to the code value.
double PqCode(double light) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  const double y = std::pow(std::max(light, 0.0) / 10000, m1);
  return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// And back.
double PqLight(double code) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  const double p = std::pow(code, 1 / m2);
  return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// BT.2100's HLG OETF: scene light (0 to 1) to the code value.
double HlgCode(double scene) {
  const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
  return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + c;
}

// A gray's HLG code value as light on the reference display of 1000 cd/m²
// (inverse OETF, then the OOTF with system gamma 1.2).
double HlgGrayLight(double code) {
  const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
  const double scene = code <= 0.5 ? code * code / 3 : (std::exp((code - c) / a) + b) / 12;
  return 1000 * std::pow(scene, 1.2);
}

// Display light of BT.2020 red, green and blue (cd/m²) as HLG code values
// for the reference display of 1000 cd/m² (its OOTF undone: system gamma
// 1.2, BT.2020's luminance).
std::array<double, 3> HlgCodes(const std::array<double, 3>& light) {
  const double luminance = 0.2627 * light[0] + 0.6780 * light[1] + 0.0593 * light[2];
  std::array<double, 3> codes{};
  if (luminance <= 0) return codes;
  const double sceneLuminance = std::pow(luminance / 1000, 1 / 1.2);
  for (std::size_t c = 0; c < 3; ++c) codes[c] = HlgCode(light[c] / 1000 * std::pow(sceneLuminance, 1 - 1.2));
  return codes;
}

// IEC 61966-2-1: an sRGB byte to linear light and linear light to the
// nearest byte.
double SrgbLinear(int byte) {
  const double v = byte / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
int SrgbByte(double linear) {
  const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(255 * std::clamp(v, 0.0, 1.0)));
}

// BT.2087: linear BT.709 red, green, blue in BT.2020's primaries.
std::array<double, 3> To2020(const std::array<double, 3>& rgb) {
  constexpr double m[3][3] = {{0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
  std::array<double, 3> out{};
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2];
  return out;
}

// BT.2408's reference white, and its 18 % gray card.
constexpr double kReferenceWhite = 203;
constexpr double kGrayCard = 26;

// BT.2390's EETF (its section 5.4), black at zero: light from a master whose
// brightest is `masterPeak` on a display whose brightest is `displayPeak`,
// all in cd/m².
double Eetf(double light, double masterPeak, double displayPeak) {
  const double e1 = PqCode(light) / PqCode(masterPeak);
  const double maxLum = PqCode(displayPeak) / PqCode(masterPeak);
  const double ks = 1.5 * maxLum - 0.5;
  double e2 = e1;
  if (e1 >= ks) {
    const double t = (e1 - ks) / (1 - ks);
    e2 = (2 * t * t * t - 3 * t * t + 1) * ks + (t * t * t - 2 * t * t + t) * (1 - ks) +
         (-2 * t * t * t + 3 * t * t) * maxLum;
  }
  return PqLight(e2 * PqCode(masterPeak));
}

// --- Files

std::vector<std::uint8_t> BigEndian32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

void PutChunk(std::vector<std::uint8_t>& png, const std::string& type, const std::vector<std::uint8_t>& data) {
  const std::vector<std::uint8_t> length = BigEndian32(static_cast<std::uint32_t>(data.size()));
  png.insert(png.end(), length.begin(), length.end());
  std::vector<std::uint8_t> checked(type.begin(), type.end());
  checked.insert(checked.end(), data.begin(), data.end());
  png.insert(png.end(), checked.begin(), checked.end());
  const std::vector<std::uint8_t> crc =
      BigEndian32(static_cast<std::uint32_t>(crc32(0, checked.data(), static_cast<uInt>(checked.size()))));
  png.insert(png.end(), crc.begin(), crc.end());
}

std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
  return packed;
}

// 16-bit code values (red, green, blue, top row first).
struct TCodes {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> samples;
};

// A 16-bit RGB PNG of `codes`, described by a "cICP" chunk (BT.2020's
// primaries and this transfer) or by an ICC profile.
std::vector<std::uint8_t> Png16(const TCodes& codes, int transfer, const std::vector<std::uint8_t>& profile = {}) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header = BigEndian32(static_cast<std::uint32_t>(codes.width));
  const std::vector<std::uint8_t> height = BigEndian32(static_cast<std::uint32_t>(codes.height));
  header.insert(header.end(), height.begin(), height.end());
  header.insert(header.end(), {16, 2, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  if (profile.empty()) {
    PutChunk(png, "cICP", {9, static_cast<std::uint8_t>(transfer), 0, 1});
  } else {
    std::vector<std::uint8_t> iccp = {'H', 'D', 'R', 0, 0};
    const std::vector<std::uint8_t> packed = Deflated(profile);
    iccp.insert(iccp.end(), packed.begin(), packed.end());
    PutChunk(png, "iCCP", iccp);
  }
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < codes.height; ++y) {
    raw.push_back(0);
    for (int i = 0; i < codes.width * 3; ++i) {
      const std::uint16_t v = codes.samples[static_cast<std::size_t>(y) * codes.width * 3 + i];
      raw.push_back(static_cast<std::uint8_t>(v >> 8));
      raw.push_back(static_cast<std::uint8_t>(v));
    }
  }
  PutChunk(png, "IDAT", Deflated(raw));
  PutChunk(png, "IEND", {});
  return png;
}

std::uint16_t Code16(double code) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(code, 0.0, 1.0) * 65535));
}

// A photo of standard range as a mastering room would carry it into high
// dynamic range: its sRGB white at reference white, in BT.2020's primaries.
TCodes FromStandardRange(const TRgbImage& photo, int transfer) {
  TCodes codes{photo.width, photo.height, {}};
  for (int y = 0; y < photo.height; ++y) {
    for (int x = 0; x < photo.width; ++x) {
      const std::uint8_t* rgb = photo.Rgb(x, y);
      std::array<double, 3> light = To2020({SrgbLinear(rgb[0]), SrgbLinear(rgb[1]), SrgbLinear(rgb[2])});
      for (double& v : light) v *= kReferenceWhite;
      const std::array<double, 3> values =
          transfer == 16 ? std::array<double, 3>{PqCode(light[0]), PqCode(light[1]), PqCode(light[2])}
                         : HlgCodes(light);
      for (const double v : values) codes.samples.push_back(Code16(v));
    }
  }
  return codes;
}

// Patches of 16 x 16 pixels side by side, each of gray code values (or
// of the given red, green, blue).
TCodes Patches(const std::vector<std::array<double, 3>>& values) {
  TCodes codes{static_cast<int>(values.size()) * 16, 16, {}};
  for (int y = 0; y < 16; ++y) {
    for (const auto& value : values) {
      for (int x = 0; x < 16; ++x) {
        for (const double v : value) codes.samples.push_back(Code16(v));
      }
    }
  }
  return codes;
}

// The picture as the window reads it, whole or for its draw sizes.
TBitmap Read(const std::string& path, const TDrawSizes& sizes = {}) {
  TPicture picture;
  picture.DrawSizes = sizes;
  picture.LoadFromFile(path);
  TBitmap bitmap;
  bitmap.Assign(picture.Graphic());
  return bitmap;
}

std::string Quoted(const std::string& path) { return ShellQuote(path); }

// libjxl's profile of BT.2020 with PQ (16) or HLG (18), as djxl writes it.
std::vector<std::uint8_t> LibjxlProfile(int transfer, const ScratchFolder& folder) {
  const std::string name = transfer == 16 ? "RGB_D65_202_Rel_PeQ" : "RGB_D65_202_Rel_HLG";
  RunTool("convert -size 16x16 xc:gray " + Quoted(folder / "gray.png") + " && cjxl " + Quoted(folder / "gray.png") +
          " " + Quoted(folder / "gray.jxl") + " -q 90 >/dev/null 2>&1 && djxl " + Quoted(folder / "gray.jxl") + " " +
          Quoted(folder / "unused.png") + " --color_space=" + name + " --icc_out=" + Quoted(folder / "hdr.icc") +
          " >/dev/null 2>&1");
  return ReadFile(folder / "hdr.icc");
}

// The kinds' files of a picture of code values (BT.2020, `transfer`).
enum class TKindFile {
  PngCodePoints,
  PngProfile,
  Avif,
  HeicProfile,
  JpegXlLossless,
  JpegXlLossy,
  WebPProfile,
  WebPLosslessProfile
};

std::string KindFile(TKindFile kind, const TCodes& codes, int transfer, const ScratchFolder& folder) {
  const std::string coded = folder / "coded.png";
  const std::string profiled = folder / "profiled.png";
  const auto withProfile = [&] { WriteFile(profiled, Png16(codes, transfer, LibjxlProfile(transfer, folder))); };
  switch (kind) {
    case TKindFile::PngCodePoints:
      WriteFile(coded, Png16(codes, transfer));
      return coded;
    case TKindFile::PngProfile:
      withProfile();
      return profiled;
    case TKindFile::Avif: {
      // heif-enc writes its defaults into the colour description (and
      // converts with their matrix): BT.2100's primaries and transfer are
      // written over them. Ten bits of AV1 take 4:2:2 from libheif 1.15.
      WriteFile(coded, Png16(codes, transfer));
      const std::string avif = folder / "picture.avif";
      RunTool("heif-enc -A -b 10 -q 90 -p chroma=422 " + Quoted(coded) + " -o " + Quoted(avif) + " >/dev/null");
      std::vector<std::uint8_t> file = ReadFile(avif);
      const std::string box = "colrnclx";
      const auto at = std::search(file.begin(), file.end(), box.begin(), box.end());
      EXPECT_NE(at, file.end());
      if (at != file.end()) {
        at[8] = 0;
        at[9] = 9;
        at[10] = 0;
        at[11] = static_cast<std::uint8_t>(transfer);
      }
      WriteFile(avif, file);
      return avif;
    }
    case TKindFile::HeicProfile: {
      withProfile();
      const std::string heic = folder / "picture.heic";
      RunTool("heif-enc -b 10 -q 90 " + Quoted(profiled) + " -o " + Quoted(heic) + " >/dev/null");
      return heic;
    }
    case TKindFile::JpegXlLossless:
    case TKindFile::JpegXlLossy: {
      // cjxl takes the profile for what it describes.
      withProfile();
      const std::string jxl = folder / "picture.jxl";
      RunTool("cjxl " + Quoted(profiled) + " " + Quoted(jxl) +
              (kind == TKindFile::JpegXlLossless ? " -d 0 -e 3" : " -d 1") + " >/dev/null 2>&1");
      return jxl;
    }
    case TKindFile::WebPProfile:
    case TKindFile::WebPLosslessProfile: {
      // Eight bits a sample.
      withProfile();
      const std::string webp = folder / "picture.webp";
      RunTool("cwebp -quiet -metadata icc " + std::string(kind == TKindFile::WebPProfile ? "-q 95 " : "-lossless ") +
              Quoted(profiled) + " -o " + Quoted(webp));
      return webp;
    }
  }
  return "";
}

const char* KindName(TKindFile kind) {
  switch (kind) {
    case TKindFile::PngCodePoints:
      return "PngCodePoints";
    case TKindFile::PngProfile:
      return "PngProfile";
    case TKindFile::Avif:
      return "Avif";
    case TKindFile::HeicProfile:
      return "HeicProfile";
    case TKindFile::JpegXlLossless:
      return "JpegXlLossless";
    case TKindFile::JpegXlLossy:
      return "JpegXlLossy";
    case TKindFile::WebPProfile:
      return "WebPProfile";
    case TKindFile::WebPLosslessProfile:
      return "WebPLosslessProfile";
  }
  return "";
}

struct TLevelCase {
  TKindFile kind;
  int transfer;
  int tolerance;  // what the codecs and depths lose on flat patches
};

std::string LevelCaseName(const ::testing::TestParamInfo<TLevelCase>& info) {
  return std::string(KindName(info.param.kind)) + (info.param.transfer == 16 ? "_PQ" : "_HLG");
}

// The middle pixel of patch `i` as red, green, blue.
std::array<int, 3> PatchColour(const TBitmap& bitmap, int i) {
  const std::uint8_t* bgr = bitmap.ScanLine(8) + (i * 16 + 8) * 3;
  return {bgr[2], bgr[1], bgr[0]};
}

// --- BT.2408's reference levels: black, the gray card and reference white
// show as the paper shows them, sRGB's red at reference white as sRGB's red;
// nothing in the picture is brighter than reference white.

class ReferenceLevels : public ::testing::TestWithParam<TLevelCase> {};

TEST_P(ReferenceLevels, ShowAsOnThePaper) {
  const TLevelCase& c = GetParam();
  ScratchFolder folder;
  // The levels as BT.2408's table gives them in code values, rounded to
  // whole percents: PQ 38 % and 58 %, HLG 38 % and 75 %.
  const double gray = 0.38;
  const double white = c.transfer == 16 ? 0.58 : 0.75;
  // sRGB's red at reference white, from BT.2087's matrix.
  std::array<double, 3> red = To2020({1, 0, 0});
  for (double& v : red) v *= kReferenceWhite;
  const std::array<double, 3> redCodes =
      c.transfer == 16 ? std::array<double, 3>{PqCode(red[0]), PqCode(red[1]), PqCode(red[2])} : HlgCodes(red);
  const TCodes codes = Patches({{0, 0, 0}, {gray, gray, gray}, {white, white, white}, redCodes});
  const TBitmap shown = Read(KindFile(c.kind, codes, c.transfer, folder));
  ASSERT_EQ(shown.Width(), 64);
  // What those code values are as light, by the standard's formulas.
  const double grayLight = c.transfer == 16 ? PqLight(gray) : HlgGrayLight(gray);
  const double whiteLight = c.transfer == 16 ? PqLight(white) : HlgGrayLight(white);
  EXPECT_NEAR(grayLight, kGrayCard, 0.5);
  EXPECT_NEAR(whiteLight, kReferenceWhite, 2);
  const int grayByte = SrgbByte(grayLight / kReferenceWhite);
  EXPECT_NEAR(grayByte, 100, 1);  // the gray card on the paper
  const std::array<std::array<int, 3>, 4> expected = {
      {{0, 0, 0},
       {grayByte, grayByte, grayByte},
       {SrgbByte(whiteLight / kReferenceWhite), SrgbByte(whiteLight / kReferenceWhite),
        SrgbByte(whiteLight / kReferenceWhite)},
       {255, 0, 0}}};
  for (int i = 0; i < 4; ++i) {
    const std::array<int, 3> got = PatchColour(shown, i);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(got[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)],
                  c.tolerance + 1)
          << "patch " << i << ", channel " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReferenceLevels,
    ::testing::Values(TLevelCase{TKindFile::PngCodePoints, 16, 0}, TLevelCase{TKindFile::PngCodePoints, 18, 0},
                      TLevelCase{TKindFile::PngProfile, 16, 0}, TLevelCase{TKindFile::PngProfile, 18, 0},
                      TLevelCase{TKindFile::Avif, 16, 2}, TLevelCase{TKindFile::Avif, 18, 2},
                      TLevelCase{TKindFile::HeicProfile, 16, 2}, TLevelCase{TKindFile::JpegXlLossless, 16, 0},
                      TLevelCase{TKindFile::JpegXlLossless, 18, 0},
                      // Eight bits a sample: red's small parts in BT.2020 come out
                      // a few levels above sRGB's black.
                      TLevelCase{TKindFile::WebPLosslessProfile, 18, 7}),
    LevelCaseName);

// --- Brighter than reference white: the brightest light in the picture
// becomes the paper's white, light below the EETF's knee stays as it was,
// and reference white comes out where BT.2390's EETF puts it.

struct THighlightCase {
  const char* name;
  int transfer;
  double highlight;   // code value
  double masterPeak;  // the highlight as light, cd/m²
};

class Highlights : public ::testing::TestWithParam<THighlightCase> {};

TEST_P(Highlights, AreBroughtUnderReferenceWhite) {
  const THighlightCase& c = GetParam();
  ScratchFolder folder;
  const double gray = c.transfer == 16 ? PqCode(kGrayCard) : 0.38;
  const double white = c.transfer == 16 ? PqCode(kReferenceWhite) : 0.75;
  const TCodes codes = Patches({{gray, gray, gray}, {white, white, white}, {c.highlight, c.highlight, c.highlight}});
  const TBitmap shown = Read(KindFile(TKindFile::PngCodePoints, codes, c.transfer, folder));
  // On a display as bright as reference white, the master's brightest at
  // its peak.
  const int grayByte = SrgbByte(Eetf(kGrayCard, c.masterPeak, kReferenceWhite) / kReferenceWhite);
  const int whiteByte = SrgbByte(Eetf(kReferenceWhite, c.masterPeak, kReferenceWhite) / kReferenceWhite);
  EXPECT_EQ(grayByte, 100);  // below the knee
  EXPECT_LT(whiteByte, 250);
  EXPECT_NEAR(PatchColour(shown, 0)[0], grayByte, 1);
  EXPECT_NEAR(PatchColour(shown, 1)[0], whiteByte, 1);
  EXPECT_EQ(PatchColour(shown, 2)[0], 255);
  std::cout << "  reference white under a highlight of " << c.masterPeak << " cd/m²: " << PatchColour(shown, 1)[0]
            << " (BT.2390: " << whiteByte << ")\n";
}

INSTANTIATE_TEST_SUITE_P(Peaks, Highlights,
                         ::testing::Values(THighlightCase{"PqOf1000", 16, PqCode(1000), 1000},
                                           THighlightCase{"PqOf4000", 16, PqCode(4000), 4000},
                                           // HLG at full signal: its reference display's 1000 cd/m².
                                           THighlightCase{"HlgFull", 18, 1.0, 1000}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- A photo of standard range taken into high dynamic range (its white
// at reference white), in each kind's files: shown as the photo was, as
// near as the codecs keep it.

struct TPhotoCase {
  TKindFile kind;
  int transfer;
  double least;  // dB against the photo
};

class FromStandardRangePhoto : public ::testing::TestWithParam<TPhotoCase> {};

double Psnr(const TBitmap& shown, const TRgbImage& photo) {
  if (shown.Width() != photo.width || shown.Height() != photo.height) return 0;
  double sum = 0;
  for (int y = 0; y < photo.height; ++y) {
    for (int x = 0; x < photo.width; ++x) {
      for (int k = 0; k < 3; ++k) {
        const double d = shown.ScanLine(y)[x * 3 + 2 - k] - photo.Rgb(x, y)[k];
        sum += d * d;
      }
    }
  }
  const double mse = sum / (3.0 * photo.width * photo.height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_P(FromStandardRangePhoto, ShowsAsThePhoto) {
  const TPhotoCase& c = GetParam();
  ScratchFolder folder;
  RunTool("convert " + Quoted(TestData("photos/imaging_branches.jpg")) + " -strip " + Quoted(folder / "photo.png"));
  const TRgbImage photo = ReadPng(folder / "photo.png");
  const std::string path = KindFile(c.kind, FromStandardRange(photo, c.transfer), c.transfer, folder);
  const TBitmap whole = Read(path);
  const double psnr = Psnr(whole, photo);
  std::cout << "  " << KindName(c.kind) << (c.transfer == 16 ? " PQ" : " HLG") << ": " << psnr
            << " dB against the photo\n";
  RecordProperty("dB", std::to_string(psnr));
  EXPECT_GE(psnr, c.least);
  const TDrawSizes sizes = PhotoDrawSizes();
  EXPECT_TRUE(DrawAlike(Read(path, sizes), whole, sizes));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FromStandardRangePhoto,
    ::testing::Values(TPhotoCase{TKindFile::PngCodePoints, 16, 45}, TPhotoCase{TKindFile::PngCodePoints, 18, 45},
                      TPhotoCase{TKindFile::PngProfile, 16, 45}, TPhotoCase{TKindFile::Avif, 16, 30},
                      TPhotoCase{TKindFile::Avif, 18, 30}, TPhotoCase{TKindFile::HeicProfile, 16, 30},
                      TPhotoCase{TKindFile::JpegXlLossless, 18, 45}, TPhotoCase{TKindFile::JpegXlLossy, 16, 30},
                      TPhotoCase{TKindFile::JpegXlLossy, 18, 30}, TPhotoCase{TKindFile::WebPProfile, 16, 30}),
    [](const ::testing::TestParamInfo<TPhotoCase>& p) {
      return std::string(KindName(p.param.kind)) + (p.param.transfer == 16 ? "_PQ" : "_HLG");
    });

// --- Which profiles say PQ or HLG

std::vector<std::uint8_t> Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// An sRGB profile carrying a "cicp" tag with this transfer.
std::vector<std::uint8_t> SrgbWithCodePoints(int transfer) {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsVideoSignalType signal = {9, static_cast<cmsUInt8Number>(transfer), 0, 1};
  cmsWriteTag(profile, cmsSigcicpTag, &signal);
  return Saved(profile);
}

TEST(HdrProfiles, AreToldFromOthers) {
  ScratchFolder folder;
  const auto pq = HdrSignalOfProfile(LibjxlProfile(16, folder));
  ASSERT_TRUE(pq.has_value());
  EXPECT_EQ(pq->transfer, THdrTransfer::PQ);
  const auto hlg = HdrSignalOfProfile(LibjxlProfile(18, folder));
  ASSERT_TRUE(hlg.has_value());
  EXPECT_EQ(hlg->transfer, THdrTransfer::HLG);
  const auto described = HdrSignalOfProfile(SrgbWithCodePoints(16));
  ASSERT_TRUE(described.has_value());
  EXPECT_EQ(described->transfer, THdrTransfer::PQ);
  EXPECT_FALSE(HdrSignalOfProfile(SrgbWithCodePoints(13)).has_value());
  EXPECT_FALSE(HdrSignalOfProfile(Saved(cmsCreate_sRGBProfile())).has_value());
  RunTool("exiftool -q -b -ICC_Profile " + Quoted(TestData("photos/skimage_rocket.jpg")) + " > " +
          Quoted(folder / "adobe.icc"));
  EXPECT_FALSE(HdrSignalOfProfile(ReadFile(folder / "adobe.icc")).has_value());
  EXPECT_FALSE(HdrSignalOfProfile({1, 2, 3}).has_value());
}

}  // namespace
