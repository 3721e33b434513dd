// The Windows-bitmap reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DecodedPicture.h"

class TOpenedFile;

// Decodes a Windows bitmap file held in memory into `target`, keeping what
// `drawSizes` need (every pixel when it is empty). Every variant a Windows
// bitmap may be (1, 2, 4, 8, 16, 24 and 32 bits, colour tables, bit fields
// with or without alpha, RLE4 and RLE8, top-down, all header versions) ends
// up as 24-bit pixels: transparency laid over white paper, converted from
// an embedded colour profile to sRGB as the other kinds are.
// A file whose header cannot be right raises EInvalidGraphic with
// kInvalidBitmapText; a recoverable flaw loads what can be recovered.
void ReadBmp(const std::uint8_t* data, std::size_t size, TDecodedPicture& target, const TDrawSizes& drawSizes);

// The same from a file, reading only what is kept: the head, then each kept
// row of an uncompressed picture where it lies, or an RLE stream front to
// back up to the highest kept row through a small window. Memory follows the
// kept rows and columns, not what the header claims, and time the bytes
// read. It gives the pixels ReadBmp gives for the file's first
// BmpBytesWanted bytes (see below); a failing read raises EFOpenError.
void ReadBmp(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes);

// A file may be far longer than its header says it needs (a renamed disk
// image, a picture with gigabytes appended). Given at least the first
// kBmpHeadBytes of a file, this is how many bytes from its start can matter
// to ReadBmp (its rows, and an embedded colour profile wherever it lies);
// the rest does not change the result for any file a real writer makes
// (only a stream padded with do-nothing RLE moves could reach further).
// Reading from a file stops there.
inline constexpr std::size_t kBmpHeadBytes = 4096;
std::uint64_t BmpBytesWanted(const std::uint8_t* head, std::size_t size);
