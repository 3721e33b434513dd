#include "HeifSizeProbe.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <dav1d/dav1d.h>
#include <libde265/de265.h>
#include <libheif/heif_plugin.h>

#include "Exceptions.h"
#include "PictureRows.h"

namespace {

// An image's size as its stream codes it.
struct TCoded {
  int width = 0;
  int height = 0;
  int bitDepth = 8;
};

long long RoundedUp(long long value, long long step) { return (value + step - 1) / step * step; }

// The measuring of one picture: each image libheif would decode for it, in
// turn, judged against the picture's stated size.
class TProbe {
 public:
  TProbe(long long width, long long height, bool alpha, TPictureKind kind)
      : fWidth(width), fHeight(height), fImagesPerPicture(alpha ? 2 : 1), fKind(kind) {}

  // False, with the reason kept, when the image is refused.
  bool Take(const TCoded& coded) {
    const long long widest = std::max<long long>(RoundedUp(fWidth, kHeifCodedSideSlack), kHeifSmallestSideLimit);
    const long long tallest = std::max<long long>(RoundedUp(fHeight, kHeifCodedSideSlack), kHeifSmallestSideLimit);
    if (coded.width > widest || coded.height > tallest) {
      fRefusal = FormatText(kContentsBeyondStatedSizeText,
                            {PictureKindName(fKind), std::to_string(fWidth), std::to_string(fHeight)});
      return false;
    }
    ++fImages;
    fPixels += static_cast<long long>(coded.width) * coded.height;
    fWidest = std::max(fWidest, coded.width);
    fTallest = std::max(fTallest, coded.height);
    // What a grid of tiles of the largest size so far covers at most, and
    // what any picture of this size may take.
    const long long tiled = (fWidth + fWidest) * (fHeight + fTallest);
    const auto allowed =
        static_cast<long long>(kHeifCoverage * static_cast<double>(fWidth * fHeight)) + kHeifCoverageAllowance;
    if (fImages > kMaxHeifImages || fPixels > fImagesPerPicture * std::min(tiled, allowed)) {
      fRefusal =
          FormatText(kTilesBeyondSizeText, {PictureKindName(fKind), std::to_string(fWidth), std::to_string(fHeight)});
      return false;
    }
    return true;
  }

  const std::string& Refusal() const { return fRefusal; }

 private:
  long long fWidth;
  long long fHeight;
  long long fImagesPerPicture;
  TPictureKind fKind;
  int fImages = 0;
  long long fPixels = 0;
  int fWidest = 0;
  int fTallest = 0;
  std::string fRefusal;
};

// The picture being measured on this thread; libheif decodes the tiles on
// the thread that asks for the picture when it is told to use no threads.
thread_local TProbe* tProbe = nullptr;

// Measures `data` (what libheif hands a decoder: the image's decoder
// configuration and its stream); false when the size cannot be told, which
// the image's real decoder could not do either.
using TMeasure = bool (*)(const std::vector<std::uint8_t>& data, TCoded& coded);

// HEVC, by libde265 itself: it reads the parameter sets and asks for the
// first picture's memory, which is refused. libheif's own decoder hands it
// the NAL units the same way, each after its length in four bytes. (Reading
// the parameter sets, libde265 already sets up tables of a quarter of a
// byte a pixel of the coded size; that much any image costs before its
// size is known.)
int RefuseBuffer(de265_decoder_context* /*context*/, de265_image_spec* spec, de265_image* image, void* userData) {
  auto* coded = static_cast<TCoded*>(userData);
  if (coded->width == 0) {
    coded->width = spec->width;
    coded->height = spec->height;
    coded->bitDepth = de265_get_bits_per_pixel(image, 0);
  }
  return 0;
}

void ReleaseNothing(de265_decoder_context* /*context*/, de265_image* /*image*/, void* /*userData*/) {}

bool MeasureHevc(const std::vector<std::uint8_t>& data, TCoded& coded) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { de265_init(); });
  struct DecoderFreer {
    void operator()(de265_decoder_context* context) const { de265_free_decoder(context); }
  };
  const std::unique_ptr<de265_decoder_context, DecoderFreer> decoder(de265_new_decoder());
  if (!decoder) return false;
  // Without the loop filter's second picture, the first picture libde265
  // asks for is the one whose memory comes from here.
  de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_DISABLE_SAO, 1);
  de265_image_allocation allocation = {RefuseBuffer, ReleaseNothing};
  de265_set_image_allocation_functions(decoder.get(), &allocation, &coded);
  for (std::size_t at = 0; data.size() - at >= 4;) {
    const std::size_t length =
        std::size_t{data[at]} << 24 | std::size_t{data[at + 1]} << 16 | std::size_t{data[at + 2]} << 8 | data[at + 3];
    at += 4;
    if (length > data.size() - at) break;
    de265_push_NAL(decoder.get(), data.data() + at, static_cast<int>(length), 0, nullptr);
    at += length;
  }
  de265_flush_data(decoder.get());
  for (int more = 1; more != 0 && coded.width == 0;) {
    more = 0;
    if (de265_decode(decoder.get(), &more) != DE265_OK) break;
  }
  return coded.width > 0 && coded.height > 0 && coded.bitDepth >= 8 && coded.bitDepth <= 16;
}

// AV1, by dav1d: the sequence header gives the largest frame the stream
// may hold.
bool MeasureAv1(const std::vector<std::uint8_t>& data, TCoded& coded) {
  Dav1dSequenceHeader header{};
  if (data.empty() || dav1d_parse_sequence_header(&header, data.data(), data.size()) != 0) return false;
  coded.width = header.max_width;
  coded.height = header.max_height;
  coded.bitDepth = header.hbd == 0 ? 8 : header.hbd == 1 ? 10 : 12;
  return coded.width > 0 && coded.height > 0;
}

