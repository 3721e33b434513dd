// What a hostile picture may cost: files of a few kilobytes (or sparse
// ones) made to cost a reader minutes or gigabytes, written at test time by
// support/hostile_pictures.py and make_hostile_jxl, each taken in as the
// window takes a photo by a process of its own (the intake probe, whose
// decoders are counted with it). Against an honest picture of the same kind
// and size, made the same way, one may cost at most a second of CPU and
// 100 MB of memory more; a refused one gives its box, a mounted one the
// honest picture's pixels where the two differ only in what costs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "CaseName.h"
#include "Exceptions.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

constexpr double kCpuBudgetSeconds = 1.0;
constexpr long kMemoryBudgetKb = 100 * 1024;

struct Cost {
  double cpuSeconds = 0;
  long peakRssKb = 0;
  std::string pixels;
  std::string refusal;
};

// The probe's report on taking `photo` in; the lesser of two runs, so that
// a busy machine counts less.
Cost Intake(const std::string& photo) {
  Cost best;
  for (int run = 0; run < 2; ++run) {
    std::istringstream report(RunTool(ShellQuote(ORVESSA_INTAKE_PROBE) + " " + ShellQuote(photo)));
    Cost cost;
    std::string key;
    while (report >> key) {
      if (key == "cpu-seconds") report >> cost.cpuSeconds;
      if (key == "peak-rss-kb") report >> cost.peakRssKb;
      if (key == "pixels") report >> cost.pixels;
      if (key == "refused") {
        std::getline(report >> std::ws, cost.refusal);
      }
    }
    EXPECT_TRUE(!cost.pixels.empty() || !cost.refusal.empty()) << "no report on " << photo;
    if (run == 0 || cost.cpuSeconds < best.cpuSeconds) best.cpuSeconds = cost.cpuSeconds;
    if (run == 0 || cost.peakRssKb < best.peakRssKb) best.peakRssKb = cost.peakRssKb;
    best.pixels = cost.pixels;
    best.refusal = cost.refusal;
  }
  return best;
}

// Where the pictures are made.
const ScratchFolder& Folder() {
  static ScratchFolder folder;
  return folder;
}

// Where what is slow to make (large coded streams) is kept from one test
// process to the next.
std::string Cache() {
  static const std::string cache = [] {
    RunTool("mkdir -p " + ShellQuote(ORVESSA_HOSTILE_CACHE));
    return std::string(ORVESSA_HOSTILE_CACHE);
  }();
  return cache;
}

// The path of a picture of `kind`, made now if need be: "jxl-..." kinds by
// make_hostile_jxl, the others by hostile_pictures.py.
std::string Made(const std::string& kind) {
  static std::map<std::string, std::string> made;
  auto& path = made[kind];
  if (path.empty()) {
    path = Folder() / kind;
    if (kind.compare(0, 4, "jxl-") == 0) {
      RunTool(ShellQuote(ORVESSA_MAKE_HOSTILE_JXL) + " " + kind.substr(4) + " " + ShellQuote(path));
    } else {
      RunTool("python3 " + ShellQuote(ORVESSA_HOSTILE_PICTURES) + " " + kind + " " + ShellQuote(path) + " " +
              ShellQuote(Cache()));
    }
  }
  return path;
}

const Cost& HonestCost(const std::string& kind) {
  static std::map<std::string, Cost> costs;
  auto found = costs.find(kind);
  if (found == costs.end()) found = costs.emplace(kind, Intake(Made(kind))).first;
  return found->second;
}

enum class Outcome { Refused, TooCostly, SamePixels, Mounted };

struct BudgetCase {
  std::string kind;    // the hostile picture
  std::string honest;  // the honest one of the same kind and size
  Outcome outcome;
  // Where refused: what the box says after the file's name, given its size.
  std::function<std::string(std::uint64_t bytes)> refusal = {};
};

class PictureBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(PictureBudgetTest, CostsNoMoreThanAnHonestPicture) {
  const BudgetCase& c = GetParam();
  const Cost& honest = HonestCost(c.honest);
  ASSERT_FALSE(honest.pixels.empty()) << "the honest picture was refused: " << honest.refusal;
  const std::string path = Made(c.kind);
  const Cost cost = Intake(path);
  std::printf("%s: %.3f s of CPU and %ld MB at most (an honest picture of its size: %.3f s, %ld MB)\n", c.kind.c_str(),
              cost.cpuSeconds, cost.peakRssKb / 1024, honest.cpuSeconds, honest.peakRssKb / 1024);
  EXPECT_LE(cost.cpuSeconds - honest.cpuSeconds, kCpuBudgetSeconds);
  EXPECT_LE(cost.peakRssKb - honest.peakRssKb, kMemoryBudgetKb);
  switch (c.outcome) {
    case Outcome::Refused:
      EXPECT_EQ(cost.refusal, FormatText(kCannotReadPictureText, {path, c.refusal(ReadFile(path).size())}));
      break;
    case Outcome::TooCostly:
      EXPECT_EQ(cost.refusal, FormatText(kPictureTooCostlyText, {path}));
      break;
    case Outcome::SamePixels:
      EXPECT_EQ(cost.pixels, honest.pixels) << cost.refusal;
      break;
    case Outcome::Mounted:
      EXPECT_FALSE(cost.pixels.empty()) << cost.refusal;
      break;
  }
}

// A box's text that does not depend on the file's size.
std::function<std::string(std::uint64_t)> Text(std::string_view pattern, std::initializer_list<std::string_view> args) {
  const std::string text = FormatText(pattern, args);
  return [text](std::uint64_t) { return text; };
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PictureBudgetTest,
    ::testing::Values(
        // HEIC and AVIF: what each image is coded as against what the picture
        // says, before any is decoded.
        BudgetCase{"heic-coded-beyond-stated", "heic-coded-beyond-stated-honest", Outcome::Refused,
                   Text(kContentsBeyondStatedSizeText, {"HEIC", "64", "64"})},
        BudgetCase{"avif-coded-beyond-stated", "avif-coded-beyond-stated-honest", Outcome::Refused,
                   Text(kContentsBeyondStatedSizeText, {"AVIF", "64", "64"})},
        BudgetCase{"heic-grid-tiles-beyond-stated", "heic-grid-tiles-beyond-stated-honest", Outcome::Refused,
                   Text(kContentsBeyondStatedSizeText, {"HEIC", "192", "192"})},
        BudgetCase{"avif-grid-tiles-beyond-stated", "avif-grid-tiles-beyond-stated-honest", Outcome::Refused,
                   Text(kContentsBeyondStatedSizeText, {"AVIF", "192", "192"})},
        BudgetCase{"heic-grid-of-small-extent", "heic-grid-of-small-extent-honest", Outcome::Refused,
                   Text(kContentsBeyondStatedSizeText, {"HEIC", "64", "64"})},
        // Reading the 10000 tiles' boxes alone takes libheif longer than the
        // decoder may take before it says how large a picture it reads.
        BudgetCase{"heic-grid-of-10000-tiles", "heic-grid-of-10000-tiles-honest", Outcome::TooCostly},
        // JPEG XL: extra channels, and layers before the first frame shows.
        BudgetCase{"jxl-extra-channels", "jxl-extra-channels-honest", Outcome::Refused,
                   Text(kTooManyChannelsText, {"JPEG XL", "100"})},
        BudgetCase{"jxl-layers", "jxl-layers-honest", Outcome::Refused, Text(kTooManyLayersText, {"JPEG XL", "4"})},
        // TIFF: tags of 200 MB each over the same sparse bytes.
        BudgetCase{"tiff-unknown-tags", "tiff-unknown-tags-honest", Outcome::SamePixels},
        BudgetCase{"tiff-metadata-tags", "tiff-metadata-tags-honest", Outcome::SamePixels},
        // PNG: text chunks of 8 MB each once inflated; 2 GB of zeros after
        // the last row.
        BudgetCase{"png-text-chunks", "png-text-chunks-honest", Outcome::SamePixels},
        BudgetCase{"png-zeros-after-the-last-row", "png-zeros-after-the-last-row-honest", Outcome::SamePixels},
        // WebP: one 1 x 1 frame on an 8192 x 8192 canvas; 150 MB chunks of
        // profile and EXIF, sparse.
        BudgetCase{"webp-one-frame-on-a-large-canvas", "webp-one-frame-on-a-large-canvas-honest", Outcome::Mounted},
        BudgetCase{"webp-metadata", "webp-metadata-honest", Outcome::SamePixels},
        // GIF: far fewer bytes than any LZW stream of its size takes.
        BudgetCase{"gif-too-little-data", "gif-too-little-data-honest", Outcome::Refused,
                   [](std::uint64_t bytes) {
                     return FormatText(kPictureDataTooShortText, {"4096", "2048", std::to_string(bytes)});
                   }}),
    [](const ::testing::TestParamInfo<BudgetCase>& p) { return CaseName(p.param.kind); });

}  // namespace
