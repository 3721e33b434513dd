#include "JpegImage.h"

#include <memory>
#include <string>
#include <utility>

#include "CagedReading.h"
#include "FileIO.h"
#include "JpegWriter.h"

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
  auto copy = std::make_unique<TJPEGImage>();
  copy->fData = fData;
  copy->fFile = fFile;
  copy->fCaged = fCaged;
  copy->fWidth = fWidth;
  copy->fHeight = fHeight;
  copy->fOrientation = fOrientation;
  copy->fBitmap.Assign(&fBitmap);
  copy->DrawSizes = DrawSizes;
  copy->CompressionQuality = CompressionQuality;
  return copy;
}

void TJPEGImage::TakeHeader(const TJpegHeader& header) {
  fOrientation = header.orientation;
  fWidth = header.width;
  fHeight = header.height;
}

void TJPEGImage::LoadFromFile(const std::string& fileName) { LoadFromFile(std::make_shared<TOpenedFile>(fileName)); }

void TJPEGImage::LoadFromFile(std::shared_ptr<TOpenedFile> file) {
  // Only the header is read now; the pixels are streamed from the same
  // open file when they are decoded.
  auto caged = std::make_shared<TCagedJpeg>(file);
  TakeHeader(caged->Header());
  fData.clear();
  fFile = std::move(file);
  fCaged = std::move(caged);
}

void TJPEGImage::LoadFromData(std::vector<std::uint8_t> data) {
  TJpegBytes bytes;
  bytes.data = &data;
  TakeHeader(ReadJpegHeader(bytes));
  fData = std::move(data);
  fFile.reset();
  fCaged.reset();
}

TJpegBytes TJPEGImage::Bytes() const {
  TJpegBytes bytes;
  if (fFile) {
    bytes.file = fFile.get();
  } else {
    bytes.data = &fData;
  }
  return bytes;
}

void TJPEGImage::DecodeInto(TBitmap& target) const {
  if (fCaged) {
    target = TBitmap(fCaged->Decode(DrawSizes));
    return;
  }
  TDecodedPicture decoded;
  ReadJpeg(Bytes(), decoded, DrawSizes);
  target = TBitmap(std::move(decoded));
}

void TJPEGImage::Assign(const TGraphic* source) {
  fBitmap.Assign(source);
  fData.clear();
  fFile.reset();
  fCaged.reset();
  fWidth = fBitmap.Width();
  fHeight = fBitmap.Height();
  fOrientation = TOrientation::Upright;
}

std::vector<std::uint8_t> TJPEGImage::Compress() const {
  // A bitmap that holds only samples of its picture has nothing whole to
  // encode: it goes in as empty, which the writer refuses.
  return WriteJpeg(fBitmap.IsSampled() ? TConstPixelRows{} : fBitmap.Pixels(), CompressionQuality);
}

void TJPEGImage::SaveToFile(const std::string& fileName) const { SaveFileReplacing(fileName, Compress()); }