// A decoder for libheif that only measures. It has the highest priority
// while a picture is measured on this thread, and none otherwise, so
// libheif takes it then and its own decoders at every other time.
constexpr int kProbePriority = 1000;

struct TProbeDecoder {
  std::vector<std::uint8_t> data;
};

heif_error Error(heif_error_code code, const char* message) { return {code, heif_suberror_Unspecified, message}; }

const char* ProbeName() { return "Orvessa's size probe"; }

template <heif_compression_format kFormat>
int ProbeSupports(heif_compression_format format) {
  return tProbe != nullptr && format == kFormat ? kProbePriority : 0;
}

heif_error NewProbeDecoder(void** decoder) {
  *decoder = new (std::nothrow) TProbeDecoder();
  if (*decoder == nullptr) return Error(heif_error_Memory_allocation_error, "no memory");
  return Error(heif_error_Ok, "");
}

void FreeProbeDecoder(void* decoder) { delete static_cast<TProbeDecoder*>(decoder); }

heif_error PushToProbe(void* decoder, const void* data, std::size_t size) {
  auto* probe = static_cast<TProbeDecoder*>(decoder);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  try {
    probe->data.insert(probe->data.end(), bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    return Error(heif_error_Memory_allocation_error, "no memory");
  }
  return Error(heif_error_Ok, "");
}

// Measures the image and judges it; what it hands back in place of the
// image is one pixel of the same depth, and libheif goes on to the next
// image as it would after decoding this one.
template <TMeasure kMeasure>
heif_error MeasureImage(void* decoder, heif_image** out) {
  *out = nullptr;
  TCoded coded;
  if (tProbe == nullptr || !kMeasure(static_cast<TProbeDecoder*>(decoder)->data, coded)) {
    return Error(heif_error_Decoder_plugin_error, "the image's size cannot be told");
  }
  if (!tProbe->Take(coded)) return Error(heif_error_Decoder_plugin_error, "refused");
  heif_image* image = nullptr;
  heif_error error = heif_image_create(1, 1, heif_colorspace_RGB, heif_chroma_444, &image);
  if (error.code != heif_error_Ok) return error;
  for (const heif_channel channel : {heif_channel_R, heif_channel_G, heif_channel_B}) {
    error = heif_image_add_plane(image, channel, 1, 1, coded.bitDepth);
    if (error.code != heif_error_Ok) {
      heif_image_release(image);
      return error;
    }
  }
  *out = image;
  return Error(heif_error_Ok, "");
}

void SetStrictness(void* /*decoder*/, int /*strict*/) {}

const heif_decoder_plugin kHevcProbe = {3,
                                        ProbeName,
                                        nullptr,
                                        nullptr,
                                        ProbeSupports<heif_compression_HEVC>,
                                        NewProbeDecoder,
                                        FreeProbeDecoder,
                                        PushToProbe,
                                        MeasureImage<MeasureHevc>,
                                        SetStrictness,
                                        "orvessa-hevc-size"};
const heif_decoder_plugin kAv1Probe = {3,
                                       ProbeName,
                                       nullptr,
                                       nullptr,
                                       ProbeSupports<heif_compression_AV1>,
                                       NewProbeDecoder,
                                       FreeProbeDecoder,
                                       PushToProbe,
                                       MeasureImage<MeasureAv1>,
                                       SetStrictness,
                                       "orvessa-av1-size"};

struct OptionsFreer {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct ImageReleaser {
  void operator()(heif_image* image) const { heif_image_release(image); }
};

}  // namespace

heif_error CheckHeifCodedSizes(heif_context* context, const heif_image_handle* primary, TPictureKind kind) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    heif_register_decoder_plugin(&kHevcProbe);
    heif_register_decoder_plugin(&kAv1Probe);
  });
  const int width = heif_image_handle_get_ispe_width(primary);
  const int height = heif_image_handle_get_ispe_height(primary);
  // Tiles of up to kHeifSmallestSideLimit reach past the picture's edges by
  // less than that; libheif also bounds the pixels a grid's tiles may cover
  // together by this limit squared.
  heif_context_set_maximum_image_size_limit(
      context, static_cast<int>(RoundedUp(std::max(width, height), kHeifSmallestSideLimit)) + 1);

  const std::unique_ptr<heif_decoding_options, OptionsFreer> options(heif_decoding_options_alloc());
  if (!options) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  // The picture as stored: turning a picture of one pixel would say
  // nothing.
  options->ignore_transformations = 1;
  TProbe probe(width, height, heif_image_handle_has_alpha_channel(primary) != 0, kind);
  heif_image* measured = nullptr;
  heif_error error{};
  {
    struct Measuring {
      explicit Measuring(TProbe* probe) { tProbe = probe; }
      ~Measuring() { tProbe = nullptr; }
      Measuring(const Measuring&) = delete;
      Measuring& operator=(const Measuring&) = delete;
    } const measuring(&probe);
    error = heif_decode_image(primary, &measured, heif_colorspace_undefined, heif_chroma_undefined, options.get());
  }
  const std::unique_ptr<heif_image, ImageReleaser> release(measured);
  if (!probe.Refusal().empty()) throw EInvalidGraphic(probe.Refusal());
  // Past the limit set above: a grid or overlay larger than the picture,
  // or an image that libheif measures itself (later versions do).
  if (error.code == heif_error_Memory_allocation_error && error.subcode == heif_suberror_Security_limit_exceeded) {
    throw EInvalidGraphic(FormatText(kContentsBeyondStatedSizeText,
                                     {PictureKindName(kind), std::to_string(width), std::to_string(height)}));
  }
  return error;
}
