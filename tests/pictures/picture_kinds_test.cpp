// PNG, GIF, WebP, HEIC, AVIF, TIFF and JPEG XL against each library's own
// command-line decoder (pngtopam for libpng's files, dwebp, heif-convert,
// tiff2rgba, djxl; ImageMagick's own GIF decoder), on files made by others
// and files the tests make with the libraries' encoders. The reference is
// laid over white, turned by ImageMagick and converted by Little CMS as the
// JPEG tests do it; the program must give the same picture, whole and as
// kept for its draw sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>
#include <zlib.h>

#include "CaseName.h"
#include "Drawing.h"
#include "Exceptions.h"
#include "FileIO.h"
#include "PhotoPlaces.h"
#include "Picture.h"
#include "PictureKind.h"
#include "PictureReaders.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

const TDrawSizes kPhotoSizes = PhotoDrawSizes();

// --- References

// A picture as netpbm's PAM (or PPM/PGM) holds it: 8 or 16 bits a sample.
struct Pam {
  int width = 0;
  int height = 0;
  int depth = 0;
  int maxval = 0;
  std::vector<std::uint8_t> samples;
};

Pam ReadPam(const std::string& bytes) {
  Pam pam;
  std::size_t at = 0;
  const auto token = [&] {
    while (at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    const std::size_t start = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  const std::string magic = token();
  if (magic == "P7") {
    for (std::string key = token(); key != "ENDHDR" && at < bytes.size(); key = token()) {
      if (key == "WIDTH") pam.width = std::stoi(token());
      if (key == "HEIGHT") pam.height = std::stoi(token());
      if (key == "DEPTH") pam.depth = std::stoi(token());
      if (key == "MAXVAL") pam.maxval = std::stoi(token());
      if (key == "TUPLTYPE") token();
    }
  } else if (magic == "P6" || magic == "P5") {
    pam.depth = magic == "P6" ? 3 : 1;
    pam.width = std::stoi(token());
    pam.height = std::stoi(token());
    pam.maxval = std::stoi(token());
  } else {
    ADD_FAILURE() << "not a PAM: " << magic;
    return pam;
  }
  ++at;  // the one white-space byte before the samples
  pam.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return pam;
}

// The PAM's picture over white paper, 16-bit samples rounded to 8.
TBitmap OnWhite(const Pam& pam) {
  TBitmap bitmap;
  if (pam.width <= 0 || pam.height <= 0) return bitmap;
  bitmap.SetSize(pam.width, pam.height);
  const int bytes = pam.maxval > 255 ? 2 : 1;
  const auto maxval = static_cast<unsigned>(pam.maxval);
  const auto sample = [&](std::size_t index) -> unsigned {
    const unsigned v =
        bytes == 1 ? pam.samples.at(index) : (pam.samples.at(index * 2) << 8) | pam.samples.at(index * 2 + 1);
    return (v * 255U + maxval / 2) / maxval;
  };
  const bool alpha = pam.depth == 2 || pam.depth == 4;
  const int colours = pam.depth <= 2 ? 1 : 3;
  for (int y = 0; y < pam.height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < pam.width; ++x) {
      const std::size_t pixel = (static_cast<std::size_t>(y) * pam.width + x) * pam.depth;
      const unsigned a = alpha ? sample(pixel + pam.depth - 1) : 255U;
      for (int c = 0; c < 3; ++c) {
        const unsigned v = sample(pixel + (colours == 1 ? 0 : c));
        row[x * 3 + 2 - c] = static_cast<std::uint8_t>((v * a + 255U * (255U - a) + 127U) / 255U);
      }
    }
  }
  return bitmap;
}

// How ImageMagick names each orientation.
const char* const kOrientationNames[] = {"",        "TopLeft",  "TopRight",    "BottomRight", "BottomLeft",
                                         "LeftTop", "RightTop", "RightBottom", "LeftBottom"};

// Pixels turned as `orientation` says, by ImageMagick.
TBitmap Turned(const TBitmap& bitmap, int orientation, const ScratchFolder& folder) {
  if (orientation == 1) return Drawn(bitmap, {bitmap.Width(), bitmap.Height()});
  WriteFile(folder / "upright.bmp", WriteBmp24(bitmap, 0));
  RunTool("convert " + ShellQuote(folder / "upright.bmp") + " -orient " + kOrientationNames[orientation] +
          " -auto-orient -type TrueColor " + ShellQuote("bmp3:" + (folder / "turned.bmp")));
  return ReadSimpleBmp(ReadFile(folder / "turned.bmp"));
}

// Little CMS's own conversion from `profile` to sRGB, without shortcuts.
TBitmap Converted(const TBitmap& bitmap, const std::vector<std::uint8_t>& profile) {
  TBitmap result;
  result.Assign(&bitmap);
  cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      from == nullptr ? nullptr
                      : cmsCreateTransform(from, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
  if (transform == nullptr) {
    ADD_FAILURE() << "Little CMS refused the profile";
  } else {
    for (int y = 0; y < result.Height(); ++y) {
      cmsDoTransform(transform, bitmap.ScanLine(y), result.ScanLine(y), static_cast<cmsUInt32Number>(bitmap.Width()));
    }
    cmsDeleteTransform(transform);
  }
  if (from != nullptr) cmsCloseProfile(from);
  cmsCloseProfile(srgb);
  return result;
}

// The command that decodes `path` with its kind's own tool, to a PAM on
// standard output; `scratch` takes the tools' intermediate files.
std::string ReferenceCommand(TPictureKind kind, const std::string& path, const std::string& scratch) {
  const std::string in = ShellQuote(path);
  const std::string png = ShellQuote(scratch + "/reference.png");
  switch (kind) {
    case TPictureKind::Png:
      return "pngtopam -alphapam " + in;
    case TPictureKind::Gif:
      return "convert " + ShellQuote(path + "[0]") + " -background white -flatten -depth 8 pam:-";
    case TPictureKind::WebP:
      return "dwebp -quiet -pam " + in + " -o -";
    case TPictureKind::Heic:
    case TPictureKind::Avif:
      return "heif-convert " + in + " " + png + " >/dev/null && pngtopam -alphapam " + png;
    case TPictureKind::Tiff: {
      const std::string rgba = ShellQuote(scratch + "/reference.tif");
      return "tiff2rgba -c none " + in + " " + rgba + " && convert " + rgba + " -depth 8 pam:-";
    }
    case TPictureKind::JpegXl:
      return "djxl " + in + " " + png + " >/dev/null 2>&1 && pngtopam -alphapam " + png;
    default:
      return "false";
  }
}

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
    for (int x = 0; x < a.Width() * 3; ++x) {
      const int difference = std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
      d.largest = std::max(d.largest, difference);
      total += difference;
    }
  }
  d.mean = static_cast<double>(total) / (3.0 * a.Width() * a.Height());
  return d;
}

