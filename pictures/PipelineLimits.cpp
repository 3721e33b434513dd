#include "PipelineLimits.h"

using namespace pipeline_limits;

namespace {

constexpr std::uint32_t Signature(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

constexpr std::uint32_t kPipeline = Signature("mpet");
constexpr std::uint32_t kCurveSet = Signature("cvst");
constexpr std::uint32_t kSegmentedCurve = Signature("curf");
constexpr std::uint32_t kMatrix = Signature("matf");
constexpr std::uint32_t kTable = Signature("clut");
// Placeholders for colour appearance steps; the engine passes over them.
constexpr std::uint32_t kBeginAppearance = Signature("bACS");
constexpr std::uint32_t kEndAppearance = Signature("eACS");

// Big-endian numbers at offsets within the tag, each checked against its
// end; a read past it makes every later check fail.
class TTagBytes {
 public:
  TTagBytes(const std::uint8_t* bytes, std::size_t size) : fBytes(bytes), fSize(size) {}
  bool Ok() const { return fOk; }
  // True when `count` bytes from `offset` lie within the tag.
  bool Holds(std::uint64_t offset, std::uint64_t count) const { return offset <= fSize && count <= fSize - offset; }
  std::uint32_t U32(std::uint64_t offset) { return Read(offset, 4); }
  std::uint32_t U16(std::uint64_t offset) { return Read(offset, 2); }

 private:
  std::uint32_t Read(std::uint64_t offset, int count) {
    if (!Holds(offset, static_cast<std::uint64_t>(count))) {
      fOk = false;
      return 0;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | fBytes[offset + static_cast<std::uint64_t>(i)];
    return value;
  }
  const std::uint8_t* fBytes;
  std::size_t fSize;
  bool fOk = true;
};

// The work of the curve set at `element` with `channels` curves, or more
// than the limit when it cannot be judged.
std::uint64_t CurveSetWork(TTagBytes& tag, std::uint64_t element, std::uint32_t channels) {
  constexpr std::uint64_t kTooMuch = kMaxWorkPerColour + 1;
  std::uint64_t work = 0;
  for (std::uint32_t i = 0; i < channels; ++i) {
    // Offsets count from the element's start.
    const std::uint64_t curve = element + tag.U32(element + 12 + 8ULL * i);
    if (tag.U32(curve) != kSegmentedCurve) return kTooMuch;
    work += kCurveWork + tag.U16(curve + 8);
    if (!tag.Ok() || work > kMaxWorkPerColour) return kTooMuch;
  }
  return work;
}

}  // namespace

bool PipelineWithinLimits(const std::uint8_t* bytes, std::size_t size) {
  TTagBytes tag(bytes, size);
  if (tag.U32(0) != kPipeline) return true;
  const std::uint32_t count = tag.U32(12);
  if (!tag.Ok() || count > kMaxElements) return false;
  std::uint64_t work = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Offsets count from the tag's start.
    const std::uint64_t element = tag.U32(16 + 8ULL * i);
    const std::uint32_t type = tag.U32(element);
    if (!tag.Ok()) return false;
    if (type == kBeginAppearance || type == kEndAppearance) continue;
    const std::uint32_t inputs = tag.U16(element + 8);
    const std::uint32_t outputs = tag.U16(element + 10);
    if (!tag.Ok()) return false;
    if (inputs > kMaxChannels || outputs > kMaxChannels) return false;
    work += kElementWork;
    if (type == kCurveSet) {
      if (inputs != outputs) return false;
      work += CurveSetWork(tag, element, inputs);
    } else if (type == kMatrix) {
      work += static_cast<std::uint64_t>(inputs) * outputs + outputs;
    } else if (type == kTable) {
      work += (std::uint64_t{1} << inputs) * outputs;
    } else {
      // The engine knows no other elements, and refuses the profile.
      return false;
    }
    if (work > kMaxWorkPerColour) return false;
  }
  return true;
}
