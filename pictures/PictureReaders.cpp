#include "PictureReaders.h"

#include "BmpReader.h"
#include "Exceptions.h"
#include "FileIO.h"
#include "JpegReader.h"
#ifdef ORVESSA_READS_PNG
#include "PngReader.h"
#endif
#ifdef ORVESSA_READS_GIF
#include "GifReader.h"
#endif
#ifdef ORVESSA_READS_WEBP
#include "WebpReader.h"
#endif
#ifdef ORVESSA_READS_HEIF
#include "HeifReader.h"
#endif
#ifdef ORVESSA_READS_TIFF
#include "TiffReader.h"
#endif
#ifdef ORVESSA_READS_JPEG_XL
#include "JxlReader.h"
#endif

namespace {

using TReadFunction = void (*)(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes);

struct TReader {
  TPictureKind kind;
  TReadFunction read;
  // Whether the libraries this program runs with can read the kind after
  // all; null when they always can.
  bool (*available)() = nullptr;
};

#ifdef ORVESSA_READS_HEIF
// The decoders are libheif's; one it was built without is missing from this
// build as much as a library would be.
template <TPictureKind kKind>
bool HeifHasDecoder() {
  return HeifDecodes(kKind);
}
template <TPictureKind kKind>
void ReadHeifAs(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  ReadHeif(file, kKind, target, drawSizes);
}
#endif

// Every kind this build reads, and its reader.
const TReader kReaders[] = {
    {TPictureKind::Bitmap, ReadBmp},
    {TPictureKind::Jpeg, ReadJpeg},
#ifdef ORVESSA_READS_PNG
    {TPictureKind::Png, ReadPng},
#endif
#ifdef ORVESSA_READS_GIF
    {TPictureKind::Gif, ReadGif},
#endif
#ifdef ORVESSA_READS_WEBP
    {TPictureKind::WebP, ReadWebp},
#endif
#ifdef ORVESSA_READS_HEIF
    {TPictureKind::Heic, ReadHeifAs<TPictureKind::Heic>, HeifHasDecoder<TPictureKind::Heic>},
    {TPictureKind::Avif, ReadHeifAs<TPictureKind::Avif>, HeifHasDecoder<TPictureKind::Avif>},
#endif
#ifdef ORVESSA_READS_TIFF
    {TPictureKind::Tiff, ReadTiff},
#endif
#ifdef ORVESSA_READS_JPEG_XL
    {TPictureKind::JpegXl, ReadJxl},
#endif
};

const TReader* ReaderOf(TPictureKind kind) {
  for (const TReader& reader : kReaders) {
    if (reader.kind == kind) return reader.available == nullptr || reader.available() ? &reader : nullptr;
  }
  return nullptr;
}

}  // namespace

TPictureKind PictureKindOfFile(const TOpenedFile& file) {
  std::uint8_t head[kPictureKindHeadBytes];
  const std::size_t got = file.ReadInto(0, head, sizeof head);
  return PictureKindOf(head, got);
}

bool ReadsKind(TPictureKind kind) { return ReaderOf(kind) != nullptr; }

void ReadPicture(TPictureKind kind, const TOpenedFile& file, const std::string& fileName, TDecodedPicture& target,
                 const TDrawSizes& drawSizes) {
  if (kind == TPictureKind::Unknown) throw EInvalidGraphic(FormatText(kNotAKnownPictureText, {fileName}));
  const TReader* reader = ReaderOf(kind);
  if (reader == nullptr) {
    throw EInvalidGraphic(FormatText(kKindNotInThisBuildText, {fileName, PictureKindName(kind)}));
  }
  // A bitmap's and a JPEG's failures say what they always said.
  if (kind == TPictureKind::Bitmap || kind == TPictureKind::Jpeg) {
    reader->read(file, target, drawSizes);
    return;
  }
  // With several photos dropped at once, the box says which one failed.
  try {
    reader->read(file, target, drawSizes);
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(FormatText(kCannotReadPictureText, {fileName, e.Message()}));
  }
}
