// The Windows-bitmap reader against the bitmap test suite's files and their
// reference renderings, and against hand-made headers and streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <lcms2.h>

#include "BmpReader.h"
#include "Drawing.h"
#include "Exceptions.h"
#include "FileIO.h"
#include "Graphics.h"
#include "PhotoPlaces.h"
#include "PngReader.h"
#include "TestSupport.h"

namespace {

using testing_support::DisplayP3Profile;
using testing_support::Drawn;
using testing_support::ReadPng;
using testing_support::TRgbImage;

const std::string kSuiteDir = testing_support::TestData("bmpsuite/");

TBitmap Load(const std::vector<std::uint8_t>& file, const TDrawSizes& drawSizes = {}) {
  TDecodedPicture picture;
  ReadBmp(file.data(), file.size(), picture, drawSizes);
  return TBitmap(std::move(picture));
}

TBitmap LoadSuiteFile(const std::string& name, const TDrawSizes& drawSizes = {}) {
  return Load(ReadWholeFile(kSuiteDir + name), drawSizes);
}

// How far a full load is from a reference rendering.
struct TDifference {
  bool sameSize = false;
  int pixels = 0;     // pixels differing in any channel
  int largest = 0;    // largest channel difference
  std::string first;  // where the first difference is
};

// A reference with transparency is laid over white paper, as every kind of
// picture is.
TDifference Compare(const TBitmap& bitmap, const TRgbImage& reference) {
  TDifference d;
  d.sameSize = bitmap.Width() == reference.width && bitmap.Height() == reference.height;
  if (!d.sameSize) return d;
  for (int y = 0; y < reference.height; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < reference.width; ++x) {
      const std::uint8_t* got = row + x * 3;
      const unsigned alpha = static_cast<unsigned>(reference.Alpha(x, y));
      std::uint8_t want[3];
      for (int k = 0; k < 3; ++k) {
        want[k] = static_cast<std::uint8_t>((reference.Rgb(x, y)[k] * alpha + 255U * (255U - alpha) + 127U) / 255U);
      }
      int worst = 0;
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int{got[2 - k]} - int{want[k]}));
      if (worst == 0) continue;
      if (d.pixels++ == 0) {
        std::ostringstream where;
        where << "(" << x << "," << y << ") is BGR " << int{got[0]} << "," << int{got[1]} << "," << int{got[2]}
              << ", want " << int{want[2]} << "," << int{want[1]} << "," << int{want[0]};
        d.first = where.str();
      }
      d.largest = std::max(d.largest, worst);
    }
  }
  return d;
}

std::string Describe(const TDifference& d) {
  if (!d.sameSize) return "size differs";
  std::ostringstream s;
  s << d.pixels << " pixels differ, by up to " << d.largest << (d.pixels > 0 ? "; first at " + d.first : "");
  return s.str();
}

