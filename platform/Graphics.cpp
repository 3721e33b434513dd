#include "Graphics.h"

#include <algorithm>
#include <cstring>

#include "CagedReading.h"
#include "Exceptions.h"
#include "FileIO.h"

namespace {

const std::vector<int> kNoIndices;

void CheckSourceSize(int width, int height) {
  if (width < 0 || height < 0) throw EInvalidGraphic(std::string(kInvalidBitmapText));
}

// For each destination index, the stored index that holds the source pixel
// the stretch picks (the nearest kept one if that source index is not kept).
std::vector<int> StoredIndexTable(int destLength, int sourceStart, int sourceLength, const std::vector<int>& kept,
                                  int storedLength) {
  std::vector<int> table(static_cast<std::size_t>(std::max(destLength, 0)));
  for (int d = 0; d < destLength; ++d) {
    const int source = sourceStart + NearestSourceIndex(d, destLength, sourceLength);
    if (kept.empty()) {
      table[static_cast<std::size_t>(d)] = std::clamp(source, 0, storedLength - 1);
      continue;
    }
    const auto it = std::lower_bound(kept.begin(), kept.end(), source);
    const auto index = (it == kept.end()) ? kept.size() - 1 : static_cast<std::size_t>(it - kept.begin());
    table[static_cast<std::size_t>(d)] = static_cast<int>(index);
  }
  return table;
}

// Copies the pixels of `source` that the tables pick into `dest` of `target`.
void CopyPicked(const TBitmap& source, TBitmap& target, const TRect& dest, const std::vector<int>& columns,
                const std::vector<int>& rows) {
  const TConstPixelRows from = source.Pixels();
  const TPixelRows to = target.Pixels();
  const int x0 = std::max(dest.Left, 0);
  const int x1 = std::min(dest.Right, to.width);
  const int y0 = std::max(dest.Top, 0);
  const int y1 = std::min(dest.Bottom, to.height);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* sourceRow = from.Row(rows[static_cast<std::size_t>(y - dest.Top)]);
    std::uint8_t* out = to.Row(y) + static_cast<std::ptrdiff_t>(x0) * 3;
    for (int x = x0; x < x1; ++x, out += 3) {
      const std::uint8_t* in =
          sourceRow + static_cast<std::ptrdiff_t>(columns[static_cast<std::size_t>(x - dest.Left)]) * 3;
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
}

}  // namespace

void TGraphic::AssignTo(TBitmap& /*target*/) const { throw EInvalidGraphic(std::string(kInvalidBitmapText)); }

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

TBitmap::TBitmap(TDecodedPicture&& picture)
    : fWidth(picture.width),
      fHeight(picture.height),
      fStorage(std::make_shared<Storage>(std::move(picture.pixels))) {
  picture = TDecodedPicture{};
}

TBitmap::TBitmap(TBitmap&& other) noexcept
    : fWidth(other.fWidth), fHeight(other.fHeight), fStorage(std::move(other.fStorage)) {
  other.fWidth = other.fHeight = 0;
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  fWidth = other.fWidth;
  fHeight = other.fHeight;
  fStorage = std::move(other.fStorage);
  if (&other != this) other.fWidth = other.fHeight = 0;
  return *this;
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(this);
  return copy;
}

void TBitmap::SetSize(int width, int height) {
  CheckSourceSize(width, height);
  if (static_cast<long long>(width) * height > kMaxFullPixels) {
    throw EInvalidGraphic(std::string(kInvalidBitmapText));
  }
  fStorage = std::make_shared<Storage>(width, height);
  fWidth = width;
  fHeight = height;
}

void TBitmap::Assign(const TGraphic* source) {
  if (source == this) return;
  if (source == nullptr) {
    fStorage.reset();
    fWidth = fHeight = 0;
  } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    fStorage = bitmap->fStorage;
    fWidth = bitmap->fWidth;
    fHeight = bitmap->fHeight;
  } else {
    source->AssignTo(*this);
  }
}

void TBitmap::Detach() {
  if (fStorage && fStorage.use_count() > 1) fStorage = std::make_shared<Storage>(*fStorage);
}

std::uint8_t* TBitmap::ScanLine(int row) {
  Detach();
  return Pixels().Row(row);
}

const std::uint8_t* TBitmap::ScanLine(int row) const { return Pixels().Row(row); }

TPixelRows TBitmap::Pixels() {
  if (!fStorage) return {};
  Detach();
  return {fStorage->bytes.data(), fStorage->width, fStorage->height, fStorage->stride};
}

TConstPixelRows TBitmap::Pixels() const {
  if (!fStorage) return {};
  return {fStorage->bytes.data(), fStorage->width, fStorage->height, fStorage->stride};
}

bool TBitmap::IsSampled() const { return fStorage && !fStorage->keptColumns.empty(); }

const std::vector<int>& TBitmap::KeptColumns() const { return fStorage ? fStorage->keptColumns : kNoIndices; }
const std::vector<int>& TBitmap::KeptRows() const { return fStorage ? fStorage->keptRows : kNoIndices; }

void TBitmap::LoadFromFile(const std::string& fileName, const TDrawSizes& drawSizes) {
  const TOpenedFile opened(fileName);
  *this = TBitmap(ReadPictureCaged(opened, fileName, TPictureKind::Bitmap, drawSizes));
}

void StretchNearest(const TBitmap& source, TBitmap& target, const TRect& dest) {
  if (source.Empty() || dest.Width() <= 0 || dest.Height() <= 0) return;
  const TConstPixelRows stored = source.Pixels();
  const std::vector<int> columns =
      StoredIndexTable(dest.Width(), 0, source.Width(), source.KeptColumns(), stored.width);
  const std::vector<int> rows = StoredIndexTable(dest.Height(), 0, source.Height(), source.KeptRows(), stored.height);
  CopyPicked(source, target, dest, columns, rows);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  TBitmap* target = PixelsForWriting();
  if (target == nullptr || dest.Width() <= 0 || dest.Height() <= 0) return;
  const TBitmap& from = source.PixelsForReading();
  if (from.Empty() || from.IsSampled()) return;
  // Source indices outside the picture are clamped to its edge.
  const std::vector<int> columns =
      StoredIndexTable(dest.Width(), sourceRect.Left, sourceRect.Width(), {}, from.Width());
  const std::vector<int> rows = StoredIndexTable(dest.Height(), sourceRect.Top, sourceRect.Height(), {}, from.Height());
  // A shared copy keeps the source pixels as they were should `target` be
  // `from` itself: writing then detaches the target.
  TBitmap snapshot;
  snapshot.Assign(&from);
  CopyPicked(snapshot, *target, dest, columns, rows);
}
