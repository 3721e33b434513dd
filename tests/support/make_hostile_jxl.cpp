// Writes JPEG XL pictures made to cost a reader much from a few bytes, and
// honest pictures of the same sizes, with libjxl's own encoder:
//
//   make_hostile_jxl KIND OUT [SIDE [CHANNELS]]
//
//   extra-channels          512 x 512, flat, with 100 extra channels
//   extra-channels-honest   the same without them
//   layers                  2048 x 2048: ten layers shown for no time, then
//                           the first frame that shows, each a flat colour
//   layers-honest           one frame of 2048 x 2048
//   flat-8192               8192 x 8192 of one colour, lossy
//   flat-8192-honest        8192 x 8192 of changing colours, lossy
//
// A side (and for extra-channels a number of channels) may follow KIND: the
// issue-sized pictures (1024 and 200, 4096) take the encoder gigabytes.
#include <jxl/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct EncoderDestroyer {
  void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "make_hostile_jxl: %s\n", what);
  std::exit(1);
}

void Check(JxlEncoderStatus status, const char* what) {
  if (status != JXL_ENC_SUCCESS) Fail(what);
}

struct Picture {
  std::uint32_t side = 0;
  std::uint32_t extraChannels = 0;
  int layers = 1;  // frames shown for no time before the one that shows
  bool lossless = false;
  bool varied = false;  // colours that change across the picture
};

// Samples of a frame: one colour per frame, or a slow pattern.
std::vector<std::uint8_t> Frame(const Picture& picture, int index, int channels) {
  std::vector<std::uint8_t> samples(std::size_t{picture.side} * picture.side * static_cast<std::size_t>(channels));
  for (std::uint32_t y = 0; y < picture.side; ++y) {
    for (std::uint32_t x = 0; x < picture.side; ++x) {
      for (int c = 0; c < channels; ++c) {
        const std::size_t at =
            (std::size_t{y} * picture.side + x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
        samples[at] = picture.varied
                          ? static_cast<std::uint8_t>((x / 7 + y / 5 + static_cast<std::uint32_t>(c) * 40) & 255)
                          : static_cast<std::uint8_t>(40 + 20 * index + 30 * c);
      }
    }
  }
  return samples;
}

// Takes what the encoder makes of the frames given.
void Drain(JxlEncoder* encoder, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  out.resize(start + (1 << 16));
  std::uint8_t* next = out.data() + start;
  std::size_t room = out.size() - start;
  for (;;) {
    const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &room);
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) Fail("encoding");
    const std::size_t used = static_cast<std::size_t>(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    room = out.size() - used;
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
}

std::vector<std::uint8_t> Encode(const Picture& picture) {
  std::vector<std::uint8_t> out;
  const std::unique_ptr<JxlEncoder, EncoderDestroyer> encoder(JxlEncoderCreate(nullptr));
  if (!encoder) Fail("no encoder");
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = picture.side;
  info.ysize = picture.side;
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.num_extra_channels = picture.extraChannels;
  info.uses_original_profile = picture.lossless ? JXL_TRUE : JXL_FALSE;
  if (picture.layers > 1) {
    info.have_animation = JXL_TRUE;
    info.animation.tps_numerator = 10;
    info.animation.tps_denominator = 1;
  }
  Check(JxlEncoderSetBasicInfo(encoder.get(), &info), "basic info");
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  Check(JxlEncoderSetColorEncoding(encoder.get(), &srgb), "colour encoding");
  for (std::uint32_t i = 0; i < picture.extraChannels; ++i) {
    JxlExtraChannelInfo extra;
    JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_OPTIONAL, &extra);
    extra.bits_per_sample = 8;
    Check(JxlEncoderSetExtraChannelInfo(encoder.get(), i, &extra), "extra channel");
  }
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  Check(JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 1), "effort");
  if (picture.lossless) Check(JxlEncoderSetFrameLossless(settings, JXL_TRUE), "lossless");
  const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  const JxlPixelFormat extraFormat = {1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  const std::vector<std::uint8_t> extraSamples(std::size_t{picture.side} * picture.side, 0);
  for (int layer = 0; layer < picture.layers; ++layer) {
    if (picture.layers > 1) {
      JxlFrameHeader header;
      JxlEncoderInitFrameHeader(&header);
      header.duration = layer + 1 == picture.layers ? 1 : 0;
      Check(JxlEncoderSetFrameHeader(settings, &header), "frame header");
    }
    const std::vector<std::uint8_t> samples = Frame(picture, layer, 3);
    Check(JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size()), "frame");
    for (std::uint32_t i = 0; i < picture.extraChannels; ++i) {
      Check(JxlEncoderSetExtraChannelBuffer(settings, &extraFormat, extraSamples.data(), extraSamples.size(), i),
            "extra channel samples");
    }
  }
  JxlEncoderCloseInput(encoder.get());
  Drain(encoder.get(), out);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s KIND OUT\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  Picture picture;
  if (kind == "extra-channels" || kind == "extra-channels-honest") {
    picture.side = 512;
    picture.lossless = true;
    picture.extraChannels = kind == "extra-channels" ? 100 : 0;
    if (argc > 3) picture.side = std::stoi(argv[3]);
    if (argc > 4) picture.extraChannels = std::stoi(argv[4]);
  } else if (kind == "layers" || kind == "layers-honest") {
    picture.side = 2048;
    picture.layers = kind == "layers" ? 11 : 1;
    if (argc > 3) picture.side = std::stoi(argv[3]);
  } else if (kind == "flat-8192" || kind == "flat-8192-honest") {
    picture.side = 8192;
    picture.varied = kind == "flat-8192-honest";
  } else {
    Fail("unknown kind");
  }
  const std::vector<std::uint8_t> bytes = Encode(picture);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    Fail("cannot write");
  }
  return 0;
}
