#include "WebpReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "Exceptions.h"
#include "ExifOrientation.h"
#include "FileIO.h"
#include "HdrPictureRows.h"
#include "PictureRows.h"
#include "ReleasableMemory.h"

namespace {

constexpr std::string_view kKind = "WebP";
// Enough for the headers that give the canvas's size.
constexpr std::size_t kHeadBytes = 4096;
// libwebp is given the file in this many pieces (each at least
// kMinPieceBytes): each piece ends with a row or a few that the next one
// starts again, and the rows finished meanwhile are held at once.
constexpr std::size_t kPieces = 64;
constexpr std::size_t kMinPieceBytes = 16 * 1024;
// More than a picture of kMaxWholePicturePixels takes uncompressed, with
// room for an animation's first frame: no more of the picture's own chunks
// is read.
constexpr std::uint64_t kMaxWebpBytes = 4 * kMaxWholePicturePixels + (64 << 20);
// The longest colour profile taken, as from a JPEG's chunks; a longer one
// is passed over unread.
constexpr std::uint64_t kMaxProfileBytes = 8 * 1024 * 1024;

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
struct IncrementalDeleter {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// What is read of a WebP file: the chunks the picture is decoded from, in a
// container of their own, and its colour profile and EXIF block.
struct Parts {
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> profile;
  std::vector<std::uint8_t> exif;
};

// The container is a list of chunks, each a name and a length: only the
// chunks the picture is made of are read (the header, the still picture or
// an animation's first frame, its colour profile up to kMaxProfileBytes
// and its EXIF block up to kMaxExifBytes). Metadata and later frames,
// whatever they claim, cost no more than their heads. Nothing in a chunk is
// looked at here: libwebp reads them all.
Parts ReadParts(const TOpenedFile& file, const std::vector<std::uint8_t>& head) {
  Parts parts;
  if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0) {
    // A bare bitstream: the picture is all there is.
    parts.data = file.ReadAt(0, std::min<std::uint64_t>(file.Size(), kMaxWebpBytes));
    return parts;
  }
  parts.data.assign(head.begin(), head.begin() + 12);
  // The container says how long it is; a container that claims more than
  // the file holds ends with the file.
  const std::uint64_t end = std::min<std::uint64_t>(8 + std::uint64_t{LittleEndian32(head.data() + 4)}, file.Size());
  bool haveFrame = false;
  // What the kept chunks say they hold: where the file breaks off in one,
  // libwebp is to see a container cut short, not a damaged one.
  std::uint64_t claimed = 4;
  for (std::uint64_t at = 12; at + 8 <= end;) {
    const std::vector<std::uint8_t> chunk = file.ReadAt(at, 8);
    if (chunk.size() < 8) break;
    const std::uint64_t length = LittleEndian32(chunk.data() + 4);
    const std::uint64_t payload = at + 8;
    const auto named = [&](const char* name) { return std::memcmp(chunk.data(), name, 4) == 0; };
    if (named("ICCP") && parts.profile.empty() && length <= kMaxProfileBytes) {
      parts.profile = file.ReadAt(payload, length);
    } else if (named("EXIF") && parts.exif.empty() && length <= kMaxExifBytes) {
      parts.exif = file.ReadAt(payload, length);
    } else if (((named("VP8X") || named("ANIM")) && length <= kHeadBytes) || named("ALPH") || named("VP8 ") ||
               named("VP8L") || (named("ANMF") && !haveFrame)) {
      haveFrame = haveFrame || named("ANMF");
      // Padded to an even length; what the file does not hold is left out,
      // and libwebp finds the chunk cut short.
      const std::uint64_t room = kMaxWebpBytes - std::min<std::uint64_t>(kMaxWebpBytes, parts.data.size());
      const std::vector<std::uint8_t> bytes = file.ReadAt(at, std::min(8 + length + (length & 1), room));
      parts.data.insert(parts.data.end(), bytes.begin(), bytes.end());
      claimed += 8 + length + (length & 1);
      if (bytes.size() < 8 + length) break;
    }
    at = payload + length + (length & 1);
  }
  const auto riffLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(claimed, 0xFFFFFFFF));
  for (int i = 0; i < 4; ++i)
    parts.data[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riffLength >> (8 * i));
  return parts;
}