// The picture as the program reads it, keeping what `sizes` need.
TBitmap Read(const std::string& path, const TDrawSizes& sizes = {}) {
  TPicture picture;
  picture.DrawSizes = sizes;
  picture.LoadFromFile(path);
  TBitmap bitmap;
  bitmap.Assign(picture.Graphic());
  return bitmap;
}

// --- Pictures the tests make with the libraries' own encoders, each made
// when a test first asks for it (every case runs in a process of its own).

struct Recipe {
  std::vector<std::string> needs;  // made first
  std::string command;             // "@" stands for the folder, "%" for the photo
};

const std::map<std::string, Recipe>& Recipes() {
  static const std::map<std::string, Recipe> recipes = {
      {"photo.png", {{}, "convert % -strip @/photo.png"}},
      {"alpha.png", {{}, "convert % -strip -alpha set -channel A -fx '0.2+0.8*i/w' +channel @/alpha.png"}},
      {"p3.icc", {{}, ""}},
      // PNG: 16-bit, interlaced, palette, gray with alpha, with a profile.
      {"deep.png", {{}, "convert % -strip -depth 16 @/deep.png"}},
      {"interlaced.png", {{}, "convert % -strip -interlace PNG @/interlaced.png"}},
      {"interlaced-alpha16.png",
       {{"alpha.png"}, "convert @/alpha.png -interlace PNG -depth 16 @/interlaced-alpha16.png"}},
      {"palette.png", {{}, "convert % -strip -colors 64 png8:@/palette.png"}},
      {"gray-alpha.png", {{"alpha.png"}, "convert @/alpha.png -colorspace Gray png:@/gray-alpha.png"}},
      {"profiled.png", {{"photo.png", "p3.icc"}, "convert @/photo.png -profile @/p3.icc @/profiled.png"}},
      // WebP: lossy, lossless, with alpha, with a profile; an animation.
      {"lossy.webp", {{"photo.png"}, "cwebp -quiet @/photo.png -o @/lossy.webp"}},
      {"lossless.webp", {{"photo.png"}, "cwebp -quiet -lossless @/photo.png -o @/lossless.webp"}},
      {"alpha.webp", {{"alpha.png"}, "cwebp -quiet -exact @/alpha.png -o @/alpha.webp"}},
      {"profiled.webp", {{"profiled.png"}, "cwebp -quiet -lossless -metadata icc @/profiled.png -o @/profiled.webp"}},
      // Large enough to be given to libwebp in many pieces.
      {"large.png", {{}, "convert % -strip -resize 1800x1200! @/large.png"}},
      {"large.webp", {{"large.png"}, "cwebp -quiet @/large.png -o @/large.webp"}},
      {"large-lossless.webp", {{"large.png"}, "cwebp -quiet -lossless -m 1 @/large.png -o @/large-lossless.webp"}},
      // HEIC and AVIF, with and without alpha; 10 bits.
      {"photo.heic", {{"photo.png"}, "heif-enc -q 80 @/photo.png -o @/photo.heic >/dev/null"}},
      {"alpha.heic", {{"alpha.png"}, "heif-enc -q 80 @/alpha.png -o @/alpha.heic >/dev/null"}},
      {"photo.avif", {{"photo.png"}, "heif-enc -A -q 80 @/photo.png -o @/photo.avif >/dev/null"}},
      {"alpha.avif", {{"alpha.png"}, "heif-enc -A -q 80 @/alpha.png -o @/alpha.avif >/dev/null"}},
      {"deep.avif", {{"deep.png"}, "heif-enc -A -b 10 -q 80 @/deep.png -o @/deep.avif >/dev/null"}},
      // TIFF: LZW strips, one strip, tiles, JPEG-compressed YCbCr, separate
      // planes, 16 bits, CMYK, with alpha, with a profile.
      {"lzw.tif", {{}, "convert % -strip -compress lzw @/lzw.tif"}},
      {"one-strip.tif", {{"lzw.tif"}, "tiffcp -c zip -r 100000 @/lzw.tif @/one-strip.tif"}},
      {"tiled.tif", {{"lzw.tif"}, "tiffcp -t -w 64 -l 48 @/lzw.tif @/tiled.tif"}},
      {"jpeg.tif", {{"lzw.tif"}, "tiffcp -c jpeg:90 @/lzw.tif @/jpeg.tif"}},
      {"planes.tif", {{"lzw.tif"}, "tiffcp -p separate -c lzw @/lzw.tif @/planes.tif"}},
      {"deep.tif", {{}, "convert % -strip -depth 16 @/deep.tif"}},
      {"cmyk.tif", {{}, "convert % -strip -colorspace CMYK @/cmyk.tif"}},
      {"alpha.tif", {{"alpha.png"}, "convert @/alpha.png @/alpha.tif"}},
      {"profiled.tif", {{"photo.png", "p3.icc"}, "convert @/photo.png -profile @/p3.icc @/profiled.tif"}},
      // GIF: still and interlaced.
      {"photo.gif", {{}, "convert % @/photo.gif"}},
      {"interlaced.gif", {{}, "convert % -interlace GIF @/interlaced.gif"}},
      // JPEG XL: lossy (decoded to sRGB by libjxl), lossless, with alpha,
      // with a profile.
      {"lossy.jxl", {{"photo.png"}, "cjxl @/photo.png @/lossy.jxl -q 90 >/dev/null 2>&1"}},
      {"lossless.jxl", {{"photo.png"}, "cjxl @/photo.png @/lossless.jxl -d 0 >/dev/null 2>&1"}},
      {"alpha.jxl", {{"alpha.png"}, "cjxl @/alpha.png @/alpha.jxl -d 0 >/dev/null 2>&1"}},
      {"profiled.jxl", {{"profiled.png"}, "cjxl @/profiled.png @/profiled.jxl -d 0 >/dev/null 2>&1"}},
      // heif-enc writes the colour description that says sRGB into AVIF
      // files; the same file, described as Display P3 (primaries 12, the
      // sRGB curve 13): its decoded pixels do not change.
      {"described.avif",
       {{"photo.avif"},
        "cp @/photo.avif @/described.avif && python3 -c 'import sys; "
        "d = bytearray(open(sys.argv[1], \"rb\").read()); "
        "i = d.index(b\"colrnclx\") + 8; d[i:i + 4] = bytes([0, 12, 0, 13]); "
        "open(sys.argv[1], \"wb\").write(d)' @/described.avif"}},
      // PNG's cICP chunk, which takes precedence over a profile, saying
      // Display P3 (primaries 12, the sRGB curve 13).
      {"described.png",
       {{"photo.png"},
        "python3 -c 'import sys, struct, zlib; "
        "d = open(sys.argv[1], \"rb\").read(); c = b\"cICP\" + bytes([12, 13, 0, 1]); "
        "open(sys.argv[2], \"wb\").write(d[:33] + struct.pack(\">I\", 4) + c + struct.pack(\">I\", zlib.crc32(c)) "
        "+ d[33:])' @/photo.png @/described.png"}},
      // Animations and pages beyond the first.
      {"negated.png", {{"photo.png"}, "convert @/photo.png -negate @/negated.png"}},
      {"animated.webp",
       {{"photo.png", "negated.png"},
        "img2webp -loop 0 @/photo.png -d 100 @/negated.png -o @/animated.webp >/dev/null"}},
      {"animated.gif", {{"photo.png"}, "convert -delay 10 @/photo.png \\( @/photo.png -negate \\) @/animated.gif"}},
      {"pages.tif", {{"photo.png"}, "convert @/photo.png \\( @/photo.png -negate \\) @/pages.tif"}},
      // Orientations, tagged by exiftool and tiffset; JPEG XL takes its
      // orientation from the JPEG it was made of.
      {"oriented.jpg", {{}, "cp % @/oriented.jpg && exiftool -q -n -overwrite_original -Orientation=6 @/oriented.jpg"}},
      {"oriented6.png",
       {{"photo.png"},
        "cp @/photo.png @/oriented6.png && exiftool -q -n -overwrite_original "
        "-Orientation=6 @/oriented6.png"}},
      {"oriented3.png",
       {{"photo.png"},
        "cp @/photo.png @/oriented3.png && exiftool -q -n -overwrite_original "
        "-Orientation=3 @/oriented3.png"}},
      {"oriented8.webp",
       {{"lossy.webp"},
        "cp @/lossy.webp @/oriented8.webp && exiftool -q -n -overwrite_original "
        "-Orientation=8 @/oriented8.webp"}},
      {"oriented5.tif", {{"lzw.tif"}, "cp @/lzw.tif @/oriented5.tif && tiffset -s 274 5 @/oriented5.tif"}},
      {"oriented7.tif", {{"tiled.tif"}, "cp @/tiled.tif @/oriented7.tif && tiffset -s 274 7 @/oriented7.tif"}},
      {"oriented6.jxl", {{"oriented.jpg"}, "cjxl @/oriented.jpg @/oriented6.jxl >/dev/null 2>&1"}},
      // A grid whose four tiles, each of its own gray, are coded twice as
      // large as they say: each covers part of the ones laid before it.
      {"overlapping.heic",
       {{},
        "python3 " + std::string(ORVESSA_HOSTILE_PICTURES) + " heic-grid-of-overlapping-tiles @/overlapping.heic @"}},
  };
  return recipes;
}

