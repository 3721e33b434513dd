#include "PictureKind.h"

#include <algorithm>
#include <cstring>

namespace {

bool StartsWith(const std::uint8_t* head, std::size_t size, std::string_view signature) {
  return size >= signature.size() && std::memcmp(head, signature.data(), signature.size()) == 0;
}

bool IsOneOf(const std::uint8_t* brand, std::initializer_list<std::string_view> brands) {
  return std::any_of(brands.begin(), brands.end(),
                     [&](std::string_view b) { return std::memcmp(brand, b.data(), 4) == 0; });
}

// HEIF files open with a file-type box: its length, "ftyp", the major brand,
// a version, then compatible brands up to its length. Phones and encoders
// name the picture coding in one of the brands, not always the major one.
TPictureKind HeifKindOf(const std::uint8_t* head, std::size_t size) {
  if (size < 16 || std::memcmp(head + 4, "ftyp", 4) != 0) return TPictureKind::Unknown;
  const std::size_t boxLength =
      (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) | (std::size_t{head[2]} << 8) | std::size_t{head[3]};
  const std::size_t end = std::min(boxLength, size);
  bool heif = false;
  for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {  // the version is no brand
    if (IsOneOf(head + at, {"avif", "avis"})) return TPictureKind::Avif;
    heif = heif ||
           IsOneOf(head + at, {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1", "mif2"});
  }
  return heif ? TPictureKind::Heic : TPictureKind::Unknown;
}

}  // namespace

TPictureKind PictureKindOf(const std::uint8_t* head, std::size_t size) {
  using namespace std::string_view_literals;
  // libjpeg takes any file that starts with the start-of-image marker.
  if (StartsWith(head, size, "\xFF\xD8"sv)) return TPictureKind::Jpeg;
  if (StartsWith(head, size, "BM"sv)) return TPictureKind::Bitmap;
  if (StartsWith(head, size, "\x89PNG\r\n\x1A\n"sv)) return TPictureKind::Png;
  if (StartsWith(head, size, "GIF87a"sv) || StartsWith(head, size, "GIF89a"sv)) return TPictureKind::Gif;
  if (size >= 12 && StartsWith(head, size, "RIFF"sv) && std::memcmp(head + 8, "WEBP", 4) == 0) {
    return TPictureKind::WebP;
  }
  // Classic and big TIFF, either byte order.
  if (StartsWith(head, size, "II*\0"sv) || StartsWith(head, size, "MM\0*"sv) || StartsWith(head, size, "II+\0"sv) ||
      StartsWith(head, size, "MM\0+"sv)) {
    return TPictureKind::Tiff;
  }
  // A bare JPEG XL code stream, or one in its container.
  if (StartsWith(head, size, "\xFF\x0A"sv) || StartsWith(head, size, "\0\0\0\x0CJXL \r\n\x87\n"sv)) {
    return TPictureKind::JpegXl;
  }
  return HeifKindOf(head, size);
}

std::string_view PictureKindName(TPictureKind kind) {
  switch (kind) {
    case TPictureKind::Bitmap:
      return "BMP";
    case TPictureKind::Jpeg:
      return "JPEG";
    case TPictureKind::Png:
      return "PNG";
    case TPictureKind::Gif:
      return "GIF";
    case TPictureKind::WebP:
      return "WebP";
    case TPictureKind::Heic:
      return "HEIC";
    case TPictureKind::Avif:
      return "AVIF";
    case TPictureKind::Tiff:
      return "TIFF";
    case TPictureKind::JpegXl:
      return "JPEG XL";
    case TPictureKind::Unknown:
      break;
  }
  return "";
}
