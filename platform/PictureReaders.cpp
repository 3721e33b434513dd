#include "PictureReaders.h"

#include <stdexcept>

#include "BmpReader.h"
#include "Exceptions.h"
#include "FileIO.h"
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

TPictureKind PictureKindOfFile(const TOpenedFile& file) {
  std::uint8_t head[kPictureKindHeadBytes];
  const std::size_t got = file.ReadInto(0, head, sizeof head);
  return PictureKindOf(head, got);
}

bool ReadsKind(TPictureKind kind) {
  switch (kind) {
    case TPictureKind::Bitmap:
    case TPictureKind::Jpeg:
      return true;
#ifdef ORVESSA_READS_PNG
    case TPictureKind::Png:
      return true;
#endif
#ifdef ORVESSA_READS_GIF
    case TPictureKind::Gif:
      return true;
#endif
#ifdef ORVESSA_READS_WEBP
    case TPictureKind::WebP:
      return true;
#endif
#ifdef ORVESSA_READS_HEIF
    case TPictureKind::Heic:
    case TPictureKind::Avif:
      return HeifDecodes(kind);
#endif
#ifdef ORVESSA_READS_TIFF
    case TPictureKind::Tiff:
      return true;
#endif
#ifdef ORVESSA_READS_JPEG_XL
    case TPictureKind::JpegXl:
      return true;
#endif
    default:
      return false;
  }
}

void ReadPicture(TPictureKind kind, const TOpenedFile& file, const std::string& fileName, TBitmap& target,
                 const TDrawSizes& drawSizes) {
  switch (kind) {
    case TPictureKind::Bitmap:
      ReadBmp(file, target, drawSizes);
      return;
#ifdef ORVESSA_READS_PNG
    case TPictureKind::Png:
      ReadPng(file, target, drawSizes);
      return;
#endif
#ifdef ORVESSA_READS_GIF
    case TPictureKind::Gif:
      ReadGif(file, target, drawSizes);
      return;
#endif
#ifdef ORVESSA_READS_WEBP
    case TPictureKind::WebP:
      ReadWebp(file, target, drawSizes);
      return;
#endif
#ifdef ORVESSA_READS_HEIF
    case TPictureKind::Heic:
    case TPictureKind::Avif:
      // The decoders are libheif's; one it was built without is missing
      // from this build as much as a library would be.
      if (!HeifDecodes(kind)) break;
      ReadHeif(file, kind, target, drawSizes);
      return;
#endif
#ifdef ORVESSA_READS_TIFF
    case TPictureKind::Tiff:
      ReadTiff(file, target, drawSizes);
      return;
#endif
#ifdef ORVESSA_READS_JPEG_XL
    case TPictureKind::JpegXl:
      ReadJxl(file, target, drawSizes);
      return;
#endif
    case TPictureKind::Unknown:
      throw EInvalidGraphic(FormatText(kNotAKnownPictureText, {fileName}));
    case TPictureKind::Jpeg:
      throw std::invalid_argument("JPEG pictures are read by TJPEGImage");
    default:
      break;
  }
  throw EInvalidGraphic(FormatText(kKindNotInThisBuildText, {fileName, PictureKindName(kind)}));
}