// Where the decoded rows go: to the kept rows and columns, converted by the
// picture's profile, or, for a picture of high dynamic range, every row to
// be tone-mapped once its brightest pixels are known.
class TRowSink {
 public:
  TRowSink(TDecodedPicture& decoded, int width, int height, const TDrawSizes& drawSizes, TOrientation orientation,
           int channels, const std::vector<std::uint8_t>& profile, const std::optional<THdrSignal>& hdr)
      : fWidth(width) {
    if (hdr) {
      fHdr.emplace(decoded, width, height, drawSizes, orientation, channels, *hdr);
    } else {
      fRows.emplace(decoded, width, height, drawSizes, orientation,
                    channels == 4 ? TSampleLayout::RGBA : TSampleLayout::RGB, profile);
    }
  }
  int NextWantedRow(int y) const { return fRows ? fRows->NextWantedRow(y) : y; }
  void Put(int y, const std::uint8_t* row) {
    if (fRows) {
      fRows->PutRow(y, row);
    } else {
      fHdr->Put(y, 0, 1, fWidth, row);
    }
  }
  void Finish() {
    if (fHdr) fHdr->Finish();
  }

 private:
  int fWidth;
  std::optional<TPictureRows> fRows;
  std::optional<THdrPictureRows> fHdr;
};

// A still picture given to libwebp a piece at a time. libwebp decodes rows
// top to bottom into a buffer the size of the whole picture; once it has
// finished a run of rows, the kept ones are taken and the memory of all of
// them is given back: it only ever holds the rows in between. The pixels
// are those of a decode of the whole file at once.
void DecodeStill(const std::vector<std::uint8_t>& data, const WebPBitstreamFeatures& features, TRowSink& rows) {
  const std::size_t pixelBytes = features.has_alpha != 0 ? 4 : 3;
  const std::size_t stride = static_cast<std::size_t>(features.width) * pixelBytes;
  TReleasableMemory memory(stride * static_cast<std::size_t>(features.height));
  if (memory.Data() == nullptr) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  WebPDecoderConfig config{};
  if (WebPInitDecoderConfig(&config) == 0) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  config.output.colorspace = features.has_alpha != 0 ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = memory.Data();
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = memory.Size();
  config.options.use_threads = 0;
  const std::unique_ptr<WebPIDecoder, IncrementalDeleter> decoder(WebPIDecode(nullptr, 0, &config));
  if (!decoder) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  int done = 0;  // rows taken
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  const std::size_t piece = std::max(kMinPieceBytes, data.size() / kPieces);
  for (std::size_t given = 0; status == VP8_STATUS_SUSPENDED && given < data.size();) {
    given = std::min(data.size(), given + piece);
    status = WebPIUpdate(decoder.get(), data.data(), given);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) Refuse(status);
    int finished = 0;
    int width = 0;
    int height = 0;
    int rowStride = 0;
    const std::uint8_t* pixels = WebPIDecGetRGB(decoder.get(), &finished, &width, &height, &rowStride);
    if (pixels == nullptr || width == 0) continue;  // not as far as the first row yet
    if (pixels != memory.Data() || width != features.width || height != features.height ||
        static_cast<std::size_t>(rowStride) != stride || finished > height) {
      Refuse(kPictureDamagedText);
    }
    for (int y = rows.NextWantedRow(done); y < finished; y = rows.NextWantedRow(y + 1)) {
      rows.Put(y, pixels + static_cast<std::size_t>(y) * stride);
    }
    done = std::max(done, finished);
    memory.ReleaseFront(static_cast<std::size_t>(done) * stride);
  }
  // A file that breaks off keeps the rows it holds.
  if (status != VP8_STATUS_OK && done == 0) Refuse(kPictureCutShortText);
}

