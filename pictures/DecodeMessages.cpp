#include "DecodeMessages.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "Exceptions.h"
#include "PictureBuilder.h"

namespace {

// Each message: its type, the length of what follows (32 bits, least
// significant byte first), then that many bytes.
enum TMessageType : std::uint8_t {
  kSize = 'S',
  kPicture = 'P',
  kHeader = 'H',
  kFailure = 'F',
};
constexpr std::size_t kMessageHead = 5;
constexpr std::size_t kSizeLength = 16;
constexpr std::size_t kHeaderLength = 9;
constexpr std::size_t kPictureHead = 17;
// Far beyond any message a reader raises.
constexpr std::size_t kLongestFailureText = 64 * 1024;

class TWriter {
 public:
  explicit TWriter(TMessageType type) { fBytes.assign({type, 0, 0, 0, 0}); }
  void U8(std::uint8_t value) { fBytes.push_back(value); }
  void U32(std::uint64_t value) {
    for (int i = 0; i < 4; ++i) fBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) fBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void Bytes(const std::uint8_t* bytes, std::size_t count) { fBytes.insert(fBytes.end(), bytes, bytes + count); }
  std::vector<std::uint8_t> Done() {
    const std::uint64_t length = fBytes.size() - kMessageHead;
    for (int i = 0; i < 4; ++i) fBytes[1 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return std::move(fBytes);
  }

 private:
  std::vector<std::uint8_t> fBytes;
};

std::uint32_t U32At(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint64_t U64At(const std::uint8_t* bytes) {
  return static_cast<std::uint64_t>(U32At(bytes)) | static_cast<std::uint64_t>(U32At(bytes + 4)) << 32;
}

[[noreturn]] void Bad(const char* what) { throw EBadDecodeAnswer(what); }

void ReadExactly(const TReadAnswerBytes& read, std::uint8_t* into, std::size_t count) {
  if (count > 0 && !read(into, count)) Bad("the answer ends early");
}

std::vector<std::uint8_t> ReadPayload(const TReadAnswerBytes& read, std::size_t length) {
  std::vector<std::uint8_t> payload(length);
  ReadExactly(read, payload.data(), length);
  return payload;
}

// Sum of the positive draw sizes' sides: no kept picture is wider or taller,
// since every kept column or row is one that some draw picks.
TSize MostKept(const TDrawSizes& drawSizes) {
  TSize most;
  for (const TSize& size : drawSizes) {
    if (size.cx <= 0 || size.cy <= 0) continue;
    most.cx += size.cx;
    most.cy += size.cy;
  }
  return most;
}

void ReadIndices(const TReadAnswerBytes& read, std::vector<int>& indices, std::uint32_t count, std::uint32_t below) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 4);
  ReadExactly(read, bytes.data(), bytes.size());
  indices.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t index = U32At(bytes.data() + static_cast<std::size_t>(i) * 4);
    if (index >= below || (i > 0 && index <= static_cast<std::uint32_t>(indices[i - 1]))) {
      Bad("kept rows or columns out of order or outside the picture");
    }
    indices[i] = static_cast<int>(index);
  }
}

TDecodedPicture ReadPicture(const TReadAnswerBytes& read, std::size_t length, const TDecodeRequest& request) {
  if (length < kPictureHead) Bad("a picture too short for its head");
  std::uint8_t head[kPictureHead];
  ReadExactly(read, head, sizeof head);
  const std::uint32_t width = U32At(head);
  const std::uint32_t height = U32At(head + 4);
  const std::uint32_t storedWidth = U32At(head + 8);
  const std::uint32_t storedHeight = U32At(head + 12);
  const bool sampled = head[16] != 0;
  const auto pixels = static_cast<unsigned long long>(width) * height;
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(TPictureBuilder::kMaxSourceSide) ||
      height > static_cast<std::uint32_t>(TPictureBuilder::kMaxSourceSide) ||
      pixels > static_cast<unsigned long long>(TPictureBuilder::kMaxSourcePixels)) {
    Bad("a picture of an impossible size");
  }
  if (sampled) {
    if (storedWidth == 0 || storedHeight == 0 || storedWidth > width || storedHeight > height) {
      Bad("a kept picture larger than the picture");
    }
  } else if (storedWidth != width || storedHeight != height ||
             pixels > static_cast<unsigned long long>(kMaxFullPixels)) {
    Bad("a whole picture of the wrong size");
  }
  const TSize most = MostKept(request.drawSizes);
  if (most.cx > 0 &&
      (storedWidth > static_cast<std::uint32_t>(most.cx) || storedHeight > static_cast<std::uint32_t>(most.cy))) {
    Bad("more of the picture kept than its draw sizes need");
  }
  const unsigned long long expected =
      kPictureHead + (sampled ? 4ULL * (storedWidth + storedHeight) : 0) + 3ULL * storedWidth * storedHeight;
  if (length != expected) Bad("a picture whose length does not fit its size");

  TDecodedPicture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels = TStoredPixels(static_cast<int>(storedWidth), static_cast<int>(storedHeight));
  if (sampled) {
    ReadIndices(read, picture.pixels.keptColumns, storedWidth, width);
    ReadIndices(read, picture.pixels.keptRows, storedHeight, height);
  }
  const TPixelRows rows = picture.Rows();
  for (int y = 0; y < rows.height; ++y) ReadExactly(read, rows.Row(y), static_cast<std::size_t>(rows.width) * 3);
  return picture;
}