std::vector<std::string> SuiteFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kSuiteDir + folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) names.push_back(folder + "/" + name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ParamName(const std::string& file) {
  std::string name;
  for (const char c : file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// ---------------------------------------------------------------------------
// The suite's g/ files: every one must look exactly like its reference.

struct TGoodCase {
  const char* file;
  const char* reference;
};

class GoodFile : public ::testing::TestWithParam<TGoodCase> {};

TEST_P(GoodFile, MatchesItsReferencePixelForPixel) {
  const TBitmap bitmap = LoadSuiteFile(GetParam().file);
  const TDifference d = Compare(bitmap, ReadPng(kSuiteDir + "html/" + GetParam().reference));
  EXPECT_TRUE(d.sameSize && d.pixels == 0) << Describe(d);
}

const TGoodCase kGoodCases[] = {
    {"g/pal1.bmp", "pal1.png"},           {"g/pal1bg.bmp", "pal1bg.png"},
    {"g/pal1wb.bmp", "pal1.png"},         {"g/pal4.bmp", "pal4.png"},
    {"g/pal4gs.bmp", "pal4gs.png"},       {"g/pal4rle.bmp", "pal4.png"},
    {"g/pal8-0.bmp", "pal8.png"},         {"g/pal8.bmp", "pal8.png"},
    {"g/pal8gs.bmp", "pal8gs.png"},       {"g/pal8nonsquare.bmp", "pal8nonsquare-e.png"},
    {"g/pal8os2.bmp", "pal8.png"},        {"g/pal8rle.bmp", "pal8.png"},
    {"g/pal8topdown.bmp", "pal8.png"},    {"g/pal8v4.bmp", "pal8.png"},
    {"g/pal8v5.bmp", "pal8.png"},         {"g/pal8w124.bmp", "pal8w124.png"},
    {"g/pal8w125.bmp", "pal8w125.png"},   {"g/pal8w126.bmp", "pal8w126.png"},
    {"g/rgb16-565.bmp", "rgb16-565.png"}, {"g/rgb16-565pal.bmp", "rgb16-565.png"},
    {"g/rgb16.bmp", "rgb16.png"},         {"g/rgb16bfdef.bmp", "rgb16.png"},
    {"g/rgb24.bmp", "rgb24.png"},         {"g/rgb24pal.bmp", "rgb24.png"},
    {"g/rgb32.bmp", "rgb24.png"},         {"g/rgb32bf.bmp", "rgb24.png"},
    {"g/rgb32bfdef.bmp", "rgb24.png"},
};

INSTANTIATE_TEST_SUITE_P(Suite, GoodFile, ::testing::ValuesIn(kGoodCases),
                         [](const auto& p) { return ParamName(p.param.file); });

// A new g/ file must not slip past the table above.
TEST(GoodFile, TableCoversTheFolder) {
  std::set<std::string> listed;
  for (const TGoodCase& c : kGoodCases) listed.insert(c.file);
  for (const std::string& file : SuiteFolder("g")) EXPECT_EQ(listed.count(file), 1U) << file << " has no reference";
}

// ---------------------------------------------------------------------------
// The q/, b/ and x/ files: legal but odd, broken, or not quite bitmaps. Each
// row records what this reader does with the file: refuse it cleanly, load
// it, or load it and match a reference within `tolerance`. A file that loads
// but is not expected to match prints how close it comes.

enum class TOutcome { Refused, Loads, Matches };

struct TOddCase {
  const char* file;
  TOutcome outcome;
  const char* reference = nullptr;
  int tolerance = 0;
};

class OddFile : public ::testing::TestWithParam<TOddCase> {};

TEST_P(OddFile, IsRefusedCleanlyOrLoadsAsDecided) {
  const TOddCase& c = GetParam();
  std::optional<TBitmap> bitmap;
  try {
    bitmap.emplace(LoadSuiteFile(c.file));
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), kInvalidBitmapText);
  }
  ASSERT_EQ(bitmap.has_value(), c.outcome != TOutcome::Refused) << (bitmap ? "loaded" : "refused");
  if (!bitmap || c.reference == nullptr) return;
  const TDifference d = Compare(*bitmap, ReadPng(kSuiteDir + "html/" + c.reference));
  RecordProperty("closeness", Describe(d));
  if (c.outcome == TOutcome::Matches) {
    EXPECT_TRUE(d.sameSize && d.largest <= c.tolerance) << Describe(d);
  } else {
    std::cout << "  " << c.file << " against " << c.reference << ": " << Describe(d) << "\n";
  }
}

const TOddCase kOddCases[] = {
    // Questionable files.
    {"q/pal1huffmsb.bmp", TOutcome::Refused},  // OS/2 Huffman coding
    {"q/pal1p1.bmp", TOutcome::Matches, "pal1p1.png"},
    {"q/pal2.bmp", TOutcome::Matches, "pal2.png"},
    {"q/pal2color.bmp", TOutcome::Matches, "pal2color.png"},
    {"q/pal4rlecut.bmp", TOutcome::Matches, "pal4rlecut-b.png"},
    {"q/pal4rletrns.bmp", TOutcome::Matches, "pal4rletrns-b.png"},
    {"q/pal8offs.bmp", TOutcome::Matches, "pal8.png"},
    {"q/pal8os2-hs.bmp", TOutcome::Matches, "pal8.png"},
    {"q/pal8os2-sz.bmp", TOutcome::Matches, "pal8.png"},
    {"q/pal8os2sp.bmp", TOutcome::Matches, "pal8.png"},
    {"q/pal8os2v2-16.bmp", TOutcome::Matches, "pal8.png"},
    {"q/pal8os2v2-40sz.bmp", TOutcome::Matches, "pal8.png"},
    {"q/pal8os2v2-sz.bmp", TOutcome::Matches, "pal8.png"},
    {"q/pal8os2v2.bmp", TOutcome::Matches, "pal8.png"},
    {"q/pal8oversizepal.bmp", TOutcome::Matches, "pal8.png"},
    {"q/pal8rlecut.bmp", TOutcome::Matches, "pal8rlecut-b.png"},
    {"q/pal8rletrns.bmp", TOutcome::Matches, "pal8rletrns-b.png"},
    {"q/rgb16-231.bmp", TOutcome::Matches, "rgb16-231.png"},
    {"q/rgb16-3103.bmp", TOutcome::Matches, "rgb16-3103.png"},
    {"q/rgb16faketrns.bmp", TOutcome::Matches, "rgb16.png"},  // its reference honours the unused bit
    {"q/rgb24jpeg.bmp", TOutcome::Refused},                   // embedded JPEG
    {"q/rgb24largepal.bmp", TOutcome::Matches, "rgb24.png"},
    {"q/rgb24lprof.bmp", TOutcome::Matches, "rgb24.png"},
    {"q/rgb24png.bmp", TOutcome::Refused},  // embedded PNG
    {"q/rgb24prof.bmp", TOutcome::Matches, "rgb24.png"},
    // Its profile swaps red and green back, with a curve of its own (see
    // EmbeddedProfilesAndAlpha).
    {"q/rgb24prof2.bmp", TOutcome::Matches, "rgb24.png", 9},
    {"q/rgb24rle24.bmp", TOutcome::Matches, "rgb24.png", 64},   // the picture is dithered
    {"q/rgb32-111110.bmp", TOutcome::Matches, "rgb24.png", 1},  // 8-bit reference of wider channels
    {"q/rgb32-7187.bmp", TOutcome::Matches, "rgb32-7187.png"},
    {"q/rgb32-xbgr.bmp", TOutcome::Matches, "rgb24.png"},
    {"q/rgb32fakealpha.bmp", TOutcome::Matches, "rgb24.png"},
    {"q/rgb32h52.bmp", TOutcome::Matches, "rgb24.png"},
    {"q/rgba16-1924.bmp", TOutcome::Matches, "rgba16-1924.png"},
    {"q/rgba16-4444.bmp", TOutcome::Matches, "rgba16-4444.png"},
    {"q/rgba16-5551.bmp", TOutcome::Matches, "rgb16.png"},  // its reference honours the alpha bit
    {"q/rgba32-1.bmp", TOutcome::Matches, "rgba32.png"},
    {"q/rgba32-1010102.bmp", TOutcome::Matches, "rgba32-1010102.png"},
    {"q/rgba32-2.bmp", TOutcome::Matches, "rgba32.png"},
    {"q/rgba32-61754.bmp", TOutcome::Matches, "rgba32-61754.png"},
    {"q/rgba32-81284.bmp", TOutcome::Matches, "rgba32-81284.png"},
    {"q/rgba32abf.bmp", TOutcome::Matches, "rgba32.png"},
    {"q/rgba32h56.bmp", TOutcome::Matches, "rgba32.png"},
    {"q/rgba64.bmp", TOutcome::Refused},
    // Bad files. Flaws in fields the reader does not trust still load right.
    {"b/badbitcount.bmp", TOutcome::Refused},
    {"b/badbitssize.bmp", TOutcome::Matches, "pal1.png"},
    {"b/baddens1.bmp", TOutcome::Matches, "pal1.png"},
    {"b/baddens2.bmp", TOutcome::Matches, "pal1.png"},
    {"b/badfilesize.bmp", TOutcome::Matches, "pal1.png"},
    {"b/badheadersize.bmp", TOutcome::Refused},
    {"b/badpalettesize.bmp", TOutcome::Matches, "pal8.png"},
    {"b/badplanes.bmp", TOutcome::Refused},
    {"b/badrle.bmp", TOutcome::Loads},
    {"b/badrle4.bmp", TOutcome::Loads},
    {"b/badrle4bis.bmp", TOutcome::Loads},
    {"b/badrle4ter.bmp", TOutcome::Loads},
    {"b/badrlebis.bmp", TOutcome::Loads},
    {"b/badrleter.bmp", TOutcome::Loads},
    {"b/badwidth.bmp", TOutcome::Refused},
    {"b/pal8badindex.bmp", TOutcome::Loads},
    {"b/reallybig.bmp", TOutcome::Refused},
    {"b/rgb16-880.bmp", TOutcome::Matches, "rgb16-880.png"},
    {"b/rletopdown.bmp", TOutcome::Refused},  // RLE is bottom-up only
    {"b/shortfile.bmp", TOutcome::Loads},     // see ShortFileKeepsTheRowsItHolds
    {"x/ba-bm.bmp", TOutcome::Refused},       // an OS/2 bitmap array
};

INSTANTIATE_TEST_SUITE_P(Suite, OddFile, ::testing::ValuesIn(kOddCases),
                         [](const auto& p) { return ParamName(p.param.file); });

TEST(OddFile, TableCoversTheFolders) {
  std::set<std::string> listed;
  for (const TOddCase& c : kOddCases) listed.insert(c.file);
  for (const char* folder : {"q", "b", "x"}) {
    for (const std::string& file : SuiteFolder(folder)) EXPECT_EQ(listed.count(file), 1U) << file << " is not decided";
  }
}

// A cut-off file keeps the rows it holds: the bottom rows are the picture's,
// everything after the cut is black.
TEST(OddFile, ShortFileKeepsTheRowsItHolds) {
  const TBitmap bitmap = LoadSuiteFile("b/shortfile.bmp");
  const TRgbImage reference = ReadPng(kSuiteDir + "html/pal1.png");
  ASSERT_EQ(bitmap.Height(), reference.height);
  // 211 bytes of 16-byte rows: 13 whole rows, then 3 bytes (24 pixels).
  const int wholeRows = 13;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const int fileRow = bitmap.Height() - 1 - y;
    const int kept = fileRow < wholeRows ? bitmap.Width() : fileRow == wholeRows ? 24 : 0;
    for (int x = 0; x < bitmap.Width(); ++x) {
      const std::uint8_t* got = bitmap.ScanLine(y) + x * 3;
      const std::uint8_t* want = reference.Rgb(x, y);
      const std::uint8_t black[3] = {0, 0, 0};
      const std::uint8_t* expected = x < kept ? want : black;
      ASSERT_TRUE(got[0] == expected[2] && got[1] == expected[1] && got[2] == expected[0])
          << "pixel (" << x << "," << y << ")";
    }
  }
}