// An animation's frame decoded whole, as far as its data goes.
class Decoded {
 public:
  Decoded(const std::uint8_t* bytes, std::size_t size, int width, int height, WEBP_CSP_MODE mode) {
    if (WebPInitDecoderConfig(&fConfig) == 0) throw EInvalidGraphic(std::string(kOutOfMemoryText));
    fConfig.output.colorspace = mode;
    fConfig.options.use_threads = 0;
    const VP8StatusCode status = WebPDecode(bytes, size, &fConfig);
    if (status == VP8_STATUS_OK) {
      fPixels = fConfig.output.u.RGBA.rgba;
      fStride = fConfig.output.u.RGBA.stride;
      fRows = fConfig.output.height;
    } else if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
      // A file that breaks off: the incremental decoder tells how far it got.
      WebPFreeDecBuffer(&fConfig.output);
      fDecoder.reset(WebPIDecode(nullptr, 0, &fConfig));
      if (!fDecoder) throw EInvalidGraphic(std::string(kOutOfMemoryText));
      const VP8StatusCode partial = WebPIUpdate(fDecoder.get(), bytes, size);
      int decodedWidth = 0;
      int decodedHeight = 0;
      fPixels = WebPIDecGetRGB(fDecoder.get(), &fRows, &decodedWidth, &decodedHeight, &fStride);
      if (partial != VP8_STATUS_SUSPENDED || fPixels == nullptr || fRows <= 0) Refuse(status);
    } else {
      Refuse(status);
    }
    if (fPixels == nullptr || fConfig.output.width != width || fConfig.output.height != height) {
      Refuse(kPictureDamagedText);
    }
  }
  ~Decoded() {
    // The decoded pixels are the caller's to free, after any decoder.
    fDecoder.reset();
    WebPFreeDecBuffer(&fConfig.output);
  }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;

  int Rows() const { return fRows; }
  const std::uint8_t* Row(int y) const { return fPixels + static_cast<std::ptrdiff_t>(y) * fStride; }

 private:
  WebPDecoderConfig fConfig{};
  std::unique_ptr<WebPIDecoder, IncrementalDeleter> fDecoder;
  const std::uint8_t* fPixels = nullptr;
  int fStride = 0;
  int fRows = 0;
};

}  // namespace

void ReadWebp(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  const std::vector<std::uint8_t> head = file.ReadAt(0, kHeadBytes);
  WebPBitstreamFeatures features{};
  const VP8StatusCode headStatus = WebPGetFeatures(head.data(), head.size(), &features);
  if (headStatus != VP8_STATUS_OK) Refuse(headStatus);
  CheckWholePictureSize(features.width, features.height);

  Parts parts = ReadParts(file, head);
  const TOrientation orientation = ExifOrientation(parts.exif.data(), parts.exif.size());
  // A profile of high dynamic range: every row goes to be tone-mapped.
  const std::optional<THdrSignal> hdr = HdrSignalOfProfile(parts.profile);
  if (hdr) parts.profile.clear();
  TDecodedPicture decoded;
  if (features.has_animation == 0) {
    TRowSink rows(decoded, features.width, features.height, drawSizes, orientation, features.has_alpha != 0 ? 4 : 3,
                  parts.profile, hdr);
    DecodeStill(parts.data, features, rows);
    rows.Finish();
    target = std::move(decoded);
    return;
  }

  // An animation shows its first frame on a canvas that starts transparent,
  // whatever comes later: the frame is decoded as a still and laid where it
  // belongs, the rest of the canvas left to the paper.
  const WebPData whole = {parts.data.data(), parts.data.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&whole, &state));
  if (!demux) Refuse(state == WEBP_DEMUX_PARSE_ERROR ? kPictureDamagedText : kPictureCutShortText);
  WebPIterator frame{};
  if (WebPDemuxGetFrame(demux.get(), 1, &frame) == 0) {
    Refuse(state == WEBP_DEMUX_DONE ? kPictureDamagedText : kPictureCutShortText);
  }
  struct FrameReleaser {
    WebPIterator* frame;
    ~FrameReleaser() { WebPDemuxReleaseIterator(frame); }
  } const releaser{&frame};
  CheckWholePictureSize(frame.width, frame.height);
  const int canvasWidth = features.width;
  const int canvasHeight = features.height;
  TRowSink rows(decoded, canvasWidth, canvasHeight, drawSizes, orientation, 4, parts.profile, hdr);
  const Decoded picture(frame.fragment.bytes, frame.fragment.size, frame.width, frame.height, MODE_RGBA);
  if (frame.x_offset < 0 || frame.y_offset < 0 || frame.x_offset > canvasWidth - frame.width ||
      frame.y_offset > canvasHeight - frame.height) {
    Refuse(kPictureDamagedText);
  }
  std::vector<std::uint8_t> canvasRow(static_cast<std::size_t>(canvasWidth) * 4, 0);
  for (int y = rows.NextWantedRow(0); y < canvasHeight; y = rows.NextWantedRow(y + 1)) {
    const bool inFrame = y >= frame.y_offset && y < frame.y_offset + frame.height;
    // Rows of a frame that breaks off stay black, as a still's do.
    if (inFrame && y - frame.y_offset >= picture.Rows()) continue;
    std::fill(canvasRow.begin(), canvasRow.end(), 0);
    if (inFrame) {
      std::memcpy(canvasRow.data() + static_cast<std::size_t>(frame.x_offset) * 4, picture.Row(y - frame.y_offset),
                  static_cast<std::size_t>(frame.width) * 4);
    }
    rows.Put(y, canvasRow.data());
  }
  rows.Finish();
  target = std::move(decoded);
}