// The path of a made picture, made now if need be.
std::string Made(const std::string& name) {
  static ScratchFolder folder;
  static std::map<std::string, bool> made;
  if (!made[name]) {
    const auto recipe = Recipes().find(name);
    if (recipe == Recipes().end()) {
      ADD_FAILURE() << "no recipe for " << name;
      return "";
    }
    for (const std::string& need : recipe->second.needs) Made(need);
    if (name == "p3.icc") {
      WriteFile(folder / name, DisplayP3Profile());
    } else {
      std::string command;
      for (const char c : recipe->second.command) {
        if (c == '@') {
          command += ShellQuote(folder.Path());
        } else if (c == '%') {
          command += ShellQuote(TestData("photos/imaging_branches.jpg"));
        } else {
          command += c;
        }
      }
      RunTool(command);
    }
    made[name] = true;
  }
  return folder / name;
}

struct KindCase {
  std::string name;
  std::function<std::string()> path;  // made on demand
  TPictureKind kind;
  int tolerance = 0;  // largest difference allowed; 0 where the decode is exact
};

KindCase Vendored(const std::string& relative, TPictureKind kind, int tolerance = 0) {
  return {FileCaseName(relative), [relative] { return TestData(relative); }, kind, tolerance};
}

KindCase Making(const std::string& name, TPictureKind kind, int tolerance = 0) {
  return {"made_" + CaseName(name), [name] { return Made(name); }, kind, tolerance};
}

