#include "JpegImage.h"

// libjpeg's header wants <cstdio> and <cstddef> first.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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
#include "JpegMetadata.h"
#include "JpegScanData.h"

namespace {

// libjpeg reports fatal errors through error_exit, which must not return.
// Ours jumps back to the frame that called into libjpeg; that frame then
// destroys the coder and throws, so no C++ exception ever crosses libjpeg's
// C frames and the library never calls exit().
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

// Warnings (such as a truncated file) are not fatal and not shown.
void OutputMessage(j_common_ptr /*cinfo*/) {}

void SetUpErrors(ErrorManager& errors) {
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.output_message = OutputMessage;
}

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
  if (limit->blockPasses > TJPEGImage::kMaxBlockPasses) {
    limit->stoppedAtScan = info->input_scan_number;
    (*cinfo->err->error_exit)(cinfo);
  }
}

struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  WorkLimit work{};
  TJpegMetadataReader metadata;
  Decompressor() {
    info.err = &errors.pub;
    SetUpErrors(errors);
    work.pub.progress_monitor = CheckWork;
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&info); }
};

struct Compressor {
  jpeg_compress_struct info{};
  ErrorManager errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;  // NOLINT(google-runtime-int): libjpeg's type
  Compressor() {
    info.err = &errors.pub;
    SetUpErrors(errors);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() {
    jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

// Runs `call` (calls into libjpeg only, nothing with a destructor) with the
// coder's error exit aimed here; false when libjpeg reported an error.
template <typename Call>
bool Guarded(ErrorManager& errors, Call&& call) {
  if (setjmp(errors.jump) != 0) return false;
  call();
  return true;
}

template <typename Call>
void CheckedCall(ErrorManager& errors, Call&& call) {
  if (!Guarded(errors, std::forward<Call>(call))) throw EJPEG(errors.pub.msg_code);
}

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
  CheckedCall(coder.errors, [&] {
    jpeg_create_decompress(&coder.info);
    // libjpeg's `long` has 32 bits on Windows: there the budget is one byte
    // less.
    coder.info.mem->max_memory_to_use = static_cast<long>(  // NOLINT(google-runtime-int): libjpeg's type
        std::min<long long>(TJPEGImage::kDecoderMemoryBudget, std::numeric_limits<long>::max()));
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

// CheckedCall for the decoding steps, which the work limit may stop.
template <typename Call>
void CheckedDecode(Decompressor& coder, Call&& call) {
  if (Guarded(coder.errors, std::forward<Call>(call))) return;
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

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
  auto copy = std::make_unique<TJPEGImage>();
  copy->fData = fData;
  copy->fFile = fFile;
  copy->fWidth = fWidth;
  copy->fHeight = fHeight;
  copy->fOrientation = fOrientation;
  copy->fBitmap.Assign(&fBitmap);
  copy->DrawSizes = DrawSizes;
  copy->CompressionQuality = CompressionQuality;
  return copy;
}

void TJPEGImage::TakeHeader(const jpeg_decompress_struct& info, TOrientation orientation) {
  // The picture as it is seen: turned as its camera tagged it.
  fOrientation = orientation;
  const bool swapped = SwapsSides(orientation);
  fWidth = static_cast<int>(swapped ? info.image_height : info.image_width);
  fHeight = static_cast<int>(swapped ? info.image_width : info.image_height);
}

void TJPEGImage::LoadFromFile(const std::string& fileName) { LoadFromFile(std::make_shared<TOpenedFile>(fileName)); }

void TJPEGImage::LoadFromFile(std::shared_ptr<TOpenedFile> file) {
  // Only the header is read now; the pixels are streamed from the same
  // open file when they are decoded.
  Decompressor coder;
  StartReading(coder, {}, file->Rewound());
  TakeHeader(coder.info, coder.metadata.Orientation());
  fData.clear();
  fFile = std::move(file);
}

void TJPEGImage::LoadFromData(std::vector<std::uint8_t> data) {
  Decompressor coder;
  StartReading(coder, data, nullptr);
  TakeHeader(coder.info, coder.metadata.Orientation());
  fData = std::move(data);
  fFile.reset();
}

TByteReader TJPEGImage::ByteReader() const {
  if (fFile) {
    return [file = fFile](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
      const std::vector<std::uint8_t> bytes = file->ReadAt(offset, count);
      std::copy(bytes.begin(), bytes.end(), into);
      return bytes.size();
    };
  }
  return [this](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
    if (offset >= fData.size()) return 0;
    const std::size_t copied = std::min<std::size_t>(count, fData.size() - offset);
    std::copy_n(fData.begin() + static_cast<std::ptrdiff_t>(offset), copied, into);
    return copied;
  };
}

void TJPEGImage::DecodeInto(TBitmap& target) const {
  std::FILE* const file = fFile ? fFile->Rewound() : nullptr;
  Decompressor coder;
  StartReading(coder, fData, file, true);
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
  TBitmap decoded;
  TBitmapBuilder builder(decoded, static_cast<int>(info.image_width), static_cast<int>(info.image_height), DrawSizes,
                         coder.metadata.Orientation());
  // Only data inside the scans counts: padding a file with comments or junk
  // buys it no memory. The file is walked before libjpeg sets up anything
  // for the picture, and only as far as the count needs.
  const long long needed = StoredBlocks(info) / kMaxBlocksPerByte;
  if (needed > 0 && CountScanBytes(ByteReader(), needed) < needed) {
    const std::uint64_t bytes = fFile ? fFile->Size() : fData.size();
    throw EInvalidGraphic(
        FormatText(kPictureDataTooShortText,
                   {std::to_string(info.image_width), std::to_string(info.image_height), std::to_string(bytes)}));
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
  (void)Guarded(coder.errors, [&] { jpeg_finish_decompress(&info); });
  target.Assign(&decoded);
}

void TJPEGImage::Assign(const TGraphic* source) {
  fBitmap.Assign(source);
  fData.clear();
  fFile.reset();
  fWidth = fBitmap.Width();
  fHeight = fBitmap.Height();
  fOrientation = TOrientation::Upright;
}

std::vector<std::uint8_t> TJPEGImage::Compress() const {
  if (fBitmap.Empty() || fBitmap.IsSampled()) {
    throw EJPEG(JERR_EMPTY_IMAGE);
  }
  Compressor coder;
  jpeg_compress_struct& info = coder.info;
  CheckedCall(coder.errors, [&] {
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &coder.buffer, &coder.size);
    info.image_width = static_cast<JDIMENSION>(fBitmap.Width());
    info.image_height = static_cast<JDIMENSION>(fBitmap.Height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, CompressionQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
  });
  std::vector<JSAMPLE> row(static_cast<std::size_t>(fBitmap.Width()) * 3);
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* in = fBitmap.ScanLine(static_cast<int>(info.next_scanline));
    for (std::size_t x = 0; x < row.size(); x += 3) {
      row[x] = in[x + 2];
      row[x + 1] = in[x + 1];
      row[x + 2] = in[x];
    }
    CheckedCall(coder.errors, [&] { jpeg_write_scanlines(&info, rows, 1); });
  }
  CheckedCall(coder.errors, [&] { jpeg_finish_compress(&info); });
  return {coder.buffer, coder.buffer + coder.size};
}

void TJPEGImage::SaveToFile(const std::string& fileName) const { SaveFileReplacing(fileName, Compress()); }
