#include "DecodeBudget.h"

#include <algorithm>

namespace {

TDecodeSizeListener gListener = nullptr;

// What an honest picture of a kind costs to decode for the window, per
// megapixel, measured with the decoder process on photos of 12 to 20
// megapixels (bench/run_benchmarks.py prints the figures).
struct THonestCost {
  double cpuSecondsPerMegapixel;
  double megabytesPerMegapixel;
};

THonestCost HonestCostOf(TPictureKind kind) {
  switch (kind) {
    case TPictureKind::Bitmap:
      return {0.01, 0.1};
    case TPictureKind::Jpeg:
      // Progressive files keep their coefficients: 2 bytes each, 64 a block.
      return {0.03, 6.0};
    case TPictureKind::Png:
      return {0.03, 0.5};
    case TPictureKind::Gif:
      return {0.02, 2.0};
    case TPictureKind::Tiff:
      return {0.03, 1.0};
    case TPictureKind::WebP:
      return {0.04, 10.0};
    case TPictureKind::Heic:
    case TPictureKind::Avif:
      return {0.08, 16.0};
    case TPictureKind::JpegXl:
      return {0.10, 20.0};
    case TPictureKind::Unknown:
      break;
  }
  return {0.10, 20.0};
}

}  // namespace

void ClaimDecodeSize(long long width, long long height) {
  if (gListener != nullptr) gListener(width, height);
}

void ListenForDecodeSizes(TDecodeSizeListener listener) { gListener = listener; }

TDecodeBudget DecodeBudgetFor(TPictureKind kind, long long pixels) {
  const THonestCost honest = HonestCostOf(kind);
  const double megapixels = static_cast<double>(std::max(pixels, 0LL)) / 1e6;
  TDecodeBudget budget;
  budget.cpuSeconds =
      std::min(kHeaderBudget.cpuSeconds + 4 * honest.cpuSecondsPerMegapixel * megapixels, kLargestBudget.cpuSeconds);
  budget.memoryBytes =
      std::min(kHeaderBudget.memoryBytes + static_cast<long long>(2 * honest.megabytesPerMegapixel * megapixels * 1e6),
               kLargestBudget.memoryBytes);
  return budget;
}