// ---------------------------------------------------------------------------
// Loading with draw sizes keeps what a nearest-neighbour stretch of the full
// picture to those sizes needs, whatever way the rows are coded.

struct TSampleCase {
  const char* file;
  TDrawSizes drawSizes;
};

class Sampling : public ::testing::TestWithParam<TSampleCase> {};

TEST_P(Sampling, GivesTheStretchOfTheFullPicture) {
  const TSampleCase& c = GetParam();
  const TBitmap full = LoadSuiteFile(c.file);
  const TBitmap sampled = LoadSuiteFile(c.file, c.drawSizes);
  EXPECT_EQ(sampled.Width(), full.Width());
  EXPECT_EQ(sampled.Height(), full.Height());
  EXPECT_TRUE(sampled.IsSampled());
  EXPECT_TRUE(testing_support::DrawAlike(sampled, full, c.drawSizes));
}

const TSampleCase kSampleCases[] = {
    {"g/rgb24.bmp", {{40, 20}}},
    {"g/rgb32bf.bmp", {{13, 7}, {100, 3}}},
    {"g/rgb16-565.bmp", {{64, 32}}},
    {"g/pal1.bmp", {{31, 63}}},
    {"g/pal4rle.bmp", {{50, 10}, {7, 40}}},
    {"g/pal8rle.bmp", {{1, 1}}},
    {"g/pal8topdown.bmp", {{20, 50}}},
    {"q/rgb24rle24.bmp", {{33, 17}}},
    {"q/rgba32-1.bmp", {{40, 20}, {9, 50}}},
    {"q/rgba16-4444.bmp", {{17, 30}}},
    {"q/rgb24prof2.bmp", {{40, 20}}},
    // Enlarged one way, shrunk the other.
    {"g/pal8.bmp", {{300, 20}}},
};

INSTANTIATE_TEST_SUITE_P(Suite, Sampling, ::testing::ValuesIn(kSampleCases),
                         [](const auto& p) { return ParamName(p.param.file) + "_" + std::to_string(p.index); });

// ---------------------------------------------------------------------------
// Hand-made files: a small writer, then headers that cannot be right and
// streams whose flaws must be recovered from in a fixed way.

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

struct TFileLayout {
  std::uint32_t headerSize = 40;
  std::int32_t width = 2;
  std::int32_t height = 2;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint32_t> extra;     // masks after the header, or palette entries 0x00RRGGBB
  std::vector<std::uint8_t> pixels;     // the pixel data as stored
  std::optional<std::uint32_t> offset;  // default: right after `extra`
};

