#include "CagedReading.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "DecodeMessages.h"
#include "DecoderRun.h"
#include "Exceptions.h"
#include "FileIO.h"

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

void RaiseDecodeFailure(const TDecodeFailure& failure, const std::string& fileName) {
  switch (failure.kind) {
    case TDecodeFailure::InvalidGraphic:
      throw EInvalidGraphic(failure.message);
    case TDecodeFailure::Jpeg:
      throw EJPEG(failure.code);
    case TDecodeFailure::CannotRead:
      throw EFOpenError(failure.message);
    case TDecodeFailure::OutOfMemory:
      throw EInvalidGraphic(FormatText(kPictureTooCostlyText, {fileName}));
    case TDecodeFailure::Other:
      break;
  }
  throw Exception(failure.message);
}
