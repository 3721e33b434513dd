// The way up a camera tagged its picture: the Orientation tag of an EXIF
// block, read with libexif. JPEG carries the block in an APP1 segment; PNG,
// WebP, HEIF and JPEG XL carry the same block in a chunk or box of theirs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Orientation.h"

// The orientation `exif` tags its picture with: the tag of the first
// directory (the thumbnail's does not count), stored in any integer type
// (cameras are meant to write a 16-bit one, but some write 8 or 32 bits, or
// signed ones), with a value from 1 to 8. Upright when there is no such
// tag, or the block is damaged. `exif` may start with the "Exif\0\0" that
// JPEG puts before the block, or directly with its TIFF header.
TOrientation ExifOrientation(const std::uint8_t* exif, std::size_t size);

// Blocks longer than this are not read: a JPEG's EXIF fits in 64 KB, and
// the other kinds' blocks hold the same tags.
inline constexpr std::size_t kMaxExifBytes = 4 * 1024 * 1024;