std::vector<std::uint8_t> MakeBmp(const TFileLayout& layout) {
  const std::size_t infoSize = std::max<std::uint32_t>(layout.headerSize, 12);
  std::vector<std::uint8_t> out(14 + std::min<std::size_t>(infoSize, 124) + layout.extra.size() * 4);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<std::uint32_t>(out.size() + layout.pixels.size()));
  Put32(out, 10, layout.offset.value_or(static_cast<std::uint32_t>(out.size())));
  Put32(out, 14, layout.headerSize);
  Put32(out, 18, static_cast<std::uint32_t>(layout.width));
  Put32(out, 22, static_cast<std::uint32_t>(layout.height));
  Put16(out, 26, layout.planes);
  Put16(out, 28, layout.bitCount);
  Put32(out, 30, layout.compression);
  if (infoSize >= 40) Put32(out, 46, layout.colorsUsed);
  for (std::size_t i = 0; i < layout.extra.size(); ++i) Put32(out, 14 + infoSize + i * 4, layout.extra[i]);
  out.insert(out.end(), layout.pixels.begin(), layout.pixels.end());
  return out;
}

struct THostileCase {
  const char* name;
  std::vector<std::uint8_t> file;
};

class HostileHeader : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileHeader, IsRefused) {
  const std::vector<std::uint8_t>& file = GetParam().file;
  TDecodedPicture picture;
  try {
    ReadBmp(file.data(), file.size(), picture, {});
    FAIL() << "loaded as " << picture.width << "x" << picture.height;
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), kInvalidBitmapText);
  }
}

TFileLayout Valid() {
  TFileLayout layout;
  layout.pixels.assign(16, 0x80);  // two 2-pixel rows of 24 bits, padded to 8 bytes
  return layout;
}

template <typename Change>
std::vector<std::uint8_t> ValidWith(Change change) {
  TFileLayout layout = Valid();
  change(layout);
  return MakeBmp(layout);
}

std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> file, std::size_t at, std::uint8_t byte) {
  file[at] = byte;
  return file;
}

std::vector<std::uint8_t> Truncated(std::size_t length) {
  std::vector<std::uint8_t> file = MakeBmp(Valid());
  file.resize(length);
  return file;
}

const THostileCase kHostileCases[] = {
    {"EmptyFile", {}},
    {"OneByte", {'B'}},
    {"NotBm", Patched(MakeBmp(Valid()), 0, 'M')},
    {"HeaderCutShort", Truncated(30)},
    {"WidthZero", ValidWith([](TFileLayout& s) { s.width = 0; })},
    {"WidthNegative", ValidWith([](TFileLayout& s) { s.width = -2; })},
    {"HeightZero", ValidWith([](TFileLayout& s) { s.height = 0; })},
    {"HeightMinimum", ValidWith([](TFileLayout& s) { s.height = INT32_MIN; })},
    {"BitCountThree", ValidWith([](TFileLayout& s) { s.bitCount = 3; })},
    {"BitCountZero", ValidWith([](TFileLayout& s) { s.bitCount = 0; })},
    {"BitCount64", ValidWith([](TFileLayout& s) { s.bitCount = 64; })},
    {"TwoPlanes", ValidWith([](TFileLayout& s) { s.planes = 2; })},
    {"HeaderSize41", ValidWith([](TFileLayout& s) { s.headerSize = 41; })},
    {"HeaderSize200", ValidWith([](TFileLayout& s) { s.headerSize = 200; })},
    {"V5HeaderCutShort",
     [] {
       TFileLayout layout = Valid();
       layout.headerSize = 124;
       std::vector<std::uint8_t> file = MakeBmp(layout);
       file.resize(14 + 100);
       return file;
     }()},
    {"OffsetBeyondEnd", ValidWith([](TFileLayout& s) { s.offset = 1000; })},
    {"OffsetInsideHeader", ValidWith([](TFileLayout& s) { s.offset = 20; })},
    {"NoPixelData", ValidWith([](TFileLayout& s) { s.pixels.clear(); })},
    // Hundreds of megapixels claimed over a few bytes: refused before any
    // picture-sized allocation.
    {"HugeOverTinyFile", ValidWith([](TFileLayout& s) { s.width = s.height = 16000; })},
    {"TallOverTinyFile", ValidWith([](TFileLayout& s) {
       s.width = 1;
       s.height = 200000000;
     })},
    {"HugeRleOverTinyStream", ValidWith([](TFileLayout& s) {
       s.width = s.height = 16000;
       s.bitCount = 8;
       s.compression = 1;
       s.pixels = {0, 1};
     })},
    {"Rle8WithFourBits", ValidWith([](TFileLayout& s) {
       s.bitCount = 4;
       s.compression = 1;
     })},
    {"Rle4WithEightBits", ValidWith([](TFileLayout& s) {
       s.bitCount = 8;
       s.compression = 2;
     })},
    {"RleTopDown", ValidWith([](TFileLayout& s) {
       s.bitCount = 8;
       s.compression = 1;
       s.height = -2;
     })},
    {"BitFieldsWith24Bits", ValidWith([](TFileLayout& s) {
       s.compression = 3;
       s.extra = {0xFF0000, 0xFF00, 0xFF};
     })},
    {"MasksCutOff",
     [] {
       TFileLayout layout = Valid();
       layout.bitCount = 16;
       layout.compression = 3;
       layout.extra = {0xF800, 0x07E0, 0x001F};
       std::vector<std::uint8_t> file = MakeBmp(layout);
       file.resize(14 + 40 + 6);
       return file;
     }()},
    {"ScatteredMask", ValidWith([](TFileLayout& s) {
       s.bitCount = 16;
       s.compression = 3;
       s.extra = {0x7C00, 0x03E0, 0x0015};
     })},
    {"MaskBeyondPixel", ValidWith([](TFileLayout& s) {
       s.bitCount = 16;
       s.compression = 3;
       s.extra = {0x7C000, 0x03E0, 0x001F};
     })},
    {"EmbeddedJpeg", ValidWith([](TFileLayout& s) {
       s.bitCount = 0;
       s.compression = 4;
     })},
    {"EmbeddedPng", ValidWith([](TFileLayout& s) {
       s.bitCount = 0;
       s.compression = 5;
     })},
    {"CmykCompression", ValidWith([](TFileLayout& s) { s.compression = 11; })},
    {"Os2BitFields", ValidWith([](TFileLayout& s) {
       s.headerSize = 64;
       s.bitCount = 16;
       s.compression = 3;
     })},
};