class PictureKindTest : public ::testing::TestWithParam<KindCase> {};

// Whole, the picture is the tool's; kept for the draw sizes, it draws as
// the whole one does.
TEST_P(PictureKindTest, ReadsAsItsOwnDecoderDoes) {
  const KindCase& c = GetParam();
  const std::string path = c.path();
  const std::vector<std::uint8_t> head = ReadFile(path);
  ASSERT_EQ(PictureKindOf(head.data(), head.size()), c.kind);
  ScratchFolder scratch;
  const TBitmap reference = OnWhite(ReadPam(RunTool(ReferenceCommand(c.kind, path, scratch.Path()))));
  const TBitmap whole = Read(path);
  const Difference d = Compare(whole, reference);
  EXPECT_LE(d.largest, c.tolerance) << "mean " << d.mean;
  const TBitmap sampled = Read(path, kPhotoSizes);
  EXPECT_TRUE(DrawAlike(sampled, whole, kPhotoSizes));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureKindTest,
                         ::testing::Values(
                             // Made by others.
                             Vendored("png/pngsuite_basn0g01.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn0g02.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn0g16.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn2c08.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn2c16.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn3p04.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn3p08-trns.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn4a08.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn4a16.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn6a08.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn6a16.png", TPictureKind::Png),
                             Vendored("png/pngsuite_ftbbn3p08.png", TPictureKind::Png),
                             Vendored("png/pngsuite_ftp1n3p08.png", TPictureKind::Png),
                             Vendored("png/pngsuite_basn3p04-31i.png", TPictureKind::Png),
                             Vendored("gif/go_video-001.gif", TPictureKind::Gif),
                             Vendored("gif/go_video-001.interlaced.gif", TPictureKind::Gif),
                             Vendored("gif/go_video-001.5bpp.gif", TPictureKind::Gif),
                             Vendored("gif/go_triangle-001.gif", TPictureKind::Gif),
                             Vendored("gif/go_video-005.gray.gif", TPictureKind::Gif),
                             Vendored("webp/goimage_yellow_rose.lossy-with-alpha.webp", TPictureKind::WebP),
                             Vendored("webp/goimage_blue-purple-pink.lossy.webp", TPictureKind::WebP),
                             Vendored("webp/goimage_gopher-doc.1bpp.lossless.webp", TPictureKind::WebP),
                             Vendored("webp/goimage_tux.lossless.webp", TPictureKind::WebP),
                             Vendored("webp/goimage_video-001.lossy.webp", TPictureKind::WebP),
                             Vendored("tiff/goimage_video-001-16bit.tiff", TPictureKind::Tiff),
                             Vendored("tiff/goimage_video-001-gray.tiff", TPictureKind::Tiff),
                             Vendored("tiff/goimage_video-001-gray-16bit.tiff", TPictureKind::Tiff),
                             Vendored("tiff/goimage_video-001-paletted.tiff", TPictureKind::Tiff),
                             Vendored("tiff/goimage_video-001-tile-64x64.tiff", TPictureKind::Tiff),
                             Vendored("tiff/goimage_bw-gopher_ccittGroup4.tiff", TPictureKind::Tiff),
                             Vendored("tiff/goimage_blue-purple-pink.lzwcompressed.tiff", TPictureKind::Tiff),
                             // Unassociated alpha: libtiff multiplies the colours by it, and
                             // ImageMagick divides them again when it reads tiff2rgba's file.
                             Vendored("tiff/goimage_no_rps.tiff", TPictureKind::Tiff, 1),
                             Vendored("jxl/jxl_splines.jxl", TPictureKind::JpegXl, 1),
                             Vendored("jxl/jxl_spline_on_first_frame.jxl", TPictureKind::JpegXl, 1),
                             Vendored("jxl/jxl_cropped_traffic_light.jxl", TPictureKind::JpegXl, 1),
                             Vendored("jxl/jxl_square-extended-size-container.jxl", TPictureKind::JpegXl, 1),
                             Vendored("jxl/jxl_1x1_exif_xmp.jxl", TPictureKind::JpegXl, 1),
                             // Made here.
                             Making("photo.png", TPictureKind::Png), Making("alpha.png", TPictureKind::Png),
                             Making("deep.png", TPictureKind::Png), Making("interlaced.png", TPictureKind::Png),
                             Making("interlaced-alpha16.png", TPictureKind::Png),
                             Making("palette.png", TPictureKind::Png), Making("gray-alpha.png", TPictureKind::Png),
                             Making("lossy.webp", TPictureKind::WebP), Making("lossless.webp", TPictureKind::WebP),
                             Making("alpha.webp", TPictureKind::WebP), Making("large.webp", TPictureKind::WebP),
                             Making("large-lossless.webp", TPictureKind::WebP),
                             Making("photo.heic", TPictureKind::Heic), Making("alpha.heic", TPictureKind::Heic),
                             Making("photo.avif", TPictureKind::Avif), Making("alpha.avif", TPictureKind::Avif),
                             Making("deep.avif", TPictureKind::Avif, 1), Making("lzw.tif", TPictureKind::Tiff),
                             Making("one-strip.tif", TPictureKind::Tiff), Making("tiled.tif", TPictureKind::Tiff),
                             Making("jpeg.tif", TPictureKind::Tiff), Making("planes.tif", TPictureKind::Tiff),
                             Making("deep.tif", TPictureKind::Tiff), Making("cmyk.tif", TPictureKind::Tiff),
                             Making("alpha.tif", TPictureKind::Tiff, 1), Making("photo.gif", TPictureKind::Gif),
                             Making("interlaced.gif", TPictureKind::Gif), Making("lossy.jxl", TPictureKind::JpegXl, 1),
                             Making("lossless.jxl", TPictureKind::JpegXl, 1),
                             Making("alpha.jxl", TPictureKind::JpegXl, 1),
                             // The first frame or page.
                             Making("animated.gif", TPictureKind::Gif), Making("pages.tif", TPictureKind::Tiff)),
                         [](const ::testing::TestParamInfo<KindCase>& p) { return p.param.name; });

