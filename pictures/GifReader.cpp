#include "GifReader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <gif_lib.h>

#include "Exceptions.h"
#include "FileIO.h"
#include "PictureRows.h"

namespace {

constexpr std::string_view kKind = "GIF";

struct Source {
  const TOpenedFile* file = nullptr;
  std::uint64_t offset = 0;
  std::exception_ptr failure;
};

// giflib's reads, from the open file. A failing read is kept to be raised
// once giflib has returned; giflib sees a short read.
int ReadBytes(GifFileType* gif, GifByteType* into, int count) {
  auto* source = static_cast<Source*>(gif->UserData);
  if (count <= 0) return 0;
  std::size_t got = 0;
  try {
    got = source->file->ReadInto(source->offset, into, static_cast<std::size_t>(count));
  } catch (...) {
    source->failure = std::current_exception();
  }
  source->offset += got;
  return static_cast<int>(got);
}

struct Closer {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// What giflib's error means to the user.
[[noreturn]] void Refuse(int error, const Source& source) {
  if (source.failure) std::rethrow_exception(source.failure);
  switch (error) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
      throw EInvalidGraphic(FormatText(kPictureCutShortText, {kKind}));
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      throw EInvalidGraphic(std::string(kOutOfMemoryText));
    default:
      throw EInvalidGraphic(FormatText(kPictureDamagedText, {kKind}));
  }
}

// Rows of a frame as they come: four passes for an interlaced frame.
std::vector<int> FrameRowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  const int starts[] = {0, 4, 2, 1};
  const int steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = starts[pass]; y < height; y += steps[pass]) order.push_back(y);
  }
  return order;
}

}  // namespace

void ReadGif(const TOpenedFile& file, TDecodedPicture& target, const TDrawSizes& drawSizes) {
  Source source;
  source.file = &file;
  int error = 0;
  const std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&source, ReadBytes, &error));
  if (!gif) Refuse(error, source);

  // Up to the first frame: its transparent colour, if any, comes before it.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) Refuse(gif->Error, source);
    if (record == TERMINATE_RECORD_TYPE) throw EInvalidGraphic(FormatText(kNoPictureInFileText, {kKind}));
    if (record == IMAGE_DESC_RECORD_TYPE) break;
    if (record != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) Refuse(gif->Error, source);
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
      GraphicsControlBlock control{};
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) Refuse(gif->Error, source);
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) Refuse(gif->Error, source);

  const GifImageDesc& frame = gif->Image;
  // The canvas is the logical screen, grown where a frame reaches past it.
  const long long canvasWidth = std::max<long long>(gif->SWidth, static_cast<long long>(frame.Left) + frame.Width);
  const long long canvasHeight = std::max<long long>(gif->SHeight, static_cast<long long>(frame.Top) + frame.Height);
  TDecodedPicture decoded;
  TPictureRows rows(decoded, static_cast<int>(canvasWidth), static_cast<int>(canvasHeight), drawSizes,
                    TOrientation::Upright, TSampleLayout::RGBA, {});

  const long long framePixels = static_cast<long long>(frame.Width) * frame.Height;
  if (framePixels > static_cast<long long>(file.Size()) * kMaxLzwPixelsPerByte) {
    throw EInvalidGraphic(
        FormatText(kPictureDataTooShortText,
                   {std::to_string(canvasWidth), std::to_string(canvasHeight), std::to_string(file.Size())}));
  }

  // Each kept pixel's colour: transparent (the paper) outside the frame.
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  const std::vector<int>& picked = rows.PickedColumns();
  std::vector<std::uint8_t> samples(picked.size() * 4, 0);
  const std::vector<std::uint8_t> clear(picked.size() * 4, 0);
  for (int y = rows.NextWantedRow(0); y < canvasHeight; y = rows.NextWantedRow(y + 1)) {
    if (y < frame.Top || y >= frame.Top + frame.Height) rows.PutPicked(y, clear.data());
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  bool anyRow = false;
  for (const int frameRow : FrameRowOrder(frame.Height, frame.Interlace)) {
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
      if (!anyRow) Refuse(gif->Error, source);
      if (source.failure) std::rethrow_exception(source.failure);
      break;  // kept as far as it goes
    }
    anyRow = true;
    const int y = frame.Top + frameRow;
    if (!rows.WantsRow(y)) continue;
    for (std::size_t i = 0; i < picked.size(); ++i) {
      std::uint8_t* pixel = samples.data() + i * 4;
      const int x = picked[i] - frame.Left;
      if (x < 0 || x >= frame.Width) {
        std::memset(pixel, 0, 4);
        continue;
      }
      const int index = line[static_cast<std::size_t>(x)];
      if (index == transparent) {
        std::memset(pixel, 0, 4);
      } else if (colours != nullptr && index < colours->ColorCount) {
        const GifColorType& colour = colours->Colors[index];
        pixel[0] = colour.Red;
        pixel[1] = colour.Green;
        pixel[2] = colour.Blue;
        pixel[3] = 255;
      } else {
        // An index past the colour table is black, as in a bitmap.
        pixel[0] = pixel[1] = pixel[2] = 0;
        pixel[3] = 255;
      }
    }
    rows.PutPicked(y, samples.data());
  }
  target = std::move(decoded);
}