INSTANTIATE_TEST_SUITE_P(Crafted, HostileHeader, ::testing::ValuesIn(kHostileCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Flaws a tolerant reader recovers from, and codings whose details are easy
// to get wrong. `expected` lists 0xRRGGBB pixels, top row first; black marks
// pixels the file does not give.
struct TRecoveredCase {
  const char* name;
  std::vector<std::uint8_t> file;
  int width;
  std::vector<std::uint32_t> expected;
};

class Recovered : public ::testing::TestWithParam<TRecoveredCase> {};

TEST_P(Recovered, GivesTheseExactPixels) {
  const TRecoveredCase& c = GetParam();
  const TBitmap bitmap = Load(c.file);
  ASSERT_EQ(bitmap.Width(), c.width);
  ASSERT_EQ(static_cast<std::size_t>(bitmap.Width()) * bitmap.Height(), c.expected.size());
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const std::uint8_t* p = bitmap.ScanLine(y) + x * 3;
      const std::uint32_t got = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
      EXPECT_EQ(got, c.expected[static_cast<std::size_t>(y) * c.width + x])
          << std::hex << "pixel (" << std::dec << x << "," << y << ")";
    }
  }
}

// Palette for the RLE cases. Entry 0 is not black, so that pixels the stream
// never sets stand apart from pixels set to entry 0.
const std::vector<std::uint32_t> kFourColours = {0x000010, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr std::uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0;

TFileLayout Layout(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t compression,
                   std::vector<std::uint32_t> extra, std::vector<std::uint8_t> pixels) {
  TFileLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bitCount = bitCount;
  layout.compression = compression;
  layout.extra = std::move(extra);
  layout.pixels = std::move(pixels);
  return layout;
}

const TRecoveredCase kRecoveredCases[] = {
    {"IndexBeyondShortTableIsBlack", MakeBmp(Layout(3, 1, 8, 0, {0xFF0000, 0x00FF00}, {0, 1, 7, 0})), 3, {R, G, K}},
    {"ColoursUsedCutsTheTable",
     [] {
       TFileLayout layout = Layout(2, 1, 8, 0, {0xFF0000, 0x00FF00}, {0, 1, 0, 0});
       layout.colorsUsed = 1;
       return MakeBmp(layout);
     }(),
     2,
     {R, K}},
    {"SixteenBitDefaultWidensToFullRange",
     MakeBmp(Layout(2, 1, 16, 0, {}, {0xFF, 0x7F, 0x10, 0x42})),
     2,
     {W, 0x848484}},
    {"SixteenBit565",
     MakeBmp(Layout(2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {0xFF, 0xFF, 0x00, 0x04})),
     2,
     {W, 0x008200}},
    {"TenBitFields",
     MakeBmp(
         Layout(2, 1, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, {0x00, 0x00, 0xF8, 0x3F, 0xFF, 0x03, 0x30, 0x00})),
     2,
     {0xFF8000, 0x0100FF}},
    {"RowCutShortIsBlackBeyond",
     MakeBmp(Layout(3, 2, 24, 0, {},
                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,  // bottom row
                     0x10, 0x20, 0x30, 0x40, 0x50})),
     3,
     {0x302010, K, K, 0x030201, 0x060504, 0x090807}},
    {"TopDownOneBit",
     MakeBmp(Layout(3, -2, 1, 0, {0x000000, 0xFFFFFF}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0})),
     3,
     {W, K, W, K, W, K}},
    {"Rle8DeltaAndEndOfLineLeaveBlack",
     MakeBmp(Layout(4, 3, 8, 1, kFourColours, {2, 1, 0, 2, 1, 1, 1, 2, 0, 0, 0, 3, 3, 3, 3, 0, 0, 1})),
     4,
     {B, B, B, K, K, K, K, G, R, R, K, K}},
    {"Rle8RunPastRightEdgeIsDropped",
     MakeBmp(Layout(2, 2, 8, 1, kFourColours, {3, 1, 0, 0, 1, 2, 0, 1})),
     2,
     {G, K, R, R}},
    {"Rle8StreamCutInsideLiteral", MakeBmp(Layout(4, 1, 8, 1, kFourColours, {0, 4, 1, 2})), 4, {R, G, K, K}},
    {"Rle8DeltaBeyondTopEndsThePicture",
     MakeBmp(Layout(2, 2, 8, 1, kFourColours, {1, 3, 0, 2, 0, 5, 1, 1})),
     2,
     {K, K, B, K}},
    {"Rle8WithoutEndMarker", MakeBmp(Layout(2, 2, 8, 1, kFourColours, {2, 3})), 2, {K, K, B, B}},
    {"Rle4OddLiteralIsPadded",
     MakeBmp(Layout(6, 2, 4, 2, kFourColours, {5, 0x12, 0, 0, 0, 5, 0x12, 0x31, 0x20, 0, 1, 0x30, 0, 1})),
     6,
     {R, G, B, R, G, B, R, G, R, G, R, K}},
    {"Rle24",
     MakeBmp(Layout(5, 1, 24, 4, {}, {2, 0x10, 0x20, 0x30, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1})),
     5,
     {0x302010, 0x302010, 0x030201, 0x060504, 0x090807}},
};

