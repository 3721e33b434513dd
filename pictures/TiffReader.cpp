#include "TiffReader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <tiffio.h>

#include "Exceptions.h"
#include "FileIO.h"
#include "PictureRows.h"

namespace {

constexpr std::string_view kKind = "TIFF";

// libtiff reads through these from the one open file; it reports errors
// through return values, and its messages are not shown.
struct Source {
  const TOpenedFile* file = nullptr;
  std::uint64_t offset = 0;
  bool endOfFile = false;  // libtiff wanted bytes past the end
  std::exception_ptr failure;
  // What libtiff may still read while it reads the directory, and whether
  // it wanted more.
  std::uint64_t directoryBudget = kMaxTiffDirectoryBytes;
  bool readingDirectory = true;
  bool pastBudget = false;
};

tmsize_t ReadBytes(thandle_t handle, void* into, tmsize_t count) {
  auto* source = static_cast<Source*>(handle);
  if (count <= 0) return 0;
  // libtiff reads every tag's data with its directory, before any pixel:
  // past the budget a tag's data is not read, and libtiff then goes on
  // without a tag it does not need (a profile, metadata, tags it does not
  // know), or gives up on the picture when it needs the tag.
  if (source->readingDirectory) {
    if (static_cast<std::uint64_t>(count) > source->directoryBudget) {
      source->pastBudget = true;
      return -1;
    }
    source->directoryBudget -= static_cast<std::uint64_t>(count);
  }
  std::size_t got = 0;
  try {
    got = source->file->ReadInto(source->offset, static_cast<std::uint8_t*>(into), static_cast<std::size_t>(count));
  } catch (...) {
    source->failure = std::current_exception();
    return -1;
  }
  source->offset += got;
  if (got < static_cast<std::size_t>(count)) source->endOfFile = true;
  return static_cast<tmsize_t>(got);
}

tmsize_t WriteNothing(thandle_t /*handle*/, void* /*from*/, tmsize_t /*count*/) { return -1; }

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<Source*>(handle);
  switch (whence) {
    case SEEK_SET:
      source->offset = offset;
      break;
    case SEEK_CUR:
      source->offset += offset;
      break;
    case SEEK_END:
      source->offset = source->file->Size() + offset;
      break;
    default:
      return static_cast<toff_t>(-1);
  }
  return source->offset;
}

int CloseNothing(thandle_t /*handle*/) { return 0; }
toff_t SizeOf(thandle_t handle) { return static_cast<Source*>(handle)->file->Size(); }
int MapNothing(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/) { return 0; }
void UnmapNothing(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}
int Quietly(TIFF* /*tiff*/, void* /*user*/, const char* /*module*/, const char* /*format*/, va_list /*arguments*/) {
  return 1;  // handled: libtiff's own handler prints nothing either
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// TIFFRGBAImageEnd when it goes.
struct RgbaImage {
  TIFFRGBAImage image{};
  bool begun = false;
  ~RgbaImage() {
    if (begun) TIFFRGBAImageEnd(&image);
  }
};

[[noreturn]] void Refuse(const Source& source, std::string_view text) {
  if (source.failure) std::rethrow_exception(source.failure);
  throw EInvalidGraphic(FormatText(source.endOfFile ? kPictureCutShortText : text, {kKind}));
}

// The pixels of a packed raster (libtiff's ABGR words) at `columns`, as
// bytes: red, green, blue, alpha (the colours already times alpha).
void PickFromRaster(const std::uint32_t* raster, const std::vector<int>& columns, std::uint8_t* out) {
  for (const int column : columns) {
    const std::uint32_t pixel = raster[column];
    *out++ = static_cast<std::uint8_t>(TIFFGetR(pixel));
    *out++ = static_cast<std::uint8_t>(TIFFGetG(pixel));
    *out++ = static_cast<std::uint8_t>(TIFFGetB(pixel));
    *out++ = static_cast<std::uint8_t>(TIFFGetA(pixel));
  }
}

}  // namespace

