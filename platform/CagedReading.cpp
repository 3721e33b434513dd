#include "CagedReading.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Cage.h"
#include "DecodeBudget.h"
#include "DecodeMessages.h"
#include "Exceptions.h"
#include "FileIO.h"

// One decoder process and the answers it gives.
class TDecoderRun {
 public:
  TDecoderRun(const TOpenedFile& file, const TDecodeRequest& request)
      : fRequest(request),
        fCage(ProgramFor(request.kind), RequestArguments(request), file,
              {kHeaderBudget.cpuSeconds, kHeaderBudget.memoryBytes},
              {kLargestBudget.cpuSeconds, kLargestBudget.memoryBytes}) {}

  // The decoder's next answer to `asked`; a failure it reports, or its
  // running out of time or memory, or its ending without an answer, is
  // raised.
  TDecodeAnswer Answer(const TDecodeRequest& asked) {
    const auto onSize = [this](long long width, long long height) {
      const long long pixels = width * height;
      // Once the decoder says how large the picture is, it may spend what a
      // picture of that size takes; never less than it was given already.
      if (pixels > fLargest) {
        fLargest = pixels;
        const TDecodeBudget budget = DecodeBudgetFor(fRequest.kind, pixels);
        fCage.SetLimits({budget.cpuSeconds, budget.memoryBytes});
      }
      // It waits for its new limits before it decodes on.
      fCage.GoAhead();
    };
    TDecodeAnswer answer;
    try {
      answer = ReadDecodeAnswer([this](std::uint8_t* into, std::size_t count) { return fCage.Read(into, count); },
                                asked, onSize);
    } catch (const EBadDecodeAnswer&) {
      switch (fCage.Finish()) {
        case TCageEnd::OverTime:
        case TCageEnd::OverMemory:
          throw TooCostly();
        case TCageEnd::Crashed:
        case TCageEnd::Exited:
          break;
      }
      throw EInvalidGraphic(FormatText(kPictureDecoderFailedText, {fRequest.fileName}));
    }
    if (answer.kind != TDecodeAnswer::Failure) return answer;
    fCage.Finish();
    const TDecodeFailure& failure = answer.failure;
    switch (failure.kind) {
      case TDecodeFailure::InvalidGraphic:
        throw EInvalidGraphic(failure.message);
      case TDecodeFailure::Jpeg:
        throw EJPEG(failure.code);
      case TDecodeFailure::CannotRead:
        throw EFOpenError(failure.message);
      case TDecodeFailure::OutOfMemory:
        throw TooCostly();
      case TDecodeFailure::Other:
        break;
    }
    throw Exception(failure.message);
  }

  void Tell(const std::string& line) { fCage.Tell(line); }

 private:
  static std::string ProgramFor(TPictureKind kind) {
    const std::string name = DecoderProgramFor(kind);
    std::string program = HelperProgramPath(name);
    if (program.empty()) throw Exception(FormatText(kDecoderMissingText, {name}));
    return program;
  }

  EInvalidGraphic TooCostly() const { return EInvalidGraphic(FormatText(kPictureTooCostlyText, {fRequest.fileName})); }

  TDecodeRequest fRequest;
  TCage fCage;
  long long fLargest = 0;
};

std::string DecoderProgramFor(TPictureKind kind) {
#ifdef _WIN32
  const std::string suffix = ".exe";
#else
  const std::string suffix;
#endif
  switch (kind) {
#ifdef ORVESSA_HEIF_JXL_DECODER_READS_HEIF
    case TPictureKind::Heic:
    case TPictureKind::Avif:
      return "orvessa-decoder-heif-jxl" + suffix;
#endif
#ifdef ORVESSA_HEIF_JXL_DECODER_READS_JPEG_XL
    case TPictureKind::JpegXl:
      return "orvessa-decoder-heif-jxl" + suffix;
#endif
    default:
      return "orvessa-decoder" + suffix;
  }
}

TDecodedPicture ReadPictureCaged(const TOpenedFile& file, const std::string& fileName, TPictureKind kind,
                                 const TDrawSizes& drawSizes) {
  TDecodeRequest request;
  request.operation = TDecodeOperation::Picture;
  request.kind = kind;
  request.drawSizes = drawSizes;
  request.fileName = fileName;
  TDecoderRun run(file, request);
  return std::move(run.Answer(request).picture);
}

TCagedJpeg::TCagedJpeg(std::shared_ptr<TOpenedFile> file) : fFile(std::move(file)) {
  TDecodeRequest request;
  request.operation = TDecodeOperation::Jpeg;
  request.kind = TPictureKind::Jpeg;
  request.fileName = fFile->Path();
  fRun = std::make_unique<TDecoderRun>(*fFile, request);
  fHeader = fRun->Answer(request).header;
}

TCagedJpeg::~TCagedJpeg() = default;

TDecodedPicture TCagedJpeg::Decode(const TDrawSizes& drawSizes) {
  if (!fRun) return ReadPictureCaged(*fFile, fFile->Path(), TPictureKind::Jpeg, drawSizes);
  const std::unique_ptr<TDecoderRun> run = std::move(fRun);
  run->Tell(DrawSizesText(drawSizes));
  TDecodeRequest request;
  request.operation = TDecodeOperation::Picture;
  request.kind = TPictureKind::Jpeg;
  request.drawSizes = drawSizes;
  request.fileName = fFile->Path();
  return std::move(run->Answer(request).picture);
}
