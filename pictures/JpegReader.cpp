#include "JpegReader.h"

// libjpeg's header wants <cstdio> and <cstddef> first.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "ColourProfile.h"
#include "Exceptions.h"
#include "FileIO.h"
#include "JpegErrors.h"
#include "JpegMetadata.h"
#include "JpegScanData.h"
#include "PictureBuilder.h"

namespace {

// Stops a multi-scan file once its scans have passed over more blocks than
// the decoder allows; libjpeg calls it for every row of blocks it takes in.
struct WorkLimit {
  jpeg_progress_mgr pub{};
  int countedScan = 0;
  long long blockPasses = 0;
  int stoppedAtScan = 0;
};

void CheckWork(j_common_ptr cinfo) {
  auto* limit = reinterpret_cast<WorkLimit*>(cinfo->progress);
  const auto* info = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (info->input_scan_number == limit->countedScan) return;
  limit->countedScan = info->input_scan_number;
  for (int c = 0; c < info->comps_in_scan; ++c) {
    const jpeg_component_info* component = info->cur_comp_info[c];
    if (component == nullptr) continue;
    limit->blockPasses += static_cast<long long>(component->width_in_blocks) * component->height_in_blocks;
  }
  if (limit->blockPasses > kJpegMaxBlockPasses) {
    limit->stoppedAtScan = info->input_scan_number;
    (*cinfo->err->error_exit)(cinfo);
  }
}

struct Decompressor {
  jpeg_decompress_struct info{};
  TJpegErrors errors{};
  WorkLimit work{};
  TJpegMetadataReader metadata;
  Decompressor() {
    info.err = &errors.pub;
    SetUpJpegErrors(errors);
    work.pub.progress_monitor = CheckWork;
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&info); }
};

// Reads from `file` when it is given (streamed: the file is never held in
// memory whole, whatever its size), from `data` otherwise.
// The colour profile is kept only when `keepProfile`.
void StartReading(Decompressor& coder, const std::vector<std::uint8_t>& data, std::FILE* file,
                  bool keepProfile = false) {
  // An empty file still needs a valid pointer; libjpeg then reports the
  // empty input as it should.
  static const unsigned char kNothing = 0;
  const unsigned char* bytes = data.empty() ? &kNothing : data.data();
  const auto size = static_cast<unsigned long>(data.size());  // NOLINT(google-runtime-int)
  JpegChecked(coder.errors, [&] {
    jpeg_create_decompress(&coder.info);
    // libjpeg's `long` has 32 bits on Windows: there the budget is one byte
    // less.
    coder.info.mem->max_memory_to_use = static_cast<long>(  // NOLINT(google-runtime-int): libjpeg's type
        std::min<long long>(kJpegDecoderMemoryBudget, std::numeric_limits<long>::max()));
    coder.info.progress = &coder.work.pub;
    coder.metadata.Attach(coder.info, keepProfile);
    if (file != nullptr) {
      jpeg_stdio_src(&coder.info, file);
    } else {
      jpeg_mem_src(&coder.info, bytes, size);
    }
    jpeg_read_header(&coder.info, TRUE);
  });
}

// JpegChecked for the decoding steps, which the work limit may stop.
template <typename Call>
void CheckedDecode(Decompressor& coder, Call&& call) {
  if (JpegGuarded(coder.errors, std::forward<Call>(call))) return;
  if (coder.work.stoppedAtScan > 0) {
    throw EInvalidGraphic(FormatText(kTooManyScansText, {std::to_string(coder.work.stoppedAtScan)}));
  }
  // Without a backing store, a picture whose coefficients do not fit the
  // memory budget ends here: that is a picture too large, not a broken one.
  if (coder.errors.pub.msg_code == JERR_NO_BACKING_STORE) {
    throw EInvalidGraphic(FormatText(
        kPictureTooLargeText, {std::to_string(coder.info.image_width), std::to_string(coder.info.image_height)}));
  }
  throw EJPEG(coder.errors.pub.msg_code);
}

// Blocks of all components as libjpeg lays them out (whole MCUs), known
// once the header has been read.
long long StoredBlocks(const jpeg_decompress_struct& info) {
  const long long mcuWidth = 8LL * info.max_h_samp_factor;
  const long long mcuHeight = 8LL * info.max_v_samp_factor;
  if (mcuWidth <= 0 || mcuHeight <= 0) return 0;
  const long long mcus =
      ((info.image_width + mcuWidth - 1) / mcuWidth) * ((info.image_height + mcuHeight - 1) / mcuHeight);
  long long blocksPerMcu = 0;
  for (int c = 0; c < info.num_components; ++c) {
    blocksPerMcu += static_cast<long long>(info.comp_info[c].h_samp_factor) * info.comp_info[c].v_samp_factor;
  }
  return mcus * blocksPerMcu;
}

// Reads the bytes the header came from.
TByteReader ByteReader(const TJpegBytes& bytes) {
  if (bytes.file != nullptr) {
    return [file = bytes.file](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
      return file->ReadInto(offset, into, count);
    };
  }
  return [data = bytes.data](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
    if (data == nullptr || offset >= data->size()) return 0;
    const std::size_t copied = std::min<std::size_t>(count, data->size() - offset);
    std::copy_n(data->begin() + static_cast<std::ptrdiff_t>(offset), copied, into);
    return copied;
  };
}

