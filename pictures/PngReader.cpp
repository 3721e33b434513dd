#include "PngReader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

#include "CodePointProfile.h"
#include "Exceptions.h"
#include "ExifOrientation.h"
#include "FileIO.h"
#include "HdrPictureRows.h"
#include "PictureRows.h"

namespace {

constexpr std::string_view kKind = "PNG";

// libpng reports errors through a function that must not return. Ours
// jumps back to the frame that called into libpng, which holds nothing with
// a destructor; that frame then throws. No C++ exception ever crosses
// libpng's C frames.
struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::jmp_buf jump{};
  const TOpenedFile* file = nullptr;
  std::uint64_t offset = 0;
  bool endOfFile = false;      // the file ended where libpng wanted more
  std::exception_ptr failure;  // reading the file failed
  // Rows the compressed stream holds (of every pass), and how many of them
  // libpng has inflated so far.
  long long rowsInStream = 0;
  long long rowsInflated = 0;
  ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
};

[[noreturn]] void OnError(png_structp png, png_const_charp /*message*/) {
  auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
  std::longjmp(reader->jump, 1);
}

// Warnings (a chunk with a bad checksum that libpng skips, say) change
// nothing and are not shown.
void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void ReadBytes(png_structp png, png_bytep into, png_size_t count) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  // Once the last row is out, libpng would inflate whatever the stream
  // still holds, only to see that it ends (gigabytes of it, from a few
  // megabytes of file): nothing more is read.
  if (reader->rowsInStream > 0 && reader->rowsInflated >= reader->rowsInStream) png_error(png, "past the last row");
  std::size_t got = 0;
  try {
    got = reader->file->ReadInto(reader->offset, into, count);
  } catch (...) {
    reader->failure = std::current_exception();
  }
  reader->offset += got;
  if (got < count) {
    reader->endOfFile = !reader->failure;
    png_error(png, "read");
  }
}

// Called by libpng for each row once it is inflated and transformed, before
// it goes to the caller: it only counts.
void CountRow(png_structp png, png_row_infop /*row*/, png_bytep /*data*/) {
  ++static_cast<Reader*>(png_get_io_ptr(png))->rowsInflated;
}

// Runs `call` (calls into libpng only) with libpng's errors aimed here;
// false when libpng reported one.
template <typename Call>
bool Guarded(Reader& reader, Call&& call) {
  if (setjmp(reader.jump) != 0) return false;
  call();
  return true;
}

// What a failure before any pixel arrived says.
[[noreturn]] void Refuse(const Reader& reader) {
  if (reader.failure) std::rethrow_exception(reader.failure);
  throw EInvalidGraphic(FormatText(reader.endOfFile ? kPictureCutShortText : kPictureDamagedText, {kKind}));
}

// The picture's colours: a "cICP" chunk's code points, which take
// precedence over a colour profile, or the profile; for a picture of high
// dynamic range, what its signal is.
struct TColours {
  std::vector<std::uint8_t> profile;
  std::optional<THdrSignal> hdr;
};

TColours ColoursOf(const Reader& reader, std::vector<std::uint8_t> profile) {
  TColours colours;
  png_unknown_chunkp chunks = nullptr;
  const int count = png_get_unknown_chunks(reader.png, reader.info, &chunks);
  for (int i = 0; i < count; ++i) {
    const png_unknown_chunk& chunk = chunks[i];
    if (std::memcmp(chunk.name, "cICP", 4) != 0 || chunk.size != 4) continue;
    // Primaries, transfer, matrix (0: RGB, as PNG's samples are), full
    // range; primaries or a transfer it does not know leave the profile.
    const auto primaries = ChromaticitiesOfCodePoint(chunk.data[0]);
    if (chunk.data[2] != 0 || chunk.data[3] != 1 || !primaries) break;
    colours.hdr = HdrSignalOfCodePoints(*primaries, chunk.data[1]);
    if (colours.hdr) return colours;
    std::vector<std::uint8_t> described = ProfileForCodePoints(*primaries, chunk.data[1]);
    if (described.empty()) break;
    colours.profile = std::move(described);
    return colours;
  }
  colours.hdr = HdrSignalOfProfile(profile);
  if (!colours.hdr) colours.profile = std::move(profile);
  return colours;
}

