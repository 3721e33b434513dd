#include "ExifOrientation.h"

#include <cstring>
#include <vector>

#include <libexif/exif-data.h>

namespace {

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

// The tag's first value as a number, whatever integer type it was stored
// in; 0 for any other type.
long FirstInteger(const ExifEntry& entry, ExifByteOrder order) {
  const std::size_t width = exif_format_get_size(entry.format);
  if (entry.components < 1 || entry.data == nullptr || width == 0 || entry.size < width) return 0;
  switch (entry.format) {
    case EXIF_FORMAT_BYTE:
      return entry.data[0];
    case EXIF_FORMAT_SBYTE:
      return static_cast<signed char>(entry.data[0]);
    case EXIF_FORMAT_SHORT:
      return exif_get_short(entry.data, order);
    case EXIF_FORMAT_SSHORT:
      return exif_get_sshort(entry.data, order);
    case EXIF_FORMAT_LONG:
      return static_cast<long>(exif_get_long(entry.data, order));
    case EXIF_FORMAT_SLONG:
      return exif_get_slong(entry.data, order);
    default:
      return 0;
  }
}

}  // namespace

TOrientation ExifOrientation(const std::uint8_t* exif, std::size_t size) {
  if (exif == nullptr || size == 0 || size > kMaxExifBytes) return TOrientation::Upright;
  // libexif wants JPEG's header in front of the block.
  std::vector<std::uint8_t> block;
  if (size < sizeof kExifHeader || std::memcmp(exif, kExifHeader, sizeof kExifHeader) != 0) {
    try {
      block.assign(kExifHeader, kExifHeader + sizeof kExifHeader);
      block.insert(block.end(), exif, exif + size);
    } catch (...) {
      return TOrientation::Upright;
    }
    exif = block.data();
    size = block.size();
  }
  ExifData* data = exif_data_new();
  if (data == nullptr) return TOrientation::Upright;
  // Read what is there; "fixing" would add tags the file never had, and
  // turn a tag of an unusual type into a default.
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data, exif, static_cast<unsigned int>(size));
  long value = 0;
  const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry != nullptr) value = FirstInteger(*entry, exif_data_get_byte_order(data));
  exif_data_unref(data);
  return value >= 1 && value <= 8 ? static_cast<TOrientation>(value) : TOrientation::Upright;
}