// --- The first bytes decide

struct HeadCase {
  std::string name;
  std::string head;
  TPictureKind kind;
};

class PictureKindOfTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(PictureKindOfTest, TellsTheKindByTheFirstBytes) {
  const std::string& head = GetParam().head;
  EXPECT_EQ(PictureKindOf(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), GetParam().kind);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Heads, PictureKindOfTest,
                         ::testing::Values(HeadCase{"Jpeg", "\xFF\xD8\xFF\xE0\x00\x10JFIF"s, TPictureKind::Jpeg},
                                           HeadCase{"JpegStartOfImageOnly", "\xFF\xD8"s, TPictureKind::Jpeg},
                                           HeadCase{"Bitmap", "BM\x36\x00"s, TPictureKind::Bitmap},
                                           HeadCase{"Png", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, TPictureKind::Png},
                                           HeadCase{"PngCutShort", "\x89PNG"s, TPictureKind::Unknown},
                                           HeadCase{"Gif87a", "GIF87a"s, TPictureKind::Gif},
                                           HeadCase{"Gif89a", "GIF89a\x01\x00"s, TPictureKind::Gif},
                                           HeadCase{"GifOfNoVersion", "GIF88a"s, TPictureKind::Unknown},
                                           HeadCase{"WebP", "RIFF\x24\x00\x00\x00WEBPVP8 "s, TPictureKind::WebP},
                                           HeadCase{"RiffWave", "RIFF\x24\x00\x00\x00WAVEfmt "s, TPictureKind::Unknown},
                                           HeadCase{"TiffIntel", "II*\0\x08\0\0\0"s, TPictureKind::Tiff},
                                           HeadCase{"TiffMotorola", "MM\0*\0\0\0\x08"s, TPictureKind::Tiff},
                                           HeadCase{"BigTiff", "II+\0\x08\0\0\0"s, TPictureKind::Tiff},
                                           HeadCase{"JpegXlCodeStream", "\xFF\x0A\xFA"s, TPictureKind::JpegXl},
                                           HeadCase{"JpegXlContainer",
                                                    "\0\0\0\x0CJXL \r\n\x87\n\0\0\0\x14"
                                                    "ftypjxl "s,
                                                    TPictureKind::JpegXl},
                                           HeadCase{"HeicMajorBrand",
                                                    "\0\0\0\x18"
                                                    "ftypheic\0\0\0\0mif1heic"s,
                                                    TPictureKind::Heic},
                                           // An iPhone's: the coding named among the compatible brands.
                                           HeadCase{"HeifMif1CompatibleHeic",
                                                    "\0\0\0\x1C"
                                                    "ftypmif1\0\0\0\0mif1MiHEmiafheic"s,
                                                    TPictureKind::Heic},
                                           HeadCase{"AvifMajorBrand",
                                                    "\0\0\0\x20"
                                                    "ftypavif\0\0\0\0avifmif1miafMA1B"s,
                                                    TPictureKind::Avif},
                                           HeadCase{"AvifCompatibleOnly",
                                                    "\0\0\0\x1C"
                                                    "ftypmif1\0\0\0\0mif1miafavif"s,
                                                    TPictureKind::Avif},
                                           // A brand past the box's own length belongs to no brand list.
                                           HeadCase{"AvifPastTheBox",
                                                    "\0\0\0\x10"
                                                    "ftypisom\0\0\0\0avif"s,
                                                    TPictureKind::Unknown},
                                           HeadCase{"Mp4Video",
                                                    "\0\0\0\x18"
                                                    "ftypisom\0\0\x02\0isomiso2"s,
                                                    TPictureKind::Unknown},
                                           HeadCase{"Text", "hello, world"s, TPictureKind::Unknown},
                                           HeadCase{"Empty", ""s, TPictureKind::Unknown}),
                         [](const ::testing::TestParamInfo<HeadCase>& p) { return p.param.name; });

// --- Orientation, colour profiles: the reference turned by ImageMagick
// and converted by Little CMS from the profile the file was given.

struct ViewCase {
  std::string name;
  std::string made;      // the picture read
  std::string untagged;  // the same without orientation or profile, for the tool
  TPictureKind kind;
  int orientation = 1;     // the reference is turned so
  bool displayP3 = false;  // the reference is converted from Display P3
};

class PictureViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(PictureViewTest, ComesOutAsViewersShowIt) {
  const ViewCase& c = GetParam();
  ScratchFolder scratch;
  const std::string path = Made(c.made);
  TBitmap reference = OnWhite(ReadPam(RunTool(ReferenceCommand(c.kind, Made(c.untagged), scratch.Path()))));
  if (c.displayP3) {
    TBitmap unconverted;
    unconverted.Assign(&reference);
    reference = Converted(unconverted, DisplayP3Profile());
    EXPECT_GE(Compare(reference, unconverted).mean, 1.0);  // the profile matters
  }
  reference = Turned(reference, c.orientation, scratch);
  const TBitmap whole = Read(path);
  const Difference d = Compare(whole, reference);
  // Little CMS's precalculated transform is within a level or two of its
  // exact conversion; everything else is exact.
  EXPECT_LE(d.largest, c.displayP3 ? 2 : 0) << "mean " << d.mean;
  EXPECT_LE(d.mean, 0.5);
  EXPECT_TRUE(DrawAlike(Read(path, kPhotoSizes), whole, kPhotoSizes));
}

INSTANTIATE_TEST_SUITE_P(
    Views, PictureViewTest,
    ::testing::Values(ViewCase{"PngOrientation6", "oriented6.png", "photo.png", TPictureKind::Png, 6},
                      ViewCase{"PngOrientation3", "oriented3.png", "photo.png", TPictureKind::Png, 3},
                      ViewCase{"WebPOrientation8", "oriented8.webp", "lossy.webp", TPictureKind::WebP, 8},
                      ViewCase{"TiffOrientation5", "oriented5.tif", "lzw.tif", TPictureKind::Tiff, 5},
                      ViewCase{"TiledTiffOrientation7", "oriented7.tif", "tiled.tif", TPictureKind::Tiff, 7},
                      ViewCase{"PngDisplayP3", "profiled.png", "photo.png", TPictureKind::Png, 1, true},
                      ViewCase{"PngCodePointsDisplayP3", "described.png", "photo.png", TPictureKind::Png, 1, true},
                      ViewCase{"WebPDisplayP3", "profiled.webp", "photo.png", TPictureKind::Png, 1, true},
                      ViewCase{"TiffDisplayP3", "profiled.tif", "photo.png", TPictureKind::Png, 1, true},
                      ViewCase{"JpegXlDisplayP3", "profiled.jxl", "photo.png", TPictureKind::Png, 1, true}),
    [](const ::testing::TestParamInfo<ViewCase>& p) { return p.param.name; });

// libjxl's own decoder turns a picture itself; the program turns what it
// keeps.
TEST(PictureView, JpegXlTurnsAsDjxlDoes) {
  ScratchFolder scratch;
  const std::string path = Made("oriented6.jxl");
  const TBitmap reference = OnWhite(ReadPam(RunTool(ReferenceCommand(TPictureKind::JpegXl, path, scratch.Path()))));
  EXPECT_EQ(reference.Width(), 400);
  const TBitmap whole = Read(path);
  EXPECT_LE(Compare(whole, reference).largest, 1);
  EXPECT_TRUE(DrawAlike(Read(path, kPhotoSizes), whole, kPhotoSizes));
}

// The colour description of a HEIF file (Display P3 primaries, sRGB's
// curve), converted as the same profile would be.
TEST(PictureView, HeifColourDescriptionIsConverted) {
  ScratchFolder scratch;
  const std::string path = Made("described.avif");
  const TBitmap decoded = OnWhite(ReadPam(RunTool(ReferenceCommand(TPictureKind::Avif, path, scratch.Path()))));
  const TBitmap reference = Converted(decoded, DisplayP3Profile());
  EXPECT_GE(Compare(reference, decoded).mean, 1.0);
  const Difference d = Compare(Read(path), reference);
  EXPECT_LE(d.largest, 2);
  EXPECT_LE(d.mean, 0.5);
}

// The first frame of an animation as the library's own tools give it.
TEST(PictureView, WebPAnimationShowsItsFirstFrame) {
  ScratchFolder scratch;
  const std::string path = Made("animated.webp");
  RunTool("webpmux -get frame 1 " + ShellQuote(path) + " -o " + ShellQuote(scratch / "first.webp"));
  const TBitmap reference =
      OnWhite(ReadPam(RunTool(ReferenceCommand(TPictureKind::WebP, scratch / "first.webp", scratch.Path()))));
  EXPECT_EQ(Compare(Read(path), reference).largest, 0);
}

// Tiles laid one after the other, each over the ones before it, as libheif
// lays them without threads: the same pixels every time (decoded side by
// side, they came out in a different order from one run to the next).
TEST(PictureView, HeicTilesThatOverlapGiveTheSamePixelsEveryTime) {
  const std::string path = Made("overlapping.heic");
  const TBitmap first = Read(path);
  ASSERT_EQ(first.Width(), 128);
  ASSERT_EQ(first.Height(), 128);
  // Each quadrant is the gray of the tile laid there last.
  const int grays[] = {first.ScanLine(32)[32 * 3], first.ScanLine(32)[96 * 3], first.ScanLine(96)[32 * 3],
                       first.ScanLine(96)[96 * 3]};
  EXPECT_LT(grays[0], grays[1]);
  EXPECT_LT(grays[1], grays[2]);
  EXPECT_LT(grays[2], grays[3]);
  for (int run = 0; run < 8; ++run) EXPECT_EQ(FirstDifference(Read(path), first), -1) << "run " << run;
}

// --- Hostile and damaged files: a box that says what is wrong, or the
// picture as far as it goes