void ReadTiff(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  Source source;
  source.file = &file;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  // No single buffer beyond the largest band: a tag or strip claiming
  // gigabytes is refused rather than allocated.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxTiffBandBytes));
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quietly, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quietly, nullptr);
  // "c": a huge strip stays one strip, which is read a row at a time; cut
  // into many, its table of pieces would take the memory first.
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(
      "photo", "rmc", &source, ReadBytes, WriteNothing, Seek, CloseNothing, SizeOf, MapNothing, UnmapNothing, options));
  TIFFOpenOptionsFree(options);
  source.readingDirectory = false;
  if (!tiff) Refuse(source, source.pastBudget ? kTagDataTooLongText : kPictureDamagedText);

  char message[1024] = {};
  RgbaImage rgba;
  if (TIFFRGBAImageOK(tiff.get(), message) == 0) Refuse(source, kPictureUnsupportedText);
  if (TIFFRGBAImageBegin(&rgba.image, tiff.get(), 0, message) == 0) Refuse(source, kPictureUnsupportedText);
  rgba.begun = true;
  TIFFRGBAImage& image = rgba.image;
  const auto width = static_cast<long long>(image.width);
  const auto height = static_cast<long long>(image.height);
  if (width <= 0 || height <= 0) throw EInvalidGraphic(FormatText(kNoPictureInFileText, {kKind}));
  // Numbered as EXIF numbers them, which took them from TIFF.
  const int orientation = image.orientation >= 1 && image.orientation <= 8 ? image.orientation : 1;

  std::uint32_t profileLength = 0;
  void* profileData = nullptr;
  std::vector<std::uint8_t> profile;
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileLength, &profileData) != 0 && profileData != nullptr) {
    const auto* bytes = static_cast<const std::uint8_t*>(profileData);
    profile.assign(bytes, bytes + profileLength);
  }

  std::uint16_t planes = PLANARCONFIG_CONTIG;
  std::uint16_t subsamplingAcross = 1;
  std::uint16_t subsamplingDown = 1;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t inkSet = INKSET_CMYK;
  std::uint16_t extraSamples = 0;
  std::uint16_t* extraKinds = nullptr;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planes);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_YCBCRSUBSAMPLING, &subsamplingAcross, &subsamplingDown);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_INKSET, &inkSet);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraSamples, &extraKinds);
  const bool subsampled = image.photometric == PHOTOMETRIC_YCBCR && (subsamplingAcross != 1 || subsamplingDown != 1);
  // Rows one at a time where libtiff can give them so: stored in strips,
  // samples side by side. Tiles, separate planes and subsampled YCbCr come
  // a strip or a row of tiles at a time.
  const bool byRows =
      TIFFIsTiled(tiff.get()) == 0 && image.isContig != 0 && planes == PLANARCONFIG_CONTIG && !subsampled;
  // CMYK with a profile goes to the profile as stored: libtiff's own
  // conversion knows no profiles.
  const bool rawInk = byRows && !profile.empty() && image.photometric == PHOTOMETRIC_SEPARATED &&
                      inkSet == INKSET_CMYK && image.bitspersample == 8 && image.samplesperpixel == 4 &&
                      extraSamples == 0;

  TDecodedPicture decoded;
  TPictureRows rows(decoded, static_cast<int>(width), static_cast<int>(height), drawSizes,
                    static_cast<TOrientation>(orientation),
                    rawInk ? TSampleLayout::CMYK : TSampleLayout::PremultipliedRGBA, profile);
  const std::vector<int>& picked = rows.PickedColumns();
  std::vector<std::uint8_t> samples(picked.size() * 4);
  bool anyRow = false;

  if (byRows) {
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const long long stripRows = std::clamp<long long>(rowsPerStrip, 1, height);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max<tmsize_t>(TIFFScanlineSize(tiff.get()), 1)));
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width));
    // Within a strip rows come only in order, from its first.
    long long next = 0;
    for (long long y = rows.NextWantedRow(0); y < height; y = rows.NextWantedRow(static_cast<int>(y) + 1)) {
      const long long stripStart = y / stripRows * stripRows;
      if (next < stripStart || next > y) next = stripStart;
      bool read = true;
      for (; next <= y; ++next) {
        if (TIFFReadScanline(tiff.get(), line.data(), static_cast<std::uint32_t>(next), 0) < 0) {
          read = false;
          break;
        }
      }
      if (!read) {
        if (source.failure) std::rethrow_exception(source.failure);
        // The rest of this strip stays black.
        next = stripStart + stripRows;
        y = std::min(height, next) - 1;
        continue;
      }
      anyRow = true;
      if (rawInk) {
        rows.PutRow(static_cast<int>(y), line.data());
        continue;
      }
      image.put.contig(&image, raster.data(), 0, 0, static_cast<std::uint32_t>(width), 1, 0, 0, line.data());
      PickFromRaster(raster.data(), picked, samples.data());
      rows.PutPicked(static_cast<int>(y), samples.data());
    }
  } else {
    std::uint32_t bandRows = 0;
    if (TIFFIsTiled(tiff.get()) != 0) {
      TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &bandRows);
    } else {
      TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &bandRows);
    }
    const long long band = std::clamp<long long>(bandRows, 1, height);
    if (width * band * 4 > kMaxTiffBandBytes) {
      throw EInvalidGraphic(FormatText(kPictureTooLargeText, {std::to_string(width), std::to_string(height)}));
    }
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width * band));
    // Rows as stored: libtiff is not to turn them; the builder does.
    image.req_orientation = ORIENTATION_TOPLEFT;
    image.orientation = ORIENTATION_TOPLEFT;
    for (long long start = 0; start < height; start += band) {
      const long long bandHeight = std::min(band, height - start);
      if (rows.NextWantedRow(static_cast<int>(start)) >= start + bandHeight) continue;
      image.row_offset = static_cast<int>(start);
      image.col_offset = 0;
      if (TIFFRGBAImageGet(&image, raster.data(), static_cast<std::uint32_t>(width),
                           static_cast<std::uint32_t>(bandHeight)) == 0) {
        if (source.failure) std::rethrow_exception(source.failure);
        continue;  // stays black
      }
      anyRow = true;
      for (long long y = start; y < start + bandHeight; ++y) {
        if (!rows.WantsRow(static_cast<int>(y))) continue;
        PickFromRaster(raster.data() + (y - start) * width, picked, samples.data());
        rows.PutPicked(static_cast<int>(y), samples.data());
      }
    }
  }
  if (!anyRow) Refuse(source, kPictureDamagedText);
  target = std::move(decoded);
}
