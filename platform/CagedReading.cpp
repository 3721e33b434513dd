#include "CagedReading.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "Cage.h"
#include "DecodeBudget.h"
#include "DecodeMessages.h"
#include "Exceptions.h"

namespace {

TDecodeAnswer Ask(const TOpenedFile& file, const TDecodeRequest& request) {
  const std::string name = DecoderProgramFor(request.kind);
  const std::string program = HelperProgramPath(name);
  if (program.empty()) throw Exception(FormatText(kDecoderMissingText, {name}));
  TCage cage(program, RequestArguments(request), file, {kHeaderBudget.cpuSeconds, kHeaderBudget.memoryBytes},
             {kLargestBudget.cpuSeconds, kLargestBudget.memoryBytes});
  // Once the decoder says how large the picture is, it may spend what a
  // picture of that size takes; never less than it was given already.
  long long largest = 0;
  const auto onSize = [&](long long width, long long height) {
    const long long pixels = width * height;
    if (pixels > largest) {
      largest = pixels;
      const TDecodeBudget budget = DecodeBudgetFor(request.kind, pixels);
      cage.SetLimits({budget.cpuSeconds, budget.memoryBytes});
    }
    // The decoder waits for its new limits before it decodes on.
    cage.GoAhead();
  };
  const auto tooCostly = [&] { return EInvalidGraphic(FormatText(kPictureTooCostlyText, {request.fileName})); };
  TDecodeAnswer answer;
  try {
    answer = ReadDecodeAnswer([&](std::uint8_t* into, std::size_t count) { return cage.Read(into, count); }, request,
                              onSize);
  } catch (const EBadDecodeAnswer&) {
    switch (cage.Finish()) {
      case TCageEnd::OverTime:
      case TCageEnd::OverMemory:
        throw tooCostly();
      case TCageEnd::Crashed:
      case TCageEnd::Exited:
        break;
    }
    throw EInvalidGraphic(FormatText(kPictureDecoderFailedText, {request.fileName}));
  }
  cage.Finish();
  if (answer.kind != TDecodeAnswer::Failure) return answer;
  const TDecodeFailure& failure = answer.failure;
  switch (failure.kind) {
    case TDecodeFailure::InvalidGraphic:
      throw EInvalidGraphic(failure.message);
    case TDecodeFailure::Jpeg:
      throw EJPEG(failure.code);
    case TDecodeFailure::CannotRead:
      throw EFOpenError(failure.message);
    case TDecodeFailure::OutOfMemory:
      throw tooCostly();
    case TDecodeFailure::Other:
      break;
  }
  throw Exception(failure.message);
}

}  // namespace

std::string DecoderProgramFor(TPictureKind kind) {
#ifdef _WIN32
  const std::string suffix = ".exe";
#else
  const std::string suffix;
#endif
  const bool heif = kind == TPictureKind::Heic || kind == TPictureKind::Avif;
#ifdef ORVESSA_HEIF_DECODER
  if (heif) return "orvessa-decoder-heif" + suffix;
#endif
  (void)heif;
  return "orvessa-decoder" + suffix;
}

TDecodedPicture ReadPictureCaged(const TOpenedFile& file, const std::string& fileName, TPictureKind kind,
                                 const TDrawSizes& drawSizes) {
  TDecodeRequest request;
  request.operation = TDecodeOperation::Picture;
  request.kind = kind;
  request.drawSizes = drawSizes;
  request.fileName = fileName;
  return std::move(Ask(file, request).picture);
}

TJpegHeader ReadJpegHeaderCaged(const TOpenedFile& file, const std::string& fileName) {
  TDecodeRequest request;
  request.operation = TDecodeOperation::JpegHeader;
  request.kind = TPictureKind::Jpeg;
  request.fileName = fileName;
  return Ask(file, request).header;
}
