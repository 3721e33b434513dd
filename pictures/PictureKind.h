// What kind of picture a file holds, told by its first bytes alone: every
// kind begins with a signature of its own, whatever the file is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class TPictureKind {
  Unknown,  // none of the kinds below
  Bitmap,   // Windows bitmap
  Jpeg,
  Png,
  Gif,
  WebP,
  Heic,  // HEIF with HEVC pictures, as phones save them, or any other HEIF
  Avif,  // HEIF with AV1 pictures
  Tiff,
  JpegXl,
};

// How many of a file's first bytes PictureKindOf looks at, at most.
inline constexpr std::size_t kPictureKindHeadBytes = 64;

// The kind `head` (a file's first bytes, fewer when the file is shorter)
// begins like.
TPictureKind PictureKindOf(const std::uint8_t* head, std::size_t size);

// The name people know the kind by, for messages: "PNG", "HEIC", ...
std::string_view PictureKindName(TPictureKind kind);