INSTANTIATE_TEST_SUITE_P(Crafted, Recovered, ::testing::ValuesIn(kRecoveredCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Transparency and colour profiles: the pixels laid over white paper, then
// converted from an embedded profile to sRGB, against the same done by hand
// and by Little CMS.

// 0xAARRGGBB, top row first.
struct TArgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// A V5 bitmap of 32-bit pixels stored as `picture` says (bottom-up), with
// these bit fields (red, green, blue, alpha), colour space and, after the
// pixels, `profile`, which the header points at from `profileOffset` on
// (relative to the header, as the format counts it; by default where it
// lies).
std::vector<std::uint8_t> MakeV5(const TArgbPicture& picture, std::uint32_t compression,
                                 const std::array<std::uint32_t, 4>& masks, std::uint32_t colourSpace,
                                 const std::vector<std::uint8_t>& profile = {},
                                 std::optional<std::uint32_t> profileOffset = std::nullopt) {
  TFileLayout layout;
  layout.headerSize = 124;
  layout.width = picture.width;
  layout.height = picture.height;
  layout.bitCount = 32;
  layout.compression = compression;
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t argb = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      // As the default masks lay it out: blue, green, red, alpha.
      for (int shift = 0; shift < 32; shift += 8) layout.pixels.push_back(static_cast<std::uint8_t>(argb >> shift));
    }
  }
  std::vector<std::uint8_t> file = MakeBmp(layout);
  for (std::size_t i = 0; i < masks.size(); ++i) Put32(file, 14 + 40 + i * 4, masks[i]);
  Put32(file, 14 + 56, colourSpace);
  Put32(file, 14 + 112, profileOffset.value_or(static_cast<std::uint32_t>(file.size() - 14)));
  Put32(file, 14 + 116, static_cast<std::uint32_t>(profile.size()));
  file.insert(file.end(), profile.begin(), profile.end());
  return file;
}

constexpr std::array<std::uint32_t, 4> kArgbMasks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr std::uint32_t kBiRgb = 0, kBiBitFields = 3;
constexpr std::uint32_t kEmbedded = 0x4D424544, kLinked = 0x4C494E4B, kSrgbSpace = 0x73524742;

// Alpha from fully transparent to opaque over colours of every kind.
const TArgbPicture kSeeThrough = {4,
                                  2,
                                  {0xFFFF0000, 0x8000FF00, 0x000000FF, 0x40C86432,  //
                                   0xFF0A141E, 0x00FFFFFF, 0xC8808080, 0x80000000}};

// The picture as it should be shown: over white paper (`alpha` false: the
// alpha ignored), then from `profile` to sRGB by Little CMS in full
// precision (none: as stored).
TBitmap Expected(const TArgbPicture& picture, bool alpha, const std::vector<std::uint8_t>& profile = {}) {
  TBitmap bitmap;
  bitmap.SetSize(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t argb = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      const unsigned a = alpha ? argb >> 24 : 255U;
      for (int k = 0; k < 3; ++k) {
        const unsigned c = (argb >> (8 * k)) & 0xFF;  // blue, green, red
        bitmap.ScanLine(y)[x * 3 + k] = static_cast<std::uint8_t>((c * a + 255U * (255U - a) + 127U) / 255U);
      }
    }
  }
  if (profile.empty()) return bitmap;
  cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      cmsCreateTransform(from, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
  EXPECT_NE(transform, nullptr);
  if (transform != nullptr) {
    for (int y = 0; y < bitmap.Height(); ++y) {
      cmsDoTransform(transform, bitmap.ScanLine(y), bitmap.ScanLine(y), static_cast<cmsUInt32Number>(bitmap.Width()));
    }
    cmsDeleteTransform(transform);
  }
  if (from != nullptr) cmsCloseProfile(from);
  cmsCloseProfile(srgb);
  return bitmap;
}

int LargestDifference(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 256;
  int largest = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width() * 3; ++x) largest = std::max(largest, std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]));
  }
  return largest;
}

struct TShownCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
  std::function<TBitmap()> expected;
  int tolerance;  // Little CMS's precalculated transform is within a level or two of its exact one
};

class EmbeddedProfilesAndAlpha : public ::testing::TestWithParam<TShownCase> {};

TEST_P(EmbeddedProfilesAndAlpha, ShowAsViewersShowThem) {
  const TShownCase& c = GetParam();
  const std::vector<std::uint8_t> file = c.file();
  const TBitmap expected = c.expected();
  EXPECT_LE(LargestDifference(Load(file), expected), c.tolerance);
  // Read from the file too, only where its rows and profile lie.
  testing_support::ScratchFolder folder;
  testing_support::WriteFile(folder / "picture.bmp", file);
  TBitmap fromFile;
  fromFile.LoadFromFile(folder / "picture.bmp");
  EXPECT_LE(LargestDifference(fromFile, expected), c.tolerance);
}

// A photo with falling alpha, and an Adobe RGB profile attached to it (the
// pixels left as they are), written by ImageMagick as a V5 bitmap with bit
// fields.
struct TMadeByImageMagick {
  std::vector<std::uint8_t> file;
  TArgbPicture picture;
  std::vector<std::uint8_t> profile;
};

const TMadeByImageMagick& MadeByImageMagick() {
  static const TMadeByImageMagick made = [] {
    testing_support::ScratchFolder folder;
    const std::string photo = testing_support::TestData("photos/skimage_rocket.jpg");
    testing_support::RunTool("exiftool -q -b -ICC_Profile " + testing_support::ShellQuote(photo) + " > " +
                             testing_support::ShellQuote(folder / "adobe.icc"));
    testing_support::RunTool("convert " + testing_support::ShellQuote(photo) +
                             " -strip -resize 64x43! -alpha set -channel A -fx '0.1+0.9*i/w' +channel " +
                             testing_support::ShellQuote(folder / "photo.png"));
    testing_support::RunTool("convert " + testing_support::ShellQuote(folder / "photo.png") + " -profile " +
                             testing_support::ShellQuote(folder / "adobe.icc") + " " +
                             testing_support::ShellQuote("bmp:" + (folder / "photo.bmp")));
    TMadeByImageMagick result;
    result.file = ReadWholeFile(folder / "photo.bmp");
    result.profile = ReadWholeFile(folder / "adobe.icc");
    const TRgbImage png = ReadPng(folder / "photo.png");
    result.picture.width = png.width;
    result.picture.height = png.height;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        const std::uint8_t* rgb = png.Rgb(x, y);
        result.picture.pixels.push_back(static_cast<std::uint32_t>(png.Alpha(x, y)) << 24 |
                                        std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2]);
      }
    }
    return result;
  }();
  return made;
}