// A PNG chunk with its length and checksum.
void PutChunk(std::vector<std::uint8_t>& png, const std::string& type, const std::vector<std::uint8_t>& data) {
  const auto size = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(size >> shift));
  std::vector<std::uint8_t> checked(type.begin(), type.end());
  checked.insert(checked.end(), data.begin(), data.end());
  png.insert(png.end(), checked.begin(), checked.end());
  const auto crc = static_cast<std::uint32_t>(crc32(0, checked.data(), static_cast<uInt>(checked.size())));
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
}

std::vector<std::uint8_t> BigEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// A gray PNG of `width` x `height` whose pixel data is `rawBytes` zeros,
// deflated.
std::vector<std::uint8_t> GrayPng(std::uint32_t width, std::uint32_t height, std::size_t rawBytes) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header = BigEndian(width);
  const std::vector<std::uint8_t> h = BigEndian(height);
  header.insert(header.end(), h.begin(), h.end());
  header.insert(header.end(), {8, 0, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  const std::vector<std::uint8_t> raw(rawBytes, 0);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packedSize);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

std::vector<std::uint8_t> LittleEndian16(int value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

// A GIF whose screen and first frame have these sizes, with a few bytes of
// picture data.
std::vector<std::uint8_t> Gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight) {
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  for (const int v : {screenWidth, screenHeight}) {
    const auto bytes = LittleEndian16(v);
    gif.insert(gif.end(), bytes.begin(), bytes.end());
  }
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0});
  for (const int v : {frameWidth, frameHeight}) {
    const auto bytes = LittleEndian16(v);
    gif.insert(gif.end(), bytes.begin(), bytes.end());
  }
  gif.insert(gif.end(), {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
  return gif;
}

// The file with `value` written over the bytes after the first `marker`.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> file, const std::string& marker, std::size_t skip,
                                  const std::vector<std::uint8_t>& value) {
  const auto at = std::search(file.begin(), file.end(), marker.begin(), marker.end());
  if (at == file.end()) {
    ADD_FAILURE() << "no " << marker;
    return file;
  }
  std::copy(value.begin(), value.end(), at + static_cast<std::ptrdiff_t>(marker.size() + skip));
  return file;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> file, double part) {
  file.resize(static_cast<std::size_t>(static_cast<double>(file.size()) * part));
  return file;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> file, std::size_t bytes) {
  file.resize(bytes);
  return file;
}

// A gray TIFF of `width` x `height` in one strip of 100 bytes.
std::vector<std::uint8_t> HugeTiff(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](std::uint32_t v) {
    tiff.push_back(static_cast<std::uint8_t>(v));
    tiff.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const std::uint32_t entries[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1},  {262, 3, 1},
                                      {273, 4, 200},   {277, 3, 1},      {278, 4, height}, {279, 4, 100}};
  put16(9);
  for (const auto& entry : entries) {
    put16(entry[0]);
    put16(entry[1]);
    put32(1);
    put32(entry[2]);
  }
  put32(0);
  tiff.resize(300, 0x80);
  return tiff;
}

