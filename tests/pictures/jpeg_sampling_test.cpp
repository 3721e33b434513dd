// Decoding only the rows and columns that are drawn gives exactly the
// pixels of drawing the full decode, for every kind of JPEG and for sizes
// that do not divide evenly into blocks.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "Drawing.h"
#include "JpegImage.h"
#include "PhotoPlaces.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

enum class Kind { YCbCr, Gray, Cmyk, Ycck };

struct Coding {
  std::string name;
  Kind kind;
  int h0, v0;  // sampling of the first component; the others are 1 x 1
  bool progressive;
  int restartRows;
};

struct ErrorExit {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// How a test file is laid out: its colour kind, the sampling factors of
// each component, and how its scans are arranged.
enum class Scans { Single, Progressive, ProgressivePerComponent };

struct Layout {
  Kind kind = Kind::YCbCr;
  std::vector<std::pair<int, int>> factors;  // h x v per component
  Scans scans = Scans::Single;
  int restartRows = 0;
};

int ComponentsOf(Kind kind) { return kind == Kind::Gray ? 1 : (kind == Kind::YCbCr ? 3 : 4); }

// Encodes `picture` (24-bit) with libjpeg as `layout` asks; empty when
// libjpeg refuses the layout.
std::vector<std::uint8_t> EncodeLayout(const TBitmap& picture, const Layout& layout) {
  jpeg_compress_struct info{};
  ErrorExit errors{};
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorExit*>(c->err)->jump, 1); };
  unsigned char* buffer = nullptr;
  unsigned long size = 0;  // NOLINT(google-runtime-int)
  const int components = ComponentsOf(layout.kind);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(components));
  // One component per scan, so that no scan's MCU is limited in size:
  // layouts too large to interleave are valid files this way.
  std::vector<jpeg_scan_info> script;
  for (int c = 0; c < components; ++c) script.push_back({1, {c}, 0, 0, 0, 0});
  for (int c = 0; c < components; ++c) script.push_back({1, {c}, 1, 63, 0, 0});
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.Width());
  info.image_height = static_cast<JDIMENSION>(picture.Height());
  info.input_components = components;
  info.in_color_space = layout.kind == Kind::Gray ? JCS_GRAYSCALE : (layout.kind == Kind::YCbCr ? JCS_RGB : JCS_CMYK);
  jpeg_set_defaults(&info);
  if (layout.kind == Kind::Ycck) jpeg_set_colorspace(&info, JCS_YCCK);
  jpeg_set_quality(&info, 85, TRUE);
  for (int c = 0; c < info.num_components; ++c) {
    const std::pair<int, int> factor =
        c < static_cast<int>(layout.factors.size()) ? layout.factors[static_cast<std::size_t>(c)] : std::make_pair(1, 1);
    info.comp_info[c].h_samp_factor = factor.first;
    info.comp_info[c].v_samp_factor = factor.second;
  }
  info.restart_in_rows = layout.restartRows;
  if (layout.scans == Scans::Progressive) jpeg_simple_progression(&info);
  if (layout.scans == Scans::ProgressivePerComponent) {
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&info, TRUE);
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* in = picture.ScanLine(static_cast<int>(info.next_scanline));
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint8_t b = in[x * 3], g = in[x * 3 + 1], r = in[x * 3 + 2];
      JSAMPLE* out = row.data() + static_cast<std::ptrdiff_t>(x) * components;
      if (components == 1) {
        out[0] = g;
      } else if (components == 3) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
      } else {
        // Adobe's inverted CMYK, with some black.
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = static_cast<JSAMPLE>(255 - (x + static_cast<int>(info.next_scanline)) % 64);
      }
    }
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// Encodes `picture` with libjpeg as `coding` asks.
std::vector<std::uint8_t> Encode(const TBitmap& picture, const Coding& coding) {
  Layout layout;
  layout.kind = coding.kind;
  layout.factors = {{coding.h0, coding.v0}};
  layout.scans = coding.progressive ? Scans::Progressive : Scans::Single;
  layout.restartRows = coding.restartRows;
  std::vector<std::uint8_t> file = EncodeLayout(picture, layout);
  if (file.empty()) ADD_FAILURE() << "libjpeg refused " << coding.name;
  return file;
}