// The rows of a picture of high dynamic range, every one, 16 bits a sample
// as libpng gives them (most significant byte first). Returns whether any
// row arrived; `whole` becomes false when the file breaks off.
bool ReadHdrRows(Reader& reader, png_uint_32 width, png_uint_32 height, int interlace, THdrPictureRows& rows,
                 bool& whole) {
  const auto channels = static_cast<std::size_t>(rows.Channels());
  std::vector<std::uint8_t> row(png_get_rowbytes(reader.png, reader.info));
  std::vector<std::uint16_t> samples(static_cast<std::size_t>(width) * channels);
  const auto take = [&](png_uint_32 y, png_uint_32 first, png_uint_32 step, png_uint_32 count) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * channels; ++i) {
      samples[i] = static_cast<std::uint16_t>(row[i * 2] << 8 | row[i * 2 + 1]);
    }
    rows.Put(static_cast<int>(y), static_cast<int>(first), static_cast<int>(step), static_cast<int>(count),
             samples.data());
  };
  bool anyRow = false;
  whole = true;
  const int passes = interlace == PNG_INTERLACE_NONE ? 1 : 7;
  for (int pass = 0; pass < passes && whole; ++pass) {
    const png_uint_32 passColumns = passes == 1 ? width : PNG_PASS_COLS(width, pass);
    const png_uint_32 passRows = passes == 1 ? height : PNG_PASS_ROWS(height, pass);
    if (passColumns == 0 || passRows == 0) continue;
    for (png_uint_32 passRow = 0; passRow < passRows; ++passRow) {
      if (!Guarded(reader, [&] { png_read_row(reader.png, row.data(), nullptr); })) {
        whole = false;
        break;
      }
      anyRow = true;
      if (passes == 1) {
        take(passRow, 0, 1, width);
      } else {
        take(PNG_ROW_FROM_PASS_ROW(passRow, pass), PNG_PASS_START_COL(pass), PNG_PASS_COL_OFFSET(pass), passColumns);
      }
    }
  }
  return anyRow;
}

// Every row, even of a flat picture, takes some compressed bytes: a file
// far too short for its header's size is refused before anything is
// inflated.
void CheckDataLength(const TOpenedFile& file, png_uint_32 width, png_uint_32 height, int storedChannels, int depth) {
  const long long rowBytes = 1 + (static_cast<long long>(width) * storedChannels * depth + 7) / 8;
  if (static_cast<long long>(file.Size()) * kMaxDeflateRatio < rowBytes * height) {
    throw EInvalidGraphic(FormatText(kPictureDataTooShortText,
                                     {std::to_string(width), std::to_string(height), std::to_string(file.Size())}));
  }
}

}  // namespace