const char* const kOperationNames[] = {"picture", "jpeg-header", "jpeg"};

std::string SizesText(const TDrawSizes& sizes) {
  if (sizes.empty()) return "all";
  std::string text;
  for (const TSize& size : sizes) {
    if (!text.empty()) text += ',';
    text += std::to_string(size.cx) + 'x' + std::to_string(size.cy);
  }
  return text;
}

int NumberIn(const std::string& text, std::size_t& at) {
  std::size_t used = 0;
  const long value = std::stol(text.substr(at), &used);
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw std::invalid_argument("a draw size out of range");
  }
  at += used;
  return static_cast<int>(value);
}

TDrawSizes ParsedSizes(const std::string& text) {
  TDrawSizes sizes;
  if (text == "all") return sizes;
  std::size_t at = 0;
  while (at < text.size()) {
    TSize size;
    size.cx = NumberIn(text, at);
    if (at >= text.size() || text[at] != 'x') throw std::invalid_argument("a draw size without its height");
    ++at;
    size.cy = NumberIn(text, at);
    sizes.push_back(size);
    if (at < text.size() && text[at++] != ',') throw std::invalid_argument("draw sizes badly separated");
  }
  return sizes;
}

}  // namespace

std::vector<std::string> RequestArguments(const TDecodeRequest& request) {
  return {kOperationNames[static_cast<int>(request.operation)], std::to_string(static_cast<int>(request.kind)),
          SizesText(request.drawSizes), request.fileName};
}

TDecodeRequest ParseRequest(const std::vector<std::string>& arguments) {
  if (arguments.size() != 4) throw std::invalid_argument("a request has four parts");
  TDecodeRequest request;
  if (arguments[0] == kOperationNames[0]) {
    request.operation = TDecodeOperation::Picture;
  } else if (arguments[0] == kOperationNames[1]) {
    request.operation = TDecodeOperation::JpegHeader;
  } else if (arguments[0] == kOperationNames[2]) {
    request.operation = TDecodeOperation::Jpeg;
  } else {
    throw std::invalid_argument("no such operation");
  }
  std::size_t used = 0;
  const int kind = std::stoi(arguments[1], &used);
  if (used != arguments[1].size() || kind < 0 || kind > static_cast<int>(TPictureKind::JpegXl)) {
    throw std::invalid_argument("no such kind of picture");
  }
  request.kind = static_cast<TPictureKind>(kind);
  request.drawSizes = ParsedSizes(arguments[2]);
  request.fileName = arguments[3];
  return request;
}

std::string DrawSizesText(const TDrawSizes& drawSizes) { return SizesText(drawSizes); }

TDrawSizes ParseDrawSizes(const std::string& text) { return ParsedSizes(text); }

std::vector<std::uint8_t> SizeMessage(long long width, long long height) {
  TWriter message(kSize);
  message.U64(static_cast<std::uint64_t>(std::max(width, 0LL)));
  message.U64(static_cast<std::uint64_t>(std::max(height, 0LL)));
  return message.Done();
}

std::vector<std::uint8_t> PictureMessage(const TDecodedPicture& picture) {
  const TConstPixelRows rows = picture.Rows();
  TWriter message(kPicture);
  message.U32(static_cast<std::uint32_t>(picture.width));
  message.U32(static_cast<std::uint32_t>(picture.height));
  message.U32(static_cast<std::uint32_t>(rows.width));
  message.U32(static_cast<std::uint32_t>(rows.height));
  message.U8(picture.IsSampled() ? 1 : 0);
  if (picture.IsSampled()) {
    for (const int column : picture.pixels.keptColumns) message.U32(static_cast<std::uint32_t>(column));
    for (const int row : picture.pixels.keptRows) message.U32(static_cast<std::uint32_t>(row));
  }
  for (int y = 0; y < rows.height; ++y) message.Bytes(rows.Row(y), static_cast<std::size_t>(rows.width) * 3);
  return message.Done();
}

