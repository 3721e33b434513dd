// What a photo's colour profile may cost. A floating-point pipeline is
// judged from its bytes before Little CMS reads it (a table of made-up
// tags), and photos carrying hostile profiles, written by
// support/hostile_profiles.py and embedded by exiftool, are taken in by a
// process of their own, whose CPU time and peak memory the system counts:
// they must stay within the budget of a photo without a profile.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CaseName.h"
#include "PipelineLimits.h"
#include "TestSupport.h"

using namespace testing_support;
using namespace pipeline_limits;

namespace {

// --- The pipeline's bytes, judged

// Big-endian pieces of a tag.
class Bytes {
 public:
  Bytes& Sig(const char (&name)[5]) {
    fBytes.insert(fBytes.end(), name, name + 4);
    return *this;
  }
  Bytes& U16(std::uint32_t v) {
    fBytes.push_back(static_cast<std::uint8_t>(v >> 8));
    fBytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& U32(std::uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
  Bytes& Zeros(std::size_t count) {
    fBytes.insert(fBytes.end(), count, 0);
    return *this;
  }
  Bytes& Add(const Bytes& more) {
    fBytes.insert(fBytes.end(), more.fBytes.begin(), more.fBytes.end());
    return *this;
  }
  std::size_t Size() const { return fBytes.size(); }
  const std::vector<std::uint8_t>& Data() const { return fBytes; }
  std::vector<std::uint8_t>& Data() { return fBytes; }

 private:
  std::vector<std::uint8_t> fBytes;
};

Bytes Head(const char (&type)[5], std::uint32_t inputs, std::uint32_t outputs) {
  return Bytes().Sig(type).U32(0).U16(inputs).U16(outputs);
}

// A position table for `order` (indices into `pieces`), then the pieces;
// offsets count from `start` bytes before the table.
Bytes Positioned(const std::vector<Bytes>& pieces, const std::vector<int>& order, std::uint32_t start) {
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = start + 8 * static_cast<std::uint32_t>(order.size());
  for (const Bytes& piece : pieces) {
    offsets.push_back(at);
    at += static_cast<std::uint32_t>(piece.Size());
  }
  Bytes table;
  for (const int i : order) {
    table.U32(offsets[static_cast<std::size_t>(i)]).U32(static_cast<std::uint32_t>(pieces[static_cast<std::size_t>(i)].Size()));
  }
  for (const Bytes& piece : pieces) table.Add(piece);
  return table;
}

Bytes Matrix(std::uint32_t inputs, std::uint32_t outputs) {
  return Head("matf", inputs, outputs).Zeros(4 * (inputs * outputs + outputs));
}

Bytes Table(std::uint32_t inputs, std::uint32_t outputs) {
  Bytes grid;
  for (std::uint32_t i = 0; i < 16; ++i) grid.Data().push_back(i < inputs ? 2 : 0);
  return Head("clut", inputs, outputs).Add(grid).Zeros(4 * (std::size_t{1} << inputs) * outputs);
}

// A segmented curve of formula segments.
Bytes Curve(std::uint32_t segments, const char (&type)[5] = "curf") {
  Bytes curve = Bytes().Sig(type).U32(0).U16(segments).U16(0).Zeros(4 * (segments - 1));
  for (std::uint32_t i = 0; i < segments; ++i) curve.Sig("parf").U32(0).U16(0).U16(0).Zeros(16);
  return curve;
}

Bytes Curves(std::uint32_t channels, const std::vector<Bytes>& curves, const std::vector<int>& order) {
  return Head("cvst", channels, channels).Add(Positioned(curves, order, 12));
}

Bytes Pipeline(const std::vector<Bytes>& elements, const std::vector<int>& order) {
  return Head("mpet", 3, 3).U32(static_cast<std::uint32_t>(order.size())).Add(Positioned(elements, order, 16));
}

std::vector<int> Times(int count, int index = 0) { return std::vector<int>(static_cast<std::size_t>(count), index); }

struct LimitCase {
  std::string name;
  std::function<Bytes()> tag;
  bool within;
};

class PipelineLimitsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PipelineLimitsTest, JudgesTheTag) {
  const Bytes tag = GetParam().tag();
  EXPECT_EQ(PipelineWithinLimits(tag.Data().data(), tag.Size()), GetParam().within);
}

// The work of a curve set of one curve with `segments`, and of a 3 x 3
// matrix, as the limits count them.
constexpr std::uint64_t CurveSetWork(std::uint64_t channels, std::uint64_t segments) {
  return kElementWork + channels * (kCurveWork + segments);
}
constexpr std::uint64_t kMatrixWork = kElementWork + 3 * 3 + 3;
// Segments that bring a one-channel curve set and a matrix to the limit.
constexpr std::uint32_t kSegmentsToTheLimit =
    static_cast<std::uint32_t>(kMaxWorkPerColour - kMatrixWork - kElementWork - kCurveWork);
static_assert(CurveSetWork(1, kSegmentsToTheLimit) + kMatrixWork == kMaxWorkPerColour);

INSTANTIATE_TEST_SUITE_P(
    Tags, PipelineLimitsTest,
    ::testing::Values(
        LimitCase{"NotAPipeline", [] { return Bytes().Sig("mAB ").Zeros(28); }, true},
        LimitCase{"CurvesMatrixCurves",
                  [] {
                    return Pipeline({Curves(3, {Curve(3)}, {0, 0, 0}), Matrix(3, 3)}, {0, 1, 0});
                  },
                  true},
        // Work: each element, matrix entry and segment counted.
        LimitCase{"WorkAtTheLimit",
                  [] { return Pipeline({Curves(1, {Curve(kSegmentsToTheLimit)}, {0}), Matrix(3, 3)}, {0, 1}); },
                  true},
        LimitCase{"WorkOneOverTheLimit",
                  [] { return Pipeline({Curves(1, {Curve(kSegmentsToTheLimit + 1)}, {0}), Matrix(3, 3)}, {0, 1}); },
                  false},
        LimitCase{"CurveCountedEachTimeItIsNamed",
                  [] { return Pipeline({Curves(3, {Curve(kSegmentsToTheLimit / 3)}, {0, 0, 0})}, {0}); }, false},
        LimitCase{"MostSegmentsACurveMayHave", [] { return Pipeline({Curves(1, {Curve(65535)}, {0})}, {0}); },
                  false},
        LimitCase{"TableOfEightInputs", [] { return Pipeline({Table(8, 3)}, {0}); }, true},
        LimitCase{"TableOfNineInputs", [] { return Pipeline({Table(9, 2)}, {0}); }, false},
        // Elements: counted each time the table names one.
        LimitCase{"SixtyFourElements", [] { return Pipeline({Matrix(1, 1)}, Times(64)); }, true},
        LimitCase{"SixtyFiveElements", [] { return Pipeline({Matrix(1, 1)}, Times(65)); }, false},
        LimitCase{"AMillionElements",
                  [] { return Head("mpet", 3, 3).U32(1000000).Add(Positioned({Matrix(3, 3)}, Times(1000000), 16)); },
                  false},
        LimitCase{"ElementCountPastTheTable", [] { return Head("mpet", 3, 3).U32(0xFFFFFFFF); }, false},
        LimitCase{"AppearancePlaceholdersCostNothing",
                  [] {
                    return Pipeline({Bytes().Sig("bACS").U32(0), Curves(1, {Curve(kSegmentsToTheLimit)}, {0}),
                                     Matrix(3, 3), Bytes().Sig("eACS").U32(0)},
                                    {0, 1, 2, 3});
                  },
                  true},
        // Damaged or unknown to the colour engine: it would refuse them too.
        LimitCase{"SixteenChannels", [] { return Pipeline({Matrix(16, 3)}, {0}); }, false},
        LimitCase{"CurveSetOfUnequalChannels",
                  [] { return Pipeline({Head("cvst", 3, 2).Add(Positioned({Curve(1)}, {0, 0, 0}, 12))}, {0}); },
                  false},
        LimitCase{"CurveOfAnotherKind", [] { return Pipeline({Curves(1, {Curve(1, "sngf")}, {0})}, {0}); }, false},
        LimitCase{"UnknownElement", [] { return Pipeline({Head("spam", 3, 3)}, {0}); }, false},
        // Only the heads are judged; the engine finds a body cut short itself.
        LimitCase{"ElementBodyCutShort",
                  [] {
                    Bytes tag = Pipeline({Matrix(3, 3)}, {0});
                    tag.Data().resize(tag.Size() - 30);
                    return tag;
                  },
                  true},
        LimitCase{"ElementPastTheEnd", [] { return Head("mpet", 3, 3).U32(1).U32(1000).U32(60); }, false},
        LimitCase{"CurvePastTheEnd", [] { return Pipeline({Head("cvst", 1, 1).U32(1000).U32(72)}, {0}); }, false},
        LimitCase{"TagCutShort", [] { return Head("mpet", 3, 3); }, false}),
    [](const ::testing::TestParamInfo<LimitCase>& p) { return p.param.name; });

// --- Photos with hostile profiles, taken in by a process of their own

// The budget above a photo without a profile.
constexpr double kCpuBudgetSeconds = 0.5;
constexpr long kMemoryBudgetKb = 64 * 1024;

struct Cost {
  double cpuSeconds = 0;
  long peakRssKb = 0;
  std::string pixels;
};

// The probe's report on taking `photo` in; the lesser of two runs, so that
// a busy machine counts less.
Cost Intake(const std::string& photo) {
  Cost best;
  for (int run = 0; run < 2; ++run) {
    // The sanitizers' quarantine would keep every freed block resident.
    std::istringstream report(RunTool("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0\" " +
                                      ShellQuote(ORVESSA_INTAKE_PROBE) + " " + ShellQuote(photo)));
    Cost cost;
    std::string key;
    while (report >> key) {
      if (key == "cpu-seconds") report >> cost.cpuSeconds;
      if (key == "peak-rss-kb") report >> cost.peakRssKb;
      if (key == "pixels") report >> cost.pixels;
    }
    EXPECT_FALSE(cost.pixels.empty()) << "no report on " << photo;
    if (run == 0 || cost.cpuSeconds < best.cpuSeconds) best.cpuSeconds = cost.cpuSeconds;
    if (run == 0 || cost.peakRssKb < best.peakRssKb) best.peakRssKb = cost.peakRssKb;
    best.pixels = cost.pixels;
  }
  return best;
}

// A photo without a profile, RGB or CMYK (a separation by Little CMS's own
// tool, its profile taken out), and what taking it in costs.
struct PlainPhoto {
  std::string path;
  Cost cost;
};

const PlainPhoto& Plain(bool cmyk) {
  static ScratchFolder folder;
  static std::map<bool, std::unique_ptr<PlainPhoto>> made;
  auto& photo = made[cmyk];
  if (!photo) {
    photo = std::make_unique<PlainPhoto>();
    const std::string source = TestData("photos/imaging_branches.jpg");
    photo->path = folder / (cmyk ? "cmyk.jpg" : "rgb.jpg");
    if (cmyk) {
      RunTool("jpgicc -q95 -e -o/usr/share/color/icc/ghostscript/default_cmyk.icc " + ShellQuote(source) + " " +
              ShellQuote(photo->path) + " 2>/dev/null");
    } else {
      WriteFile(photo->path, ReadFile(source));
    }
    RunTool("exiftool -q -q -overwrite_original -ICC_Profile= " + ShellQuote(photo->path));
    photo->cost = Intake(photo->path);
  }
  return *photo;
}

enum class Outcome { Refused, Converted, Either };

struct HostileCase {
  std::string kind;  // of hostile_profiles.py
  Outcome outcome;
};

class HostileProfileTest : public ::testing::TestWithParam<HostileCase> {};

// Within the budget, whatever the profile holds; a refused profile leaves
// the photo's pixels as they are without one.
TEST_P(HostileProfileTest, CostsNoMoreThanTheBudget) {
  const HostileCase& c = GetParam();
  const bool cmyk = c.kind.size() > 5 && c.kind.compare(c.kind.size() - 5, 5, "-cmyk") == 0;
  const PlainPhoto& plain = Plain(cmyk);
  ScratchFolder folder;
  const std::string profile = folder / "profile.icc";
  const std::string photo = folder / "photo.jpg";
  RunTool("python3 " + ShellQuote(ORVESSA_HOSTILE_PROFILES) + " " + c.kind + " " + ShellQuote(profile));
  WriteFile(photo, ReadFile(plain.path));
  RunTool("exiftool -q -overwrite_original " + ShellQuote("-ICC_Profile<=" + profile) + " " + ShellQuote(photo));
  const std::string embedded = RunTool("exiftool -b -ICC_Profile " + ShellQuote(photo));
  ASSERT_EQ(std::vector<std::uint8_t>(embedded.begin(), embedded.end()), ReadFile(profile)) << "not embedded whole";

  const Cost cost = Intake(photo);
  const double cpu = cost.cpuSeconds - plain.cost.cpuSeconds;
  const long memoryKb = cost.peakRssKb - plain.cost.peakRssKb;
  std::printf("%s (%zu bytes): %.3f s of CPU and %ld KB more than without a profile\n", c.kind.c_str(),
              ReadFile(profile).size(), cpu, memoryKb);
  EXPECT_LE(cpu, kCpuBudgetSeconds);
  EXPECT_LE(memoryKb, kMemoryBudgetKb);
  if (c.outcome == Outcome::Refused) {
    EXPECT_EQ(cost.pixels, plain.cost.pixels) << "converted from the profile";
  } else if (c.outcome == Outcome::Converted) {
    EXPECT_NE(cost.pixels, plain.cost.pixels) << "not converted";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileProfileTest,
    ::testing::Values(
        // Minutes of CPU or gigabytes of memory without the limits.
        HostileCase{"repeated-matrix", Outcome::Refused}, HostileCase{"chained-matrices", Outcome::Refused},
        HostileCase{"segmented-curves", Outcome::Refused}, HostileCase{"sampled-curves", Outcome::Refused},
        HostileCase{"wide-tables", Outcome::Refused},
        // A hundred megabytes claimed by a table the file holds little of.
        HostileCase{"huge-grid-mab", Outcome::Refused}, HostileCase{"huge-grid-lut16", Outcome::Refused},
        // As costly as a pipeline may be and still be converted from.
        HostileCase{"segments-at-limit", Outcome::Converted},
        HostileCase{"segments-at-limit-cmyk", Outcome::Converted},
        HostileCase{"table-at-limit", Outcome::Converted}, HostileCase{"table-at-limit-cmyk", Outcome::Converted},
        HostileCase{"formula-curves", Outcome::Converted}, HostileCase{"formula-curves-cmyk", Outcome::Converted},
        HostileCase{"tiny-numbers-cmyk", Outcome::Converted},
        // Eight megabytes of table: whether it still fits in the memory the
        // engine may take depends on how much it copies.
        HostileCase{"largest-table", Outcome::Either}, HostileCase{"largest-table-cmyk", Outcome::Either}),
    [](const ::testing::TestParamInfo<HostileCase>& p) { return CaseName(p.param.kind); });

}  // namespace
