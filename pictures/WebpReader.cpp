#include "WebpReader.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "Exceptions.h"
#include "ExifOrientation.h"
#include "FileIO.h"
#include "PictureRows.h"

namespace {

constexpr std::string_view kKind = "WebP";
// Enough for the headers that give the canvas's size.
constexpr std::size_t kHeadBytes = 4096;
// More than a picture of kMaxWholePicturePixels takes uncompressed, with
// room for its metadata and more frames of an animation.
constexpr std::uint64_t kMaxWebpBytes = 4 * kMaxWholePicturePixels + (64 << 20);

[[noreturn]] void Refuse(std::string_view text) { throw EInvalidGraphic(FormatText(text, {kKind})); }

// What a status other than success says.
[[noreturn]] void Refuse(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:
      Refuse(kPictureCutShortText);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      Refuse(kPictureUnsupportedText);
    case VP8_STATUS_OUT_OF_MEMORY:
      throw EInvalidGraphic(std::string(kOutOfMemoryText));
    default:
      Refuse(kPictureDamagedText);
  }
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimationDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
struct IncrementalDeleter {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// A chunk of the container ("ICCP", "EXIF"), empty when there is none.
std::vector<std::uint8_t> ChunkOf(const WebPDemuxer* demux, const char* name) {
  std::vector<std::uint8_t> bytes;
  WebPChunkIterator chunk{};
  if (demux != nullptr && WebPDemuxGetChunk(demux, name, 1, &chunk) != 0) {
    bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
  }
  WebPDemuxReleaseChunkIterator(&chunk);
  return bytes;
}

}  // namespace

void ReadWebp(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  const std::vector<std::uint8_t> head = file.ReadAt(0, kHeadBytes);
  WebPBitstreamFeatures features{};
  const VP8StatusCode headStatus = WebPGetFeatures(head.data(), head.size(), &features);
  if (headStatus != VP8_STATUS_OK) Refuse(headStatus);
  CheckWholePictureSize(features.width, features.height);

  // The container says how long it is; what follows it is no part of the
  // picture. A bare bitstream has no container.
  std::uint64_t riffLength = file.Size();
  if (head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0) {
    riffLength = 8 + (std::uint64_t{head[4]} | std::uint64_t{head[5]} << 8 | std::uint64_t{head[6]} << 16 |
                      std::uint64_t{head[7]} << 24);
  }
  // Even without any compression a picture of the largest size takes less.
  if (riffLength > kMaxWebpBytes) {
    throw EInvalidGraphic(
        FormatText(kPictureTooLargeText, {std::to_string(features.width), std::to_string(features.height)}));
  }
  const std::vector<std::uint8_t> data = file.ReadAt(0, riffLength);
  const WebPData whole = {data.data(), data.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&whole, &state));
  const std::vector<std::uint8_t> exif = ChunkOf(demux.get(), "EXIF");
  const std::vector<std::uint8_t> profile = ChunkOf(demux.get(), "ICCP");
  const TOrientation orientation = ExifOrientation(exif.data(), exif.size());

  TDecodedPicture decoded;
  if (features.has_animation != 0) {
    // The first frame as it shows on the canvas, which starts transparent.
    WebPAnimDecoderOptions options{};
    if (WebPAnimDecoderOptionsInit(&options) == 0) throw EInvalidGraphic(std::string(kOutOfMemoryText));
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, AnimationDeleter> animation(WebPAnimDecoderNew(&whole, &options));
    if (!animation) Refuse(data.size() < riffLength ? kPictureCutShortText : kPictureDamagedText);
    WebPAnimInfo info{};
    WebPAnimDecoderGetInfo(animation.get(), &info);
    CheckWholePictureSize(info.canvas_width, info.canvas_height);
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetNext(animation.get(), &canvas, &timestamp) == 0) Refuse(kPictureDamagedText);
    TPictureRows rows(decoded, static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), drawSizes,
                      orientation, TSampleLayout::RGBA, profile);
    const std::size_t stride = std::size_t{info.canvas_width} * 4;
    for (int y = rows.NextWantedRow(0); y < static_cast<int>(info.canvas_height); y = rows.NextWantedRow(y + 1)) {
      rows.PutRow(y, canvas + static_cast<std::size_t>(y) * stride);
    }
    target = std::move(decoded);
    return;
  }

  TPictureRows rows(decoded, features.width, features.height, drawSizes, orientation,
                    features.has_alpha != 0 ? TSampleLayout::RGBA : TSampleLayout::RGB, profile);
  WebPDecoderConfig config{};
  if (WebPInitDecoderConfig(&config) == 0) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  config.output.colorspace = features.has_alpha != 0 ? MODE_RGBA : MODE_RGB;
  config.options.use_threads = 0;
  // The decoded pixels are the caller's to free, after any decoder.
  struct OutputFreer {
    WebPDecBuffer* output;
    ~OutputFreer() { WebPFreeDecBuffer(output); }
  } const freer{&config.output};
  const std::uint8_t* pixels = nullptr;
  int decodedRows = 0;
  int stride = 0;
  std::unique_ptr<WebPIDecoder, IncrementalDeleter> decoder;
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  if (status == VP8_STATUS_OK) {
    pixels = config.output.u.RGBA.rgba;
    stride = config.output.u.RGBA.stride;
    decodedRows = config.output.height;
  } else if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
    // A file that breaks off: the incremental decoder tells how far it got.
    WebPFreeDecBuffer(&config.output);
    decoder.reset(WebPIDecode(nullptr, 0, &config));
    if (!decoder) throw EInvalidGraphic(std::string(kOutOfMemoryText));
    const VP8StatusCode partial = WebPIUpdate(decoder.get(), data.data(), data.size());
    int width = 0;
    int height = 0;
    pixels = WebPIDecGetRGB(decoder.get(), &decodedRows, &width, &height, &stride);
    if (partial != VP8_STATUS_SUSPENDED || pixels == nullptr || decodedRows <= 0) Refuse(status);
  } else {
    Refuse(status);
  }
  if (pixels == nullptr || config.output.width != features.width || config.output.height != features.height) {
    Refuse(kPictureDamagedText);
  }
  for (int y = rows.NextWantedRow(0); y < decodedRows; y = rows.NextWantedRow(y + 1)) {
    rows.PutRow(y, pixels + static_cast<std::ptrdiff_t>(y) * stride);
  }
  target = std::move(decoded);
}
