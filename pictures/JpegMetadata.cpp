#include "JpegMetadata.h"

#include <algorithm>
#include <cstring>

// After jpeglib.h, which it needs.
#include <jerror.h>

#include "ExifOrientation.h"

namespace {

constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint8_t kProfileSignature[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// The signature, then the chunk's sequence number (from 1) and the count.
constexpr std::size_t kChunkHeader = sizeof kProfileSignature + 2;

// The source manager's bytes, fetched as libjpeg's own marker readers do.
// Our sources never suspend; at the end of the file they give a fake end of
// image, so a cut segment reads as garbage, not as a failure.
std::size_t ReadBytes(j_decompress_ptr info, std::uint8_t* into, std::size_t count) {
  jpeg_source_mgr* source = info->src;
  std::size_t done = 0;
  while (done < count) {
    if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(info)) ERREXIT(info, JERR_CANT_SUSPEND);
    const std::size_t take = std::min(count - done, source->bytes_in_buffer);
    if (into != nullptr) std::memcpy(into + done, source->next_input_byte, take);
    source->next_input_byte += take;
    source->bytes_in_buffer -= take;
    done += take;
  }
  return done;
}

}  // namespace

TJpegMetadataReader::TJpegMetadataReader() : fSegment(65535), fChunks(256) {}

void TJpegMetadataReader::Attach(jpeg_decompress_struct& info, bool keepProfile) {
  fKeepProfile = keepProfile;
  info.client_data = this;
  jpeg_set_marker_processor(&info, JPEG_APP0 + 1, ReadSegment);
  jpeg_set_marker_processor(&info, JPEG_APP0 + 2, ReadSegment);
}

// Runs inside libjpeg: nothing here may throw, and nothing with a destructor
// may be alive when libjpeg is called (its error exit jumps out).
boolean TJpegMetadataReader::ReadSegment(j_decompress_ptr info) {
  auto* self = static_cast<TJpegMetadataReader*>(info->client_data);
  std::uint8_t length[2];
  ReadBytes(info, length, 2);
  const std::size_t total = (static_cast<std::size_t>(length[0]) << 8) | length[1];
  // As libjpeg does for segments it skips, a length below 2 skips nothing.
  if (total <= 2) return TRUE;
  const std::size_t bytes = total - 2;
  ReadBytes(info, self->fSegment.data(), bytes);
  self->Keep(info->unread_marker, bytes);
  return TRUE;
}

void TJpegMetadataReader::Keep(int marker, std::size_t length) noexcept {
  const std::uint8_t* bytes = fSegment.data();
  try {
    if (marker == JPEG_APP0 + 1) {
      // The first EXIF block counts; XMP and others share the marker.
      if (fHaveExif || length < sizeof kExifSignature || std::memcmp(bytes, kExifSignature, sizeof kExifSignature) != 0) {
        return;
      }
      fHaveExif = true;
      fExif.assign(bytes, bytes + length);
      return;
    }
    if (!fKeepProfile || fProfileBroken || length < kChunkHeader ||
        std::memcmp(bytes, kProfileSignature, sizeof kProfileSignature) != 0) {
      return;
    }
    const int sequence = bytes[sizeof kProfileSignature];
    const int count = bytes[sizeof kProfileSignature + 1];
    const std::size_t data = length - kChunkHeader;
    std::vector<std::uint8_t>& chunk = fChunks[static_cast<std::size_t>(sequence)];
    if (sequence == 0 || sequence > count || (fChunkCount != 0 && count != fChunkCount) || !chunk.empty() ||
        data == 0 || fProfileBytes + data > kMaxProfileBytes) {
      fProfileBroken = true;
      return;
    }
    fChunkCount = count;
    chunk.assign(bytes + kChunkHeader, bytes + length);
    fProfileBytes += data;
  } catch (...) {
    // Out of memory: the photo loads without what did not fit.
    fProfileBroken = true;
  }
}

TOrientation TJpegMetadataReader::Orientation() const { return ExifOrientation(fExif.data(), fExif.size()); }

std::vector<std::uint8_t> TJpegMetadataReader::Profile() const {
  std::vector<std::uint8_t> profile;
  if (fProfileBroken || fChunkCount == 0) return profile;
  for (int sequence = 1; sequence <= fChunkCount; ++sequence) {
    const std::vector<std::uint8_t>& chunk = fChunks[static_cast<std::size_t>(sequence)];
    if (chunk.empty()) return {};
    profile.insert(profile.end(), chunk.begin(), chunk.end());
  }
  return profile;
}