const TShownCase kShownCases[] = {
    {"AlphaOverWhite", [] { return MakeV5(kSeeThrough, kBiBitFields, kArgbMasks, kSrgbSpace); },
     [] { return Expected(kSeeThrough, true); }, 0},
    {"AlphaThenDisplayP3", [] { return MakeV5(kSeeThrough, kBiBitFields, kArgbMasks, kEmbedded, DisplayP3Profile()); },
     [] { return Expected(kSeeThrough, true, DisplayP3Profile()); }, 2},
    // Uncompressed pixels have no alpha, whatever the header's alpha mask
    // and the fourth bytes say.
    {"UncompressedFourthByteUnused", [] { return MakeV5(kSeeThrough, kBiRgb, kArgbMasks, kSrgbSpace); },
     [] { return Expected(kSeeThrough, false); }, 0},
    // A profile that is only a file's name is never followed; one the file
    // does not hold whole is passed over.
    {"LinkedProfileNotFollowed",
     [] {
       const std::string name = "C:\\Windows\\System32\\spool\\drivers\\color\\x.icm";
       return MakeV5(kSeeThrough, kBiBitFields, kArgbMasks, kLinked,
                     std::vector<std::uint8_t>(name.begin(), name.end()));
     },
     [] { return Expected(kSeeThrough, true); }, 0},
    {"ProfileBeyondTheFile",
     [] { return MakeV5(kSeeThrough, kBiBitFields, kArgbMasks, kEmbedded, DisplayP3Profile(), 1U << 30); },
     [] { return Expected(kSeeThrough, true); }, 0},
    {"ImageMagicksV5WithAlphaAndAdobeRgb", [] { return MadeByImageMagick().file; },
     [] { return Expected(MadeByImageMagick().picture, true, MadeByImageMagick().profile); }, 2},
};

INSTANTIATE_TEST_SUITE_P(V5, EmbeddedProfilesAndAlpha, ::testing::ValuesIn(kShownCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The suite's file with a profile of its own: the file's pixels converted
// by Little CMS from the profile it embeds.
TEST(EmbeddedProfilesAndAlpha, SuiteProfileIsApplied) {
  const std::vector<std::uint8_t> file = ReadWholeFile(kSuiteDir + "q/rgb24prof2.bmp");
  const std::uint32_t offset = 14 + (file[14 + 112] | file[14 + 113] << 8 | file[14 + 114] << 16);
  const std::uint32_t size = file[14 + 116] | file[14 + 117] << 8;
  const std::vector<std::uint8_t> profile(file.begin() + offset, file.begin() + offset + size);
  // The same pixels in a file without the profile.
  std::vector<std::uint8_t> plain = file;
  Put32(plain, 14 + 56, kSrgbSpace);
  const TBitmap unconverted = Load(plain);
  TArgbPicture picture{unconverted.Width(), unconverted.Height(), {}};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* bgr = unconverted.ScanLine(y) + x * 3;
      picture.pixels.push_back(0xFF000000U | std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0]);
    }
  }
  EXPECT_LE(LargestDifference(Load(file), Expected(picture, false, profile)), 2);
}

// ---------------------------------------------------------------------------
// Loading from a file reads only as far as the header says can matter.

// The same outcome as reading the whole file: these pixels, or this refusal.
std::string Outcome(const std::function<TBitmap()>& load) {
  try {
    const TBitmap bitmap = load();
    std::ostringstream text;
    text << bitmap.Width() << "x" << bitmap.Height();
    // What is stored: the whole picture, or the kept rows and columns.
    const TConstPixelRows stored = bitmap.Pixels();
    if (bitmap.IsSampled()) text << " kept " << stored.width << "x" << stored.height;
    for (int y = 0; y < stored.height; ++y) {
      text.write(reinterpret_cast<const char*>(stored.Row(y)), static_cast<std::streamsize>(stored.width) * 3);
    }
    return text.str();
  } catch (const Exception& e) {
    return "refused: " + e.Message();
  }
}

TEST(FromFile, EverySuiteFileLoadsAsFromItsWholeBytes) {
  for (const char* folder : {"g", "q", "b", "x"}) {
    for (const std::string& file : SuiteFolder(folder)) {
      const std::string path = kSuiteDir + file;
      EXPECT_EQ(Outcome([&] {
                  TBitmap bitmap;
                  bitmap.LoadFromFile(path);
                  return bitmap;
                }),
                Outcome([&] { return LoadSuiteFile(file); }))
          << file;
    }
  }
}

// Moves the stream to a byte past the first 2 GiB too.
int SeekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET);
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

// Makes the file `size` bytes long, what it gains a hole of zeros that
// costs no disk (by the machine's own tool, for either system's build).
bool ExtendSparse(const std::string& path, std::uint64_t size) {
  return testing_support::RunTool("truncate -s " + std::to_string(size) + " " + testing_support::ShellQuote(path) +
                                  " && echo extended") == "extended\n";
}

// A file with gigabytes after its picture (sparse here, so it costs no disk)
// loads at once with the picture's pixels, and a huge file that is no bitmap
// is refused at once, instead of either being read whole into memory.
TEST(FromFile, GigabytesAfterThePictureAreNeverRead) {
  constexpr std::uint64_t kHuge = std::uint64_t{8} << 30;
  testing_support::ScratchFolder folder;
  struct TLongFile {
    const char* name;
    std::vector<std::uint8_t> start;
    std::string outcome;
  };
  const std::vector<std::uint8_t> pal8 = ReadWholeFile(kSuiteDir + "g/pal8.bmp");
  const std::vector<std::uint8_t> rle8 = ReadWholeFile(kSuiteDir + "g/pal8rle.bmp");
  const std::vector<TLongFile> files = {
      {"pal8.bmp", pal8, Outcome([&] { return Load(pal8); })},
      {"pal8rle.bmp", rle8, Outcome([&] { return Load(rle8); })},
      {"disk-image.bmp", {'M', 'Z'}, "refused: " + std::string(kInvalidBitmapText)},
  };
  for (const TLongFile& file : files) {
    const std::string path = folder / file.name;
    testing_support::WriteFile(path, file.start);
    if (!ExtendSparse(path, kHuge)) GTEST_SKIP() << "no sparse files here";
    EXPECT_EQ(Outcome([&] {
                TBitmap bitmap;
                bitmap.LoadFromFile(path);
                return bitmap;
              }),
              file.outcome)
        << file.name;
  }
}