// A container that claims more than the file holds ends with the file: the
// picture is the one it holds (it was refused as too large, at a size any
// WebP may have).
TEST(PictureView, WebPWhoseContainerClaimsTooMuchIsReadToTheEndOfTheFile) {
  ScratchFolder folder;
  const std::string path = Made("lossy.webp");
  WriteFile(folder / "lying.webp", Patched(ReadFile(path), "RIFF", 0, {0xF0, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(FirstDifference(Read(folder / "lying.webp"), Read(path)), -1);
}

struct RefusalCase {
  std::string name;
  std::function<std::vector<std::uint8_t>()> file;
  std::string message;  // the box's text
};

class PictureRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// The box names the file, then says what is wrong with it.
TEST_P(PictureRefusalTest, SaysWhatIsWrong) {
  ScratchFolder folder;
  WriteFile(folder / "picture", GetParam().file());
  try {
    Read(folder / "picture", kPhotoSizes);
    ADD_FAILURE() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), FormatText(kCannotReadPictureText, {folder / "picture", GetParam().message}));
  }
}

std::string TooLarge(const std::string& width, const std::string& height) {
  return FormatText(kPictureTooLargeText, {width, height});
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureRefusalTest,
    ::testing::Values(
        // Headers claiming more than any picture is allowed, refused before
        // any pixel is decoded.
        RefusalCase{"PngOf100000Squared", [] { return GrayPng(100000, 100000, 100); }, TooLarge("100000", "100000")},
        RefusalCase{"GifScreenOf65535Squared", [] { return Gif(65535, 65535, 1, 1); }, TooLarge("65535", "65535")},
        RefusalCase{"GifFrameBeyondItsScreen", [] { return Gif(1, 1, 65535, 65535); }, TooLarge("65535", "65535")},
        RefusalCase{"WebPAnimationOnACanvasOf16383Squared",
                    [] {
                      return Patched(ReadFile(Made("animated.webp")), "VP8X", 8, {0xFE, 0x3F, 0, 0xFE, 0x3F, 0});
                    },
                    TooLarge("16383", "16383")},
        // libheif refuses it itself, before it says what size it read.
        RefusalCase{"HeicOf100000Squared",
                    [] {
                      return Patched(ReadFile(Made("photo.heic")), "ispe", 4, {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0});
                    },
                    std::string(kPictureTooLargeUnmeasuredText)},
        RefusalCase{"HeicOf12000Squared",
                    [] {
                      return Patched(ReadFile(Made("photo.heic")), "ispe", 4, {0, 0, 0x2E, 0xE0, 0, 0, 0x2E, 0xE0});
                    },
                    TooLarge("12000", "12000")},
        RefusalCase{"TiffOf1000000Squared", [] { return HugeTiff(1000000, 1000000); }, TooLarge("1000000", "1000000")},
        // Bombs: a few kilobytes that would inflate to a gigabyte.
        RefusalCase{"PngBombOf30000Squared", [] { return GrayPng(30000, 30000, 4 << 20); },
                    FormatText(kPictureDataTooShortText,
                               {"30000", "30000", std::to_string(GrayPng(30000, 30000, 4 << 20).size())})},
        RefusalCase{"GifBombOf30000Squared", [] { return Gif(30000, 30000, 30000, 30000); },
                    FormatText(kPictureDataTooShortText,
                               {"30000", "30000", std::to_string(Gif(30000, 30000, 30000, 30000).size())})},
        // Damaged or cut short before any pixel.
        RefusalCase{"PngDamagedHeader",
                    [] {
                      return Patched(ReadFile(Made("photo.png")), "IHDR", 0, {0xDE, 0xAD});
                    },
                    FormatText(kPictureDamagedText, {"PNG"})},
        RefusalCase{"PngCutInItsHeader", [] { return Cut(ReadFile(Made("photo.png")), std::size_t{20}); },
                    FormatText(kPictureCutShortText, {"PNG"})},
        RefusalCase{"GifWithoutAFrame",
                    [] { return std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}; },
                    FormatText(kNoPictureInFileText, {"GIF"})},
        RefusalCase{"WebPCutInItsHeader", [] { return Cut(ReadFile(Made("lossy.webp")), std::size_t{20}); },
                    FormatText(kPictureCutShortText, {"WebP"})},
        RefusalCase{"HeicCutShort", [] { return Cut(ReadFile(Made("photo.heic")), 0.5); },
                    FormatText(kPictureCutShortText, {"HEIC"})},
        RefusalCase{
            "AvifDamagedData",
            [] { return Patched(ReadFile(Made("photo.avif")), "mdat", 0, std::vector<std::uint8_t>(64, 0xA5)); },
            FormatText(kPictureDamagedText, {"AVIF"})},
        RefusalCase{"TiffPageBeyondItsEnd", [] { return std::vector<std::uint8_t>{'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}; },
                    FormatText(kPictureCutShortText, {"TIFF"})},
        RefusalCase{"JpegXlCutInItsHeader", [] { return Cut(ReadFile(Made("lossy.jxl")), std::size_t{6}); },
                    FormatText(kPictureCutShortText, {"JPEG XL"})},
        RefusalCase{"JpegXlDamaged",
                    [] {
                      std::vector<std::uint8_t> file = Cut(ReadFile(Made("lossy.jxl")), std::size_t{24});
                      file.resize(4096, 0xA5);
                      return file;
                    },
                    FormatText(kPictureDamagedText, {"JPEG XL"})}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

// A picture that breaks off partway is kept as far as it goes, as a cut JPEG
// is: the top rows as the whole file gives them, the rest black.
struct CutCase {
  std::string name;
  std::string made;
};

class PictureCutShortTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(PictureCutShortTest, IsKeptAsFarAsItGoes) {
  ScratchFolder folder;
  WriteFile(folder / "cut", Cut(ReadFile(Made(GetParam().made)), 0.6));
  const TBitmap whole = Read(Made(GetParam().made));
  const TBitmap cut = Read(folder / "cut");
  ASSERT_EQ(cut.Width(), whole.Width());
  ASSERT_EQ(cut.Height(), whole.Height());
  const auto rowBytes = static_cast<std::size_t>(whole.Width()) * 3;
  EXPECT_EQ(std::memcmp(cut.ScanLine(10), whole.ScanLine(10), rowBytes), 0);
  const std::vector<std::uint8_t> black(rowBytes, 0);
  EXPECT_EQ(std::memcmp(cut.ScanLine(whole.Height() - 1), black.data(), rowBytes), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, PictureCutShortTest,
                         ::testing::Values(CutCase{"Png", "photo.png"}, CutCase{"Gif", "photo.gif"},
                                           CutCase{"WebP", "lossless.webp"}),
                         [](const ::testing::TestParamInfo<CutCase>& p) { return p.param.name; });

// libjxl decodes a picture in groups of 256 x 256 pixels, each as soon as
// the file holds it and, where filters reach across, its neighbours: a file
// cut short keeps what it holds as the whole file gives it, and the rest is
// black.
class JpegXlCutShortTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(JpegXlCutShortTest, KeepsTheGroupsItHolds) {
  ScratchFolder folder;
  WriteFile(folder / "cut", Cut(ReadFile(Made(GetParam().made)), 0.6));
  const TBitmap whole = Read(Made(GetParam().made));
  const TBitmap cut = Read(folder / "cut");
  ASSERT_EQ(cut.Width(), whole.Width());
  ASSERT_EQ(cut.Height(), whole.Height());
  int kept = 0;
  int black = 0;
  for (int y = 0; y < whole.Height(); ++y) {
    for (int x = 0; x < whole.Width(); ++x) {
      const std::uint8_t* got = cut.ScanLine(y) + x * 3;
      const bool same = std::memcmp(got, whole.ScanLine(y) + x * 3, 3) == 0;
      const bool dark = got[0] == 0 && got[1] == 0 && got[2] == 0;
      ASSERT_TRUE(same || dark) << "pixel " << x << "," << y;
      kept += same ? 1 : 0;
      black += dark && !same ? 1 : 0;
    }
  }
  // The first group at least, and not the last.
  EXPECT_GE(kept, 200 * 200);
  EXPECT_GE(black, 200 * 100);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegXlCutShortTest,
                         ::testing::Values(CutCase{"Lossless", "lossless.jxl"}, CutCase{"Lossy", "lossy.jxl"}),
                         [](const ::testing::TestParamInfo<CutCase>& p) { return p.param.name; });

}  // namespace