// Real photo content at the size asked for, with noise so that enlarged
// parts do not turn into flat blocks.
TBitmap PhotoAt(int width, int height) {
  static const TBitmap photo = DecodeJpeg(TestData("photos/skimage_rocket.jpg"));
  TBitmap picture = Drawn(photo, {width, height});
  unsigned noise = 1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int i = 0; i < width * 3; ++i) {
      noise = noise * 1103515245U + 12345U;
      row[i] = static_cast<std::uint8_t>(row[i] ^ ((noise >> 16) & 15U));
    }
  }
  return picture;
}

const TDrawSizes kPhotoSizes = PhotoDrawSizes();

const Coding kCodings[] = {
    {"Baseline444", Kind::YCbCr, 1, 1, false, 0},   {"Baseline420", Kind::YCbCr, 2, 2, false, 0},
    {"Baseline422", Kind::YCbCr, 2, 1, false, 0},   {"Baseline440", Kind::YCbCr, 1, 2, false, 0},
    {"Baseline411", Kind::YCbCr, 4, 1, false, 0},   {"Baseline410", Kind::YCbCr, 4, 2, false, 0},
    {"Progressive420", Kind::YCbCr, 2, 2, true, 0}, {"Progressive444", Kind::YCbCr, 1, 1, true, 0},
    {"Progressive411", Kind::YCbCr, 4, 1, true, 0}, {"Restarts420", Kind::YCbCr, 2, 2, false, 1},
    {"Gray", Kind::Gray, 1, 1, false, 0},           {"GrayProgressive", Kind::Gray, 1, 1, true, 0},
    {"Cmyk", Kind::Cmyk, 1, 1, false, 0},           {"Ycck420", Kind::Ycck, 2, 2, false, 0},
};

const TSize kSizes[] = {{1001, 1000}, {937, 2011}, {2011, 937}, {3001, 17}, {17, 3001}, {1500, 1125}};

class SamplingTest : public ::testing::TestWithParam<std::tuple<Coding, TSize>> {};

TEST_P(SamplingTest, DrawsExactlyAsTheFullDecode) {
  const auto& [coding, size] = GetParam();
  TJPEGImage jpeg;
  jpeg.LoadFromData(Encode(PhotoAt(size.cx, size.cy), coding));
  TBitmap full;
  full.Assign(&jpeg);
  jpeg.DrawSizes = kPhotoSizes;
  TBitmap sampled;
  sampled.Assign(&jpeg);
  ASSERT_EQ(sampled.Width(), size.cx);
  ASSERT_EQ(sampled.Height(), size.cy);
  EXPECT_TRUE(DrawAlike(sampled, full, kPhotoSizes));
}

INSTANTIATE_TEST_SUITE_P(Codings, SamplingTest,
                         ::testing::Combine(::testing::ValuesIn(kCodings), ::testing::ValuesIn(kSizes)),
                         [](const ::testing::TestParamInfo<std::tuple<Coding, TSize>>& parameter) {
                           const TSize size = std::get<1>(parameter.param);
                           return std::get<0>(parameter.param).name + "_" + std::to_string(size.cx) + "x" +
                                  std::to_string(size.cy);
                         });

// Real photos as they come from cameras and phones.
TEST(SamplingOfRealPhotos, DrawsExactlyAsTheFullDecode) {
  for (const char* name : {"photos/seeding_by_Clements_Engelhardt.jpg", "photos/friends_by_Aitzol_Berasategi.jpg"}) {
    SCOPED_TRACE(name);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(TestData(name));
    TBitmap full;
    full.Assign(&jpeg);
    jpeg.DrawSizes = kPhotoSizes;
    TBitmap sampled;
    sampled.Assign(&jpeg);
    EXPECT_TRUE(DrawAlike(sampled, full, kPhotoSizes));
  }
}


// --- Where skipping rows is safe, over every sampling layout libjpeg takes

