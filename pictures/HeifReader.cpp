#include "HeifReader.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <libheif/heif.h>

#include "CodePointProfile.h"
#include "Exceptions.h"
#include "FileIO.h"
#include "HeifSizeProbe.h"
#include "HdrPictureRows.h"
#include "PictureRows.h"

namespace {

// The longest side of a picture of kMaxWholePicturePixels that is not a
// strip: a 48-megapixel phone photo is 8064 pixels wide.
constexpr int kMaxHeifSide = 16384;

// libheif reads through these from the one open file.
struct Source {
  const TOpenedFile* file = nullptr;
  std::int64_t position = 0;
  bool endOfFile = false;
  std::exception_ptr failure;
};

std::int64_t PositionOf(void* userData) { return static_cast<Source*>(userData)->position; }

int ReadBytes(void* into, std::size_t count, void* userData) {
  auto* source = static_cast<Source*>(userData);
  if (source->position < 0) return 1;
  std::size_t got = 0;
  try {
    got = source->file->ReadInto(static_cast<std::uint64_t>(source->position), static_cast<std::uint8_t*>(into), count);
  } catch (...) {
    source->failure = std::current_exception();
    return 1;
  }
  source->position += static_cast<std::int64_t>(got);
  if (got < count) {
    source->endOfFile = true;
    return 1;
  }
  return 0;
}

int SeekTo(std::int64_t position, void* userData) {
  static_cast<Source*>(userData)->position = position;
  return 0;
}

// libheif asks this before it reads, also of sizes that boxes merely
// claim; only a read that comes short means the file was cut.
heif_reader_grow_status WaitForSize(std::int64_t size, void* userData) {
  auto* source = static_cast<Source*>(userData);
  if (size >= 0 && static_cast<std::uint64_t>(size) <= source->file->Size())
    return heif_reader_grow_status_size_reached;
  return heif_reader_grow_status_size_beyond_eof;
}

const heif_reader kReader = {1, PositionOf, ReadBytes, SeekTo, WaitForSize};

struct ContextFreer {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleReleaser {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageReleaser {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFreer {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxFreer {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// What libheif's error means to the user.
[[noreturn]] void Refuse(const heif_error& error, const Source& source, TPictureKind kind) {
  if (source.failure) std::rethrow_exception(source.failure);
  const std::string_view name = PictureKindName(kind);
  if (source.endOfFile || error.subcode == heif_suberror_End_of_data) {
    throw EInvalidGraphic(FormatText(kPictureCutShortText, {name}));
  }
  // libheif reads the boxes that describe the pictures until one fails,
  // then finds none: a damaged box, or one past libheif's own limits (more
  // than 20000 items, as a grid of too many tiles has).
  if (error.subcode == heif_suberror_No_meta_box)
    throw EInvalidGraphic(FormatText(kStructureDamagedOrTooComplexText, {name}));
  switch (error.code) {
    case heif_error_Unsupported_feature:
    case heif_error_Unsupported_filetype:
      throw EInvalidGraphic(FormatText(kPictureUnsupportedText, {name}));
    case heif_error_Memory_allocation_error:
      if (error.subcode == heif_suberror_Security_limit_exceeded) {
        throw EInvalidGraphic(std::string(kPictureTooLargeUnmeasuredText));
      }
      throw EInvalidGraphic(std::string(kOutOfMemoryText));
    default:
      throw EInvalidGraphic(FormatText(kPictureDamagedText, {name}));
  }
}

// The picture's colours: a colour profile (its ICC profile, or one made
// from its colour description; empty for neither), or, for a picture of
// high dynamic range, what its signal is.
struct TColours {
  std::vector<std::uint8_t> profile;
  std::optional<THdrSignal> hdr;
};

TColours ColoursOf(const heif_image_handle* handle) {
  TColours colours;
  std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
  if (!profile.empty() && heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok) {
    colours.hdr = HdrSignalOfProfile(profile);
    if (!colours.hdr) colours.profile = std::move(profile);
    return colours;
  }
  heif_color_profile_nclx* described = nullptr;
  const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &described);
  // libheif may hand a description over with an error (one it could not
  // make sense of): it is freed all the same.
  const std::unique_ptr<heif_color_profile_nclx, NclxFreer> nclx(described);
  if (error.code != heif_error_Ok || !nclx) return colours;
  TChromaticities primaries = kSrgbChromaticities;
  if (nclx->color_primaries != heif_color_primaries_unspecified) {
    primaries = {nclx->color_primary_red_x,   nclx->color_primary_red_y,  nclx->color_primary_green_x,
                 nclx->color_primary_green_y, nclx->color_primary_blue_x, nclx->color_primary_blue_y,
                 nclx->color_primary_white_x, nclx->color_primary_white_y};
  }
  const int transfer = static_cast<int>(nclx->transfer_characteristics);
  colours.hdr = HdrSignalOfCodePoints(primaries, transfer);
  if (!colours.hdr) colours.profile = ProfileForCodePoints(primaries, transfer);
  return colours;
}

// A picture of high dynamic range, decoded at its own depth and tone-mapped.
void ReadHdr(const heif_image_handle* handle, const THdrSignal& signal, bool alpha, const Source& source,
             TPictureKind kind, TDecodedPicture& decoded, const TDrawSizes& drawSizes) {
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
  const std::unique_ptr<heif_decoding_options, OptionsFreer> options(heif_decoding_options_alloc());
  if (!options) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  options->convert_hdr_to_8bit = 0;
  const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* decodedImage = nullptr;
  const heif_error error = heif_decode_image(handle, &decodedImage, heif_colorspace_RGB, chroma, options.get());
  if (error.code != heif_error_Ok || decodedImage == nullptr) Refuse(error, source, kind);
  const std::unique_ptr<heif_image, ImageReleaser> image(decodedImage);
  int stride = 0;
  const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  const int bits = deep ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
  if (pixels == nullptr || width <= 0 || height <= 0 || bits < 8 || bits > 16) {
    throw EInvalidGraphic(FormatText(kPictureDamagedText, {PictureKindName(kind)}));
  }
  const int channels = alpha ? 4 : 3;
  THdrPictureRows rows(decoded, width, height, drawSizes, TOrientation::Upright, channels, signal);
  const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(image.get()) != 0;
  const std::uint32_t largest = (1U << bits) - 1;
  std::vector<std::uint16_t> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Little-endian samples of `bits` bits, or bytes, to 16 bits.
      const std::uint32_t value = deep ? (from[i * 2] | from[i * 2 + 1] << 8U) : from[i];
      row[i] = static_cast<std::uint16_t>((std::min(value, largest) * 65535U + largest / 2) / largest);
    }
    if (premultiplied) {
      // The colours as they are before their alpha is multiplied in.
      for (std::size_t i = 0; i < row.size(); i += 4) {
        const std::uint32_t a = row[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
          row[i + c] = static_cast<std::uint16_t>(a == 0 ? 0 : std::min(65535U, (row[i + c] * 65535U + a / 2) / a));
        }
      }
    }
    rows.Put(y, 0, 1, width, row.data());
  }
  rows.Finish();
}

}  // namespace

bool HeifDecodes(TPictureKind kind) {
  return heif_have_decoder_for_format(kind == TPictureKind::Avif ? heif_compression_AV1 : heif_compression_HEVC) != 0;
}

void ReadHeif(const TOpenedFile& file, TPictureKind kind, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  Source source;
  source.file = &file;
  const std::unique_ptr<heif_context, ContextFreer> context(heif_context_alloc());
  if (!context) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  // No side longer than this: libheif checks it for every image it reads,
  // also for a grid whose own size says more than its tiles hold, which it
  // would otherwise set aside memory for before decoding anything.
  heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
  // Tiles one after the other, on this thread: decoded side by side, tiles
  // that overlap would be laid in a different order from one run to the
  // next.
  heif_context_set_max_decoding_threads(context.get(), 0);
  heif_error error = heif_context_read_from_reader(context.get(), &kReader, &source, nullptr);
  if (error.code != heif_error_Ok) Refuse(error, source, kind);

  heif_image_handle* primary = nullptr;
  error = heif_context_get_primary_image_handle(context.get(), &primary);
  if (error.code != heif_error_Ok || primary == nullptr) {
    if (source.failure || source.endOfFile) Refuse(error, source, kind);
    throw EInvalidGraphic(FormatText(kNoPictureInFileText, {PictureKindName(kind)}));
  }
  const std::unique_ptr<heif_image_handle, HandleReleaser> handle(primary);
  // The size as shown, which a grid or overlay may claim far beyond its
  // tiles: judged before anything is decoded.
  CheckWholePictureSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
  CheckWholePictureSize(heif_image_handle_get_ispe_width(handle.get()),
                        heif_image_handle_get_ispe_height(handle.get()));
  // What each image it is made of is coded as, before any is decoded.
  error = CheckHeifCodedSizes(context.get(), handle.get(), kind);
  if (error.code != heif_error_Ok) Refuse(error, source, kind);
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  TColours colours = ColoursOf(handle.get());
  if (colours.hdr) {
    TDecodedPicture decoded;
    ReadHdr(handle.get(), *colours.hdr, alpha, source, kind, decoded, drawSizes);
    target = std::move(decoded);
    return;
  }

  const std::unique_ptr<heif_decoding_options, OptionsFreer> options(heif_decoding_options_alloc());
  if (!options) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  options->convert_hdr_to_8bit = 1;
  heif_image* decodedImage = nullptr;
  error = heif_decode_image(handle.get(), &decodedImage, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
  if (error.code != heif_error_Ok || decodedImage == nullptr) Refuse(error, source, kind);
  const std::unique_ptr<heif_image, ImageReleaser> image(decodedImage);
  int stride = 0;
  const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (pixels == nullptr || width <= 0 || height <= 0) {
    throw EInvalidGraphic(FormatText(kPictureDamagedText, {PictureKindName(kind)}));
  }

  const TSampleLayout layout = !alpha                                                ? TSampleLayout::RGB
                               : heif_image_is_premultiplied_alpha(image.get()) != 0 ? TSampleLayout::PremultipliedRGBA
                                                                                     : TSampleLayout::RGBA;
  TDecodedPicture decoded;
  TPictureRows rows(decoded, width, height, drawSizes, TOrientation::Upright, layout, colours.profile);
  for (int y = rows.NextWantedRow(0); y < height; y = rows.NextWantedRow(y + 1)) {
    rows.PutRow(y, pixels + static_cast<std::ptrdiff_t>(y) * stride);
  }
  target = std::move(decoded);
}
