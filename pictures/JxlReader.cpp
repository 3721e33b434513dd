#include "JxlReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <jxl/decode.h>

#include "Exceptions.h"
#include "FileIO.h"
#include "HdrPictureRows.h"
#include "PictureRows.h"

namespace {

constexpr std::string_view kKind = "JPEG XL";
// How much of the file is handed to libjxl at a time.
constexpr std::size_t kChunkBytes = 1 << 20;

// libjxl's memory, counted: past the budget an allocation fails, and libjxl
// then fails the picture cleanly.
struct Budget {
  std::size_t used = 0;
  bool exceeded = false;
};

// Each block carries its size in front of it, in a header as aligned as
// malloc's own blocks.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                     : sizeof(std::size_t);

void* Allocate(void* opaque, std::size_t size) {
  auto* budget = static_cast<Budget*>(opaque);
  if (size > kJxlMemoryBudget - budget->used) {
    budget->exceeded = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budget->used += size;
  return block + kBlockHeader;
}

void Free(void* opaque, void* address) {
  if (address == nullptr) return;
  auto* block = static_cast<unsigned char*>(address) - kBlockHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  static_cast<Budget*>(opaque)->used -= size;
  std::free(block);
}

struct DecoderDestroyer {
  void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};

// libjxl streams a picture to a callback of floats piece by piece, holding
// only a few groups of it at a time; to one of 8-bit samples (or to a
// buffer) it first renders the whole picture as floats. So floats it is,
// three or four to a pixel (a gray picture's three equal), made 8-bit here
// as libjxl makes its own 8-bit samples: clamped, scaled, rounded to even.
std::uint8_t ToByte(float value) {
  const float clamped = value > 0.0F ? (value < 1.0F ? value : 1.0F) : 0.0F;  // NaN too
  return static_cast<std::uint8_t>(std::lrint(clamped * 255.0F));
}

// What libjxl hands over, gathered where the picture keeps it; a picture
// of high dynamic range goes to `hdr` whole, 16 bits a sample.
struct Output {
  TPictureRows* rows = nullptr;
  THdrPictureRows* hdr = nullptr;
  std::vector<std::uint16_t> wide;
  std::size_t floatsPerPixel = 0;   // as libjxl hands them over: 3 or 4
  std::size_t samplesPerPixel = 0;  // as the picture keeps them: 1 to 4
  bool gray = false;                // keeps the first of the three colours
  bool any = false;
};

void TakeHdrPixels(Output& output, std::size_t x, std::size_t y, std::size_t count, const float* pixels) {
  output.wide.resize(count * output.samplesPerPixel);
  std::uint16_t* to = output.wide.data();
  for (std::size_t i = 0; i < count; ++i, pixels += output.floatsPerPixel) {
    for (std::size_t c = 0; c < output.samplesPerPixel; ++c) {
      const float value = pixels[output.gray && c == 1 ? 3 : c];
      const float clamped = value > 0.0F ? (value < 1.0F ? value : 1.0F) : 0.0F;
      *to++ = static_cast<std::uint16_t>(std::lrint(clamped * 65535.0F));
    }
  }
  output.hdr->Put(static_cast<int>(y), static_cast<int>(x), 1, static_cast<int>(count), output.wide.data());
}

void TakePixels(void* opaque, std::size_t x, std::size_t y, std::size_t count, const void* pixels) {
  auto* output = static_cast<Output*>(opaque);
  output->any = true;
  if (output->hdr != nullptr) {
    TakeHdrPixels(*output, x, y, count, static_cast<const float*>(pixels));
    return;
  }
  std::uint8_t* gathered = output->rows->GatheredRow(static_cast<int>(y));
  if (gathered == nullptr) return;
  const std::vector<int>& picked = output->rows->PickedColumns();
  const auto* from = static_cast<const float*>(pixels);
  auto it = std::lower_bound(picked.begin(), picked.end(), static_cast<int>(x));
  for (; it != picked.end() && static_cast<std::size_t>(*it) < x + count; ++it) {
    const float* pixel = from + (static_cast<std::size_t>(*it) - x) * output->floatsPerPixel;
    std::uint8_t* to = gathered + static_cast<std::size_t>(it - picked.begin()) * output->samplesPerPixel;
    if (output->gray) {
      to[0] = ToByte(pixel[0]);
      if (output->samplesPerPixel == 2) to[1] = ToByte(pixel[3]);
    } else {
      for (std::size_t c = 0; c < output->samplesPerPixel; ++c) to[c] = ToByte(pixel[c]);
    }
  }
}

[[noreturn]] void Refuse(std::string_view text) { throw EInvalidGraphic(FormatText(text, {kKind})); }

// What the picture's headers promise, judged before any pixel is decoded:
// its size and extra channels, which libjxl holds whole for every frame,
// and the layers its first frame is made of, each of which libjxl decodes
// and blends before the frame shows. A header that breaks off or that
// libjxl refuses is left to the decode, which says so.
void CheckHeaders(const TOpenedFile& file, const JxlMemoryManager& memory) {
  const std::unique_ptr<JxlDecoder, DecoderDestroyer> decoder(JxlDecoderCreate(&memory));
  if (!decoder) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  JxlDecoder* const jxl = decoder.get();
  // Each layer as it is stored, not blended into the frame it makes.
  if (JxlDecoderSubscribeEvents(jxl, JXL_DEC_BASIC_INFO | JXL_DEC_FRAME) != JXL_DEC_SUCCESS ||
      JxlDecoderSetCoalescing(jxl, JXL_FALSE) != JXL_DEC_SUCCESS) {
    return;
  }
  std::vector<std::uint8_t> input;
  std::uint64_t offset = 0;
  JxlBasicInfo info{};
  long long layerPixels = 0;
  int layers = 0;
  for (;;) {
    switch (JxlDecoderProcessInput(jxl)) {
      case JXL_DEC_NEED_MORE_INPUT: {
        const std::size_t unread = JxlDecoderReleaseInput(jxl);
        input.erase(input.begin(), input.end() - static_cast<std::ptrdiff_t>(std::min(unread, input.size())));
        const std::vector<std::uint8_t> more = file.ReadAt(offset, kChunkBytes);
        offset += more.size();
        if (more.empty()) return;
        input.insert(input.end(), more.begin(), more.end());
        if (JxlDecoderSetInput(jxl, input.data(), input.size()) != JXL_DEC_SUCCESS) return;
        break;
      }
      case JXL_DEC_BASIC_INFO:
        if (JxlDecoderGetBasicInfo(jxl, &info) != JXL_DEC_SUCCESS) return;
        CheckWholePictureSize(info.xsize, info.ysize);
        if (info.num_extra_channels > kMaxJxlExtraChannels) {
          throw EInvalidGraphic(FormatText(kTooManyChannelsText, {kKind, std::to_string(info.num_extra_channels)}));
        }
        break;
      case JXL_DEC_FRAME: {
        JxlFrameHeader frame{};
        if (JxlDecoderGetFrameHeader(jxl, &frame) != JXL_DEC_SUCCESS) return;
        ++layers;
        layerPixels += static_cast<long long>(frame.layer_info.xsize) * frame.layer_info.ysize;
        const long long picturePixels = static_cast<long long>(info.xsize) * info.ysize;
        if (layerPixels > kMaxJxlLayerShare * picturePixels + kJxlLayerAllowance) {
          throw EInvalidGraphic(FormatText(kTooManyLayersText, {kKind, std::to_string(layers)}));
        }
        // A frame that is shown ends the first frame.
        if (frame.duration != 0 || frame.is_last != JXL_FALSE) return;
        break;
      }
      default:
        return;
    }
  }
}

// The signal of a colour encoding of high dynamic range.
std::optional<THdrSignal> HdrSignalOf(const JxlColorEncoding& encoding) {
  const int transfer = encoding.transfer_function == JXL_TRANSFER_FUNCTION_PQ    ? 16
                       : encoding.transfer_function == JXL_TRANSFER_FUNCTION_HLG ? 18
                                                                                 : 0;
  if (transfer == 0) return std::nullopt;
  TChromaticities primaries = kSrgbChromaticities;
  if (encoding.color_space == JXL_COLOR_SPACE_RGB) {
    primaries = {encoding.primaries_red_xy[0],   encoding.primaries_red_xy[1],  encoding.primaries_green_xy[0],
                 encoding.primaries_green_xy[1], encoding.primaries_blue_xy[0], encoding.primaries_blue_xy[1],
                 encoding.white_point_xy[0],     encoding.white_point_xy[1]};
  } else if (encoding.color_space != JXL_COLOR_SPACE_GRAY) {
    return std::nullopt;
  }
  return HdrSignalOfCodePoints(primaries, transfer);
}

}  // namespace

void ReadJxl(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  Budget budget;
  const JxlMemoryManager memory = {&budget, Allocate, Free};
  CheckHeaders(file, memory);
  const std::unique_ptr<JxlDecoder, DecoderDestroyer> decoder(JxlDecoderCreate(&memory));
  if (!decoder) throw EInvalidGraphic(std::string(kOutOfMemoryText));
  JxlDecoder* const jxl = decoder.get();
  if (JxlDecoderSubscribeEvents(jxl, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
      JXL_DEC_SUCCESS) {
    Refuse(kPictureDamagedText);
  }
  // The picture is turned by the builder, which keeps only what is drawn;
  // libjxl would have to hold it whole to turn it.
  JxlDecoderSetKeepOrientation(jxl, JXL_TRUE);
  JxlDecoderSetUnpremultiplyAlpha(jxl, JXL_TRUE);

  std::vector<std::uint8_t> input;
  std::uint64_t offset = 0;
  JxlBasicInfo info{};
  std::vector<std::uint8_t> profile;
  TDecodedPicture decoded;
  std::unique_ptr<TPictureRows> rows;
  std::optional<THdrSignal> hdr;
  std::unique_ptr<THdrPictureRows> hdrRows;
  Output output;
  JxlPixelFormat format = {0, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
  bool done = false;
  while (!done) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(jxl);
    switch (status) {
      case JXL_DEC_NEED_MORE_INPUT: {
        // What libjxl has not taken yet stays in front of the next piece.
        const std::size_t unread = JxlDecoderReleaseInput(jxl);
        input.erase(input.begin(), input.end() - static_cast<std::ptrdiff_t>(std::min(unread, input.size())));
        const std::vector<std::uint8_t> more = file.ReadAt(offset, kChunkBytes);
        offset += more.size();
        if (more.empty()) {
          // The file breaks off: what arrived is kept.
          if (!output.any) Refuse(kPictureCutShortText);
          done = true;
          break;
        }
        input.insert(input.end(), more.begin(), more.end());
        // The input is not closed at the end of the file: libjxl then asks
        // for more, which tells a file cut short from a damaged one.
        if (JxlDecoderSetInput(jxl, input.data(), input.size()) != JXL_DEC_SUCCESS) Refuse(kPictureDamagedText);
        break;
      }
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(jxl, &info) != JXL_DEC_SUCCESS) Refuse(kPictureDamagedText);
        const bool alpha = info.alpha_bits != 0;
        output.gray = info.num_color_channels == 1;
        output.floatsPerPixel = alpha ? 4 : 3;
        output.samplesPerPixel = (output.gray ? 1 : 3) + (alpha ? 1 : 0);
        format.num_channels = static_cast<std::uint32_t>(output.floatsPerPixel);
        break;
      }
      case JXL_DEC_COLOR_ENCODING: {
        // Pictures of high dynamic range are taken in their own encoding
        // (lossy ones are stored in a space of their own, which libjxl
        // converts to it) and tone-mapped.
        JxlColorEncoding original{};
        if (JxlDecoderGetColorAsEncodedProfile(jxl, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &original) ==
            JXL_DEC_SUCCESS) {
          hdr = HdrSignalOf(original);
          if (hdr && info.uses_original_profile == JXL_FALSE &&
              JxlDecoderSetPreferredColorProfile(jxl, &original) != JXL_DEC_SUCCESS) {
            hdr.reset();
          }
        }
        if (!hdr && info.uses_original_profile == JXL_FALSE) {
          // Lossy pictures are stored in a space of their own: libjxl gives
          // them in sRGB.
          JxlColorEncoding srgb{};
          srgb.color_space = info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
          srgb.white_point = JXL_WHITE_POINT_D65;
          srgb.primaries = JXL_PRIMARIES_SRGB;
          srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
          srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
          JxlDecoderSetPreferredColorProfile(jxl, &srgb);
        }
        std::size_t size = 0;
        if (JxlDecoderGetICCProfileSize(jxl, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) == JXL_DEC_SUCCESS &&
            size > 0) {
          profile.resize(size);
          if (JxlDecoderGetColorAsICCProfile(jxl, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(), size) !=
              JXL_DEC_SUCCESS) {
            profile.clear();
          }
        }
        // Pixels as stored, described by a profile alone.
        if (!hdr && info.uses_original_profile != JXL_FALSE) {
          hdr = HdrSignalOfProfile(profile);
          if (hdr) profile.clear();
        }
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        const int orientation = info.orientation >= 1 && info.orientation <= 8 ? info.orientation : 1;
        const TSampleLayout layout = output.samplesPerPixel == 1   ? TSampleLayout::Gray
                                     : output.samplesPerPixel == 2 ? TSampleLayout::GrayAlpha
                                     : output.samplesPerPixel == 3 ? TSampleLayout::RGB
                                                                   : TSampleLayout::RGBA;
        const int width = static_cast<int>(std::min<std::uint32_t>(info.xsize, INT32_MAX));
        const int height = static_cast<int>(std::min<std::uint32_t>(info.ysize, INT32_MAX));
        if (hdr) {
          hdrRows = std::make_unique<THdrPictureRows>(decoded, width, height, drawSizes,
                                                      static_cast<TOrientation>(orientation),
                                                      static_cast<int>(output.samplesPerPixel), *hdr);
          output.hdr = hdrRows.get();
        } else {
          rows = std::make_unique<TPictureRows>(decoded, width, height, drawSizes,
                                                static_cast<TOrientation>(orientation), layout, profile);
          output.rows = rows.get();
        }
        if (JxlDecoderSetImageOutCallback(jxl, &format, TakePixels, &output) != JXL_DEC_SUCCESS) {
          Refuse(kPictureDamagedText);
        }
        break;
      }
      case JXL_DEC_FULL_IMAGE:
      case JXL_DEC_SUCCESS:
        // The first frame shown is all there is to mount.
        done = true;
        break;
      case JXL_DEC_ERROR:
      default:
        if (budget.exceeded) {
          throw EInvalidGraphic(
              FormatText(kPictureTooLargeText, {std::to_string(info.xsize), std::to_string(info.ysize)}));
        }
        if (!output.any) Refuse(kPictureDamagedText);
        done = true;  // kept as far as it goes
        break;
    }
  }
  if (hdrRows) {
    hdrRows->Finish();
  } else if (rows) {
    rows->FlushGathered();
  } else {
    Refuse(kPictureDamagedText);
  }
  target = std::move(decoded);
}