// Where the stored pixels of `sampled` differ from the pixels of `full` at
// the rows and columns it keeps; empty when they agree.
std::string FirstSampleDifference(const TBitmap& full, const TBitmap& sampled) {
  if (full.Width() != sampled.Width() || full.Height() != sampled.Height()) return "another size";
  const TConstPixelRows stored = sampled.Pixels();
  const std::vector<int>& rows = sampled.KeptRows();
  const std::vector<int>& columns = sampled.KeptColumns();
  for (int i = 0; i < stored.height; ++i) {
    const int y = rows.empty() ? i : rows[static_cast<std::size_t>(i)];
    const std::uint8_t* expected = full.ScanLine(y);
    const std::uint8_t* got = stored.Row(i);
    for (int j = 0; j < stored.width; ++j) {
      const int x = columns.empty() ? j : columns[static_cast<std::size_t>(j)];
      if (std::memcmp(expected + x * 3, got + j * 3, 3) != 0) {
        return "row " + std::to_string(y) + ", column " + std::to_string(x);
      }
    }
  }
  return "";
}

std::string LayoutName(const Layout& layout) {
  std::string name;
  for (const auto& [h, v] : layout.factors) name += (name.empty() ? "" : ",") + std::to_string(h) + "x" + std::to_string(v);
  return name;
}

struct LayoutFamily {
  std::string name;
  Kind kind;
  Scans scans;
};

const TDrawSizes kSparseSizes = {{100, 150}};

class EveryLayoutTest : public ::testing::TestWithParam<LayoutFamily> {};

// Every combination of sampling factors 1 to 4 per component that libjpeg
// encodes: the rows and columns kept for the photo's draw sizes hold exactly
// the full decode's pixels. The picture is tall enough that rows are
// skipped from every row of a row group, within and across iMCU rows; the
// photo's own sizes skip a row or two at a time, a small one up to nine.
TEST_P(EveryLayoutTest, KeptRowsAreTheFullDecodesRows) {
  const LayoutFamily& family = GetParam();
  const TBitmap picture = PhotoAt(160, 1283);
  const int components = ComponentsOf(family.kind);
  int layouts = 1;
  for (int c = 0; c < components; ++c) layouts *= 16;
  int tested = 0;
  for (int index = 0; index < layouts; ++index) {
    Layout layout;
    layout.kind = family.kind;
    layout.scans = family.scans;
    for (int c = 0, rest = index; c < components; ++c, rest /= 16) layout.factors.emplace_back(rest % 4 + 1, rest / 4 % 4 + 1);
    const std::vector<std::uint8_t> file = EncodeLayout(picture, layout);
    if (file.empty()) continue;  // a layout libjpeg does not take
    ++tested;
    try {
      TJPEGImage jpeg;
      jpeg.LoadFromData(file);
      TBitmap full;
      full.Assign(&jpeg);
      for (const TDrawSizes& sizes : {kPhotoSizes, kSparseSizes}) {
        jpeg.DrawSizes = sizes;
        TBitmap sampled;
        sampled.Assign(&jpeg);
        EXPECT_TRUE(sampled.IsSampled()) << LayoutName(layout);
        EXPECT_EQ(FirstSampleDifference(full, sampled), "") << LayoutName(layout) << " drawn " << sizes[0].cx << " x "
                                                             << sizes[0].cy;
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << LayoutName(layout) << ": " << e.what();
    }
  }
  EXPECT_GT(tested, 0);
  std::printf("%d of %d layouts encoded and checked\n", tested, layouts);
}

INSTANTIATE_TEST_SUITE_P(
    Families, EveryLayoutTest,
    ::testing::Values(LayoutFamily{"Gray", Kind::Gray, Scans::Single},
                      LayoutFamily{"GrayProgressive", Kind::Gray, Scans::Progressive},
                      LayoutFamily{"Colour", Kind::YCbCr, Scans::Single},
                      LayoutFamily{"ColourProgressive", Kind::YCbCr, Scans::Progressive},
                      // Scans of one component each take layouts whose MCU
                      // would be too large to interleave.
                      LayoutFamily{"ColourScanPerComponent", Kind::YCbCr, Scans::ProgressivePerComponent}),
    [](const ::testing::TestParamInfo<LayoutFamily>& parameter) { return parameter.param.name; });

}  // namespace