std::vector<std::uint8_t> HeaderMessage(const TJpegHeader& header) {
  TWriter message(kHeader);
  message.U32(static_cast<std::uint32_t>(header.width));
  message.U32(static_cast<std::uint32_t>(header.height));
  message.U8(static_cast<std::uint8_t>(header.orientation));
  return message.Done();
}

TDecodeFailure DecodeFailureOf(const std::exception_ptr& raised) {
  TDecodeFailure said;
  try {
    std::rethrow_exception(raised);
  } catch (const EJPEG& e) {
    said = {TDecodeFailure::Jpeg, e.ErrorCode(), e.Message()};
  } catch (const EInvalidGraphic& e) {
    said = {TDecodeFailure::InvalidGraphic, 0, e.Message()};
  } catch (const EFOpenError& e) {
    said = {TDecodeFailure::CannotRead, 0, e.Message()};
  } catch (const std::bad_alloc&) {
    said = {TDecodeFailure::OutOfMemory, 0, std::string(kOutOfMemoryText)};
  } catch (const Exception& e) {
    said = {TDecodeFailure::Other, 0, e.Message()};
  } catch (const std::exception& e) {
    said = {TDecodeFailure::Other, 0, e.what()};
  } catch (...) {
    said = {TDecodeFailure::Other, 0, ""};
  }
  return said;
}

std::vector<std::uint8_t> FailureMessage(const TDecodeFailure& failure) {
  TWriter message(kFailure);
  message.U8(failure.kind);
  message.U32(static_cast<std::uint32_t>(failure.code));
  const std::size_t length = std::min(failure.message.size(), kLongestFailureText);
  message.U32(length);
  message.Bytes(reinterpret_cast<const std::uint8_t*>(failure.message.data()), length);
  return message.Done();
}

TDecodeAnswer ReadDecodeAnswer(const TReadAnswerBytes& read, const TDecodeRequest& request,
                               const std::function<void(long long width, long long height)>& onSize) {
  for (;;) {
    std::uint8_t head[kMessageHead];
    ReadExactly(read, head, sizeof head);
    const std::size_t length = U32At(head + 1);
    TDecodeAnswer answer;
    switch (head[0]) {
      case kSize: {
        if (length != kSizeLength) Bad("a size of the wrong length");
        const std::vector<std::uint8_t> payload = ReadPayload(read, length);
        const auto side = [](std::uint64_t value) {
          return static_cast<long long>(std::min<std::uint64_t>(value, std::uint64_t{1} << 40));
        };
        onSize(side(U64At(payload.data())), side(U64At(payload.data() + 8)));
        continue;
      }
      case kPicture:
        if (request.operation != TDecodeOperation::Picture) Bad("a picture where a header was asked for");
        answer.kind = TDecodeAnswer::Picture;
        answer.picture = ReadPicture(read, length, request);
        return answer;
      case kHeader: {
        if (request.operation == TDecodeOperation::Picture) Bad("a header where a picture was asked for");
        if (length != kHeaderLength) Bad("a header of the wrong length");
        const std::vector<std::uint8_t> payload = ReadPayload(read, length);
        const std::uint32_t width = U32At(payload.data());
        const std::uint32_t height = U32At(payload.data() + 4);
        const int orientation = payload[8];
        // A JPEG's sides are 16 bits.
        if (width > 65535 || height > 65535 || orientation < 1 || orientation > 8) Bad("an impossible JPEG header");
        answer.kind = TDecodeAnswer::Header;
        answer.header.width = static_cast<int>(width);
        answer.header.height = static_cast<int>(height);
        answer.header.orientation = static_cast<TOrientation>(orientation);
        return answer;
      }
      case kFailure: {
        if (length < 9 || length > 9 + kLongestFailureText) Bad("a failure of the wrong length");
        const std::vector<std::uint8_t> payload = ReadPayload(read, length);
        const std::uint8_t kind = payload[0];
        if (kind < TDecodeFailure::InvalidGraphic || kind > TDecodeFailure::Other) Bad("no such failure");
        if (U32At(payload.data() + 5) != length - 9) Bad("a failure whose text does not fit it");
        answer.kind = TDecodeAnswer::Failure;
        answer.failure.kind = static_cast<TDecodeFailure::Kind>(kind);
        answer.failure.code = static_cast<int>(U32At(payload.data() + 1));
        answer.failure.message.assign(payload.begin() + 9, payload.end());
        return answer;
      }
      default:
        Bad("no such message");
    }
  }
}