void ReadPng(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  Reader reader;
  reader.file = &file;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnError, OnWarning);
  if (reader.png == nullptr) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) throw EInvalidGraphic(std::string(kOutOfMemoryText));

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colourType = 0;
  int interlace = 0;
  int storedChannels = 0;
  png_bytep profileData = nullptr;
  png_uint_32 profileLength = 0;
  png_bytep exifData = nullptr;
  png_uint_32 exifLength = 0;
  const bool headRead = Guarded(reader, [&] {
    png_set_read_fn(reader.png, &reader, ReadBytes);
    // The code points of a picture's colours: a chunk this libpng may not
    // know, kept for a look after the header.
    static const png_byte kCodePoints[] = {'c', 'I', 'C', 'P', '\0'};
    png_set_keep_unknown_chunks(reader.png, PNG_HANDLE_CHUNK_ALWAYS, kCodePoints, 1);
    // The sizes are judged below, where a picture too large is named so.
    png_set_user_limits(reader.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Chunks nothing here uses are passed over unread: text (zTXt and iTXt
    // inflate up to 8 MB each, a thousand of them), suggested palettes and
    // the like. Chunks libpng does not know are passed over already.
    static const png_byte kUnused[] = {'t', 'E', 'X', 't', 0,   'z', 'T', 'X', 't', 0,   'i', 'T', 'X',
                                       't', 0,   's', 'P', 'L', 'T', 0,   'h', 'I', 'S', 'T', 0,   'p',
                                       'C', 'A', 'L', 0,   's', 'C', 'A', 'L', 0,   't', 'I', 'M', 'E',
                                       0,   'o', 'F', 'F', 's', 0,   'p', 'H', 'Y', 's', 0};
    png_set_keep_unknown_chunks(reader.png, PNG_HANDLE_CHUNK_NEVER, kUnused, sizeof kUnused / 5);
    png_read_info(reader.png, reader.info);
    png_get_IHDR(reader.png, reader.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    storedChannels = png_get_channels(reader.png, reader.info);
    png_charp name = nullptr;
    int compression = 0;
    if (png_get_valid(reader.png, reader.info, PNG_INFO_iCCP) != 0) {
      png_get_iCCP(reader.png, reader.info, &name, &compression, &profileData, &profileLength);
    }
    if (png_get_valid(reader.png, reader.info, PNG_INFO_eXIf) != 0) {
      png_get_eXIf_1(reader.png, reader.info, &exifLength, &exifData);
    }
  });
  if (!headRead) Refuse(reader);
  const TColours colours = ColoursOf(
      reader, std::vector<std::uint8_t>(profileData, profileData + (profileData != nullptr ? profileLength : 0)));
  const std::optional<THdrSignal>& hdr = colours.hdr;
  const bool updated = Guarded(reader, [&] {
    // Every kind of pixel becomes gray or RGB, with alpha where the picture
    // has transparency: 8 bits a sample, or 16 for high dynamic range.
    png_set_expand(reader.png);
    if (hdr) {
      png_set_expand_16(reader.png);
    } else {
      png_set_scale_16(reader.png);
    }
    png_set_read_user_transform_fn(reader.png, CountRow);
    png_read_update_info(reader.png, reader.info);
  });
  if (!updated) Refuse(reader);

  const int channels = png_get_channels(reader.png, reader.info);
  const TSampleLayout layout = channels == 1   ? TSampleLayout::Gray
                               : channels == 2 ? TSampleLayout::GrayAlpha
                               : channels == 3 ? TSampleLayout::RGB
                                               : TSampleLayout::RGBA;
  TDecodedPicture decoded;
  if (hdr) {
    THdrPictureRows rows(decoded, static_cast<int>(std::min<png_uint_32>(width, INT32_MAX)),
                         static_cast<int>(std::min<png_uint_32>(height, INT32_MAX)), drawSizes,
                         ExifOrientation(exifData, exifData != nullptr ? exifLength : 0), channels, *hdr);
    CheckDataLength(file, width, height, storedChannels, depth);
    bool whole = true;
    const bool anyRow = ReadHdrRows(reader, width, height, interlace, rows, whole);
    if (reader.failure) std::rethrow_exception(reader.failure);
    if (!whole && !anyRow) Refuse(reader);
    rows.Finish();
    target = std::move(decoded);
    return;
  }
  TPictureRows rows(decoded, static_cast<int>(std::min<png_uint_32>(width, INT32_MAX)),
                    static_cast<int>(std::min<png_uint_32>(height, INT32_MAX)), drawSizes,
                    ExifOrientation(exifData, exifData != nullptr ? exifLength : 0), layout, colours.profile);

  CheckDataLength(file, width, height, storedChannels, depth);

  if (interlace == PNG_INTERLACE_NONE) {
    reader.rowsInStream = height;
  } else {
    for (int pass = 0; pass < 7; ++pass) {
      if (PNG_PASS_COLS(width, pass) != 0) reader.rowsInStream += PNG_PASS_ROWS(height, pass);
    }
  }

  std::vector<std::uint8_t> row(png_get_rowbytes(reader.png, reader.info));
  const auto bytesPerPixel = static_cast<std::size_t>(channels);
  const std::vector<int>& picked = rows.PickedColumns();
  bool anyRow = false;
  bool whole = true;
  if (interlace == PNG_INTERLACE_NONE) {
    for (png_uint_32 y = 0; y < height; ++y) {
      // Past the last kept row nothing more is needed.
      if (rows.NextWantedRow(static_cast<int>(y)) >= static_cast<int>(height)) break;
      const long long inflated = reader.rowsInflated;
      // The row is the caller's once libpng has counted it, even where the
      // call fails after that.
      if (!Guarded(reader, [&] { png_read_row(reader.png, row.data(), nullptr); }) && reader.rowsInflated == inflated) {
        whole = false;
        break;
      }
      anyRow = true;
      rows.PutRow(static_cast<int>(y), row.data());
    }
  } else {
    // Each pass holds every eighth, fourth or second pixel of some rows;
    // its kept pixels go straight to where they belong.
    for (int pass = 0; pass < 7 && whole; ++pass) {
      const png_uint_32 passColumns = PNG_PASS_COLS(width, pass);
      const png_uint_32 passRows = PNG_PASS_ROWS(height, pass);
      if (passColumns == 0 || passRows == 0) continue;
      const unsigned firstColumn = PNG_PASS_START_COL(pass);
      const unsigned columnStep = PNG_PASS_COL_OFFSET(pass);
      for (png_uint_32 passRow = 0; passRow < passRows; ++passRow) {
        const long long inflated = reader.rowsInflated;
        if (!Guarded(reader, [&] { png_read_row(reader.png, row.data(), nullptr); }) &&
            reader.rowsInflated == inflated) {
          whole = false;
          break;
        }
        anyRow = true;
        std::uint8_t* gathered = rows.GatheredRow(static_cast<int>(PNG_ROW_FROM_PASS_ROW(passRow, pass)));
        if (gathered == nullptr) continue;
        for (std::size_t i = 0; i < picked.size(); ++i) {
          const auto column = static_cast<unsigned>(picked[i]);
          if (column < firstColumn || (column - firstColumn) % columnStep != 0) continue;
          std::memcpy(gathered + i * bytesPerPixel, row.data() + (column - firstColumn) / columnStep * bytesPerPixel,
                      bytesPerPixel);
        }
      }
    }
    rows.FlushGathered();
  }
  if (reader.failure) std::rethrow_exception(reader.failure);
  if (!whole && !anyRow) Refuse(reader);
  target = std::move(decoded);
}
