// What a JPEG file says about its pixels besides the pixels: the way up its
// camera tagged (the EXIF orientation, read with libexif) and the colour
// profile its pixels are in (an ICC profile, kept in APP2 chunks).
#pragma once

// libjpeg's header wants <cstdio> and <cstddef> first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "Orientation.h"

// Collects the EXIF block and the profile's chunks while libjpeg reads a
// file's header. What it holds is bounded, however many segments a file
// carries: one EXIF block, and at most kMaxProfileBytes of profile.
class TJpegMetadataReader {
 public:
  TJpegMetadataReader();
  TJpegMetadataReader(const TJpegMetadataReader&) = delete;
  TJpegMetadataReader& operator=(const TJpegMetadataReader&) = delete;

  // Takes over `info`'s APP1 and APP2 segments; call before
  // jpeg_read_header. The profile is kept only when `keepProfile`.
  void Attach(jpeg_decompress_struct& info, bool keepProfile);

  // Upright when the file has no orientation tag, or a damaged one.
  TOrientation Orientation() const;
  // The profile, its chunks put together; empty when there is none, or
  // when chunks are missing, repeated or inconsistent.
  std::vector<std::uint8_t> Profile() const;

  // Far beyond any real profile (a press profile is one or two MB).
  static constexpr std::size_t kMaxProfileBytes = 8 * 1024 * 1024;

 private:
  static boolean ReadSegment(j_decompress_ptr info);
  // Keeps what it wants of the segment just read; never throws.
  void Keep(int marker, std::size_t length) noexcept;

  bool fKeepProfile = false;
  std::vector<std::uint8_t> fSegment;  // the segment being read
  std::vector<std::uint8_t> fExif;
  bool fHaveExif = false;
  std::vector<std::vector<std::uint8_t>> fChunks;  // by sequence number
  int fChunkCount = 0;                             // as the chunks claim
  std::size_t fProfileBytes = 0;
  bool fProfileBroken = false;
};