void StartReading(Decompressor& coder, const TJpegBytes& bytes, bool keepProfile = false) {
  static const std::vector<std::uint8_t> kNoBytes;
  StartReading(coder, bytes.file != nullptr || bytes.data == nullptr ? kNoBytes : *bytes.data,
               bytes.file != nullptr ? bytes.file->Rewound() : nullptr, keepProfile);
}

}  // namespace

TJpegHeader ReadJpegHeader(const TJpegBytes& bytes) {
  Decompressor coder;
  StartReading(coder, bytes);
  TJpegHeader header;
  // The picture as it is seen: turned as its camera tagged it.
  header.orientation = coder.metadata.Orientation();
  const bool swapped = SwapsSides(header.orientation);
  header.width = static_cast<int>(swapped ? coder.info.image_height : coder.info.image_width);
  header.height = static_cast<int>(swapped ? coder.info.image_width : coder.info.image_height);
  return header;
}

void ReadJpeg(const TJpegBytes& bytes, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  Decompressor coder;
  StartReading(coder, bytes, true);
  jpeg_decompress_struct& info = coder.info;
  info.scale_num = 1;
  info.scale_denom = 1;
  info.dct_method = JDCT_FLOAT;
  info.do_block_smoothing = TRUE;
  TRowLayout layout = TRowLayout::RGB;
  TProfiledPixels pixels = TProfiledPixels::RGB;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      layout = TRowLayout::Gray;
      pixels = TProfiledPixels::Gray;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // libjpeg gives CMYK but no RGB from these; the conversion is ours,
      // or the profile's when there is one (which knows whether the file
      // is inverted by the Adobe marker that says so).
      info.out_color_space = JCS_CMYK;
      layout = TRowLayout::InvertedCMYK;
      pixels = info.saw_Adobe_marker ? TProfiledPixels::InvertedCMYK : TProfiledPixels::CMYK;
      break;
    default:
      info.out_color_space = JCS_RGB;
      break;
  }
  // libjpeg-turbo decodes rows in groups of max_v_samp_factor rows, and its
  // jpeg_skip_scanlines() keeps count correctly only when a skip starts on
  // the first row of a group: from any other row, the rows read afterwards
  // come from the wrong group. So a skip waits for the next group; the rows
  // up to it are read and dropped.
  const int rowGroup = std::max(info.max_v_samp_factor, 1);
  // Refuse an absurd size before libjpeg allocates anything for it.
  TDecodedPicture decoded;
  TPictureBuilder builder(decoded, static_cast<int>(info.image_width), static_cast<int>(info.image_height), drawSizes,
                          coder.metadata.Orientation());
  // Only data inside the scans counts: padding a file with comments or junk
  // buys it no memory. The file is walked before libjpeg sets up anything
  // for the picture, and only as far as the count needs.
  const long long needed = StoredBlocks(info) / kJpegMaxBlocksPerByte;
  if (needed > 0 && CountScanBytes(ByteReader(bytes), needed) < needed) {
    const std::uint64_t length = bytes.file != nullptr   ? bytes.file->Size()
                                 : bytes.data != nullptr ? bytes.data->size()
                                                         : 0;
    throw EInvalidGraphic(
        FormatText(kPictureDataTooShortText,
                   {std::to_string(info.image_width), std::to_string(info.image_height), std::to_string(length)}));
  }
  // Pixels in another colour space than sRGB are converted to it, after
  // the rows and columns nobody draws have been left out.
  const std::unique_ptr<TConversionToSrgb> conversion = TConversionToSrgb::Make(coder.metadata.Profile(), pixels);
  CheckedDecode(coder, [&] { jpeg_start_decompress(&info); });
  std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) *
                           static_cast<std::size_t>(info.output_components));
  JSAMPROW rows[1] = {row.data()};
  const std::vector<int>& picked = builder.PickedColumns();
  const auto bytesPerPixel = static_cast<std::size_t>(info.output_components);
  std::vector<std::uint8_t> kept(conversion ? picked.size() * bytesPerPixel : 0);
  std::vector<std::uint8_t> converted(conversion ? picked.size() * 3 : 0);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    const int wanted = builder.NextWantedRow(y);
    if (wanted > y && y % rowGroup == 0) {
      // Rows nobody draws are skipped; libjpeg then leaves out their inverse
      // DCT and colour conversion, and for single-scan files their decoding.
      CheckedDecode(coder, [&] { jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(wanted - y)); });
      continue;
    }
    CheckedDecode(coder, [&] { jpeg_read_scanlines(&info, rows, 1); });
    if (!conversion) {
      builder.PutRow(y, row.data(), layout);
    } else if (wanted == y) {
      for (std::size_t i = 0; i < picked.size(); ++i) {
        std::memcpy(kept.data() + i * bytesPerPixel, row.data() + static_cast<std::size_t>(picked[i]) * bytesPerPixel,
                    bytesPerPixel);
      }
      conversion->Convert(kept.data(), converted.data(), static_cast<int>(picked.size()));
      builder.PutPicked(y, converted.data());
    }
  }
  // Every row is in; whatever follows the image (junk, a broken marker)
  // must not decide whether the photo loads.
  (void)JpegGuarded(coder.errors, [&] { jpeg_finish_decompress(&info); });
  target = std::move(decoded);
}

void ReadJpeg(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  TJpegBytes bytes;
  bytes.file = &file;
  ReadJpeg(bytes, target, drawSizes);
}