// A long RLE stream is read from a file through a small window; runs of
// every kind that straddle its edges must give what the whole stream in
// memory gives, for the full picture and for a few draw sizes.
std::vector<std::uint8_t> LongRleStream(std::uint32_t compression, int width, int height) {
  std::mt19937 random(compression);
  const auto next = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      const int n = next(1, std::min(255, width - x));
      const int kind = next(0, 99);
      if (kind < 45 || n < 3) {
        out.push_back(static_cast<std::uint8_t>(n));
        for (int k = compression == 4 ? 3 : 1; k > 0; --k) out.push_back(static_cast<std::uint8_t>(next(0, 255)));
      } else if (kind < 95) {
        const int bytes = compression == 1 ? n : compression == 2 ? (n + 1) / 2 : 3 * n;
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(n));
        for (int k = 0; k < bytes + bytes % 2; ++k) out.push_back(static_cast<std::uint8_t>(next(0, 255)));
      } else {
        out.insert(out.end(), {0, 2, static_cast<std::uint8_t>(next(0, 9)), 0});
      }
      x += n;
    }
    out.insert(out.end(), {0, 0});
  }
  out.insert(out.end(), {0, 1});
  return out;
}

TEST(FromFile, LongRleStreamsLoadAsFromTheirWholeBytes) {
  testing_support::ScratchFolder folder;
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < 256; ++i) palette.push_back(i * 0x010307U);
  for (const std::uint32_t compression : {1U, 2U, 4U}) {
    const std::uint16_t bits = compression == 1 ? 8 : compression == 2 ? 4 : 24;
    TFileLayout layout = Layout(509, 600, bits, compression, {}, LongRleStream(compression, 509, 600));
    if (bits <= 8) layout.extra.assign(palette.begin(), palette.begin() + (1 << bits));
    const std::vector<std::uint8_t> bytes = MakeBmp(layout);
    ASSERT_GT(bytes.size(), 65536U);
    const std::string path = folder / ("long-" + std::to_string(compression) + ".bmp");
    testing_support::WriteFile(path, bytes);
    for (const TDrawSizes& drawSizes : {TDrawSizes{}, PhotoDrawSizes(), TDrawSizes{{7, 3}}}) {
      EXPECT_EQ(Outcome([&] {
                  TBitmap bitmap;
                  bitmap.LoadFromFile(path, drawSizes);
                  return bitmap;
                }),
                Outcome([&] { return Load(bytes, drawSizes); }))
          << "compression " << compression << ", " << drawSizes.size() << " draw sizes";
    }
  }
}

// A header claiming a huge picture over a sparse file: only the kept rows
// are read, from where they lie, and their pixels land where the stretch
// wants them, also past the first 2 GiB of the file.
struct TSparseCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;  // negative: top-down
  std::uint16_t bitCount;
};

class SparseFile : public ::testing::TestWithParam<TSparseCase> {};

TEST_P(SparseFile, ReadsTheKeptRowsWhereTheyLie) {
  const TSparseCase& c = GetParam();
  const int height = std::abs(c.height);
  const std::size_t pixelBytes = c.bitCount / 8;
  const std::uint64_t stride = (static_cast<std::uint64_t>(c.width) * c.bitCount + 31) / 32 * 4;
  TFileLayout layout;
  layout.width = c.width;
  layout.height = c.height;
  layout.bitCount = c.bitCount;
  const std::vector<std::uint8_t> head = MakeBmp(layout);
  testing_support::ScratchFolder folder;
  const std::string path = folder / "huge.bmp";
  testing_support::WriteFile(path, head);
  if (!ExtendSparse(path, head.size() + stride * static_cast<std::uint64_t>(height))) {
    GTEST_SKIP() << "no sparse files here";
  }
  // Each pixel a 5 x 5 draw picks gets a colour of its own; the rest of the
  // file is a hole of zeros.
  constexpr int kDrawn = 5;
  const auto colour = [](int i, int j) {
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(40 * i + 1), static_cast<std::uint8_t>(40 * j + 2),
                                       static_cast<std::uint8_t>(200)};
  };
  FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  for (int j = 0; j < kDrawn; ++j) {
    const int y = NearestSourceIndex(j, kDrawn, height);
    const std::uint64_t fileRow = c.height < 0 ? y : height - 1 - y;
    for (int i = 0; i < kDrawn; ++i) {
      const int x = NearestSourceIndex(i, kDrawn, c.width);
      const auto bgr = colour(i, j);
      ASSERT_EQ(SeekTo(file, head.size() + fileRow * stride + x * pixelBytes), 0);
      ASSERT_EQ(std::fwrite(bgr.data(), 1, 3, file), 3U);
    }
  }
  std::fclose(file);

  TBitmap bitmap;
  bitmap.LoadFromFile(path, {{kDrawn, kDrawn}});
  EXPECT_EQ(bitmap.Width(), c.width);
  EXPECT_EQ(bitmap.Height(), height);
  ASSERT_TRUE(bitmap.IsSampled());
  EXPECT_EQ(bitmap.Pixels().width, kDrawn);
  const TBitmap drawn = Drawn(bitmap, {kDrawn, kDrawn});
  for (int j = 0; j < kDrawn; ++j) {
    for (int i = 0; i < kDrawn; ++i) {
      const auto bgr = colour(i, j);
      EXPECT_EQ(std::memcmp(drawn.ScanLine(j) + i * 3, bgr.data(), 3), 0) << "drawn pixel (" << i << "," << j << ")";
    }
  }
}

const TSparseCase kSparseCases[] = {
    {"Bottom_up_32_bits_4_GiB", 262144, 4096, 32},
    {"Top_down_24_bits_1_2_GB", 20000, -20000, 24},
};

INSTANTIATE_TEST_SUITE_P(Huge, SparseFile, ::testing::ValuesIn(kSparseCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
