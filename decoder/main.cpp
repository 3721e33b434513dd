// The decoder: reads one picture for the program, in a cage.
//
// The program starts it for every picture file it reads (CagedReading.h),
// hands it the opened file and a pipe, and asks on the command line for the
// picture at its draw sizes or for a JPEG's header. It prepares the readers
// that load parts of themselves from files, shuts itself into its sandbox,
// and only then reads a byte of the picture. It answers with the sizes it is
// about to decode, then the picture or what stopped it
// (DecodeMessages.h), and ends.
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Cage.h"
#include "DecodeBudget.h"
#include "DecodeMessages.h"
#include "DecodedPicture.h"
#include "Exceptions.h"
#include "JpegReader.h"
#include "PictureReaders.h"
#include "Process.h"

namespace {

TCageInside* gCage = nullptr;

// The program sets the decode's budget from the size, and says when it has.
void TellSize(long long width, long long height) {
  if (!gCage->Answer(SizeMessage(width, height)) || !gCage->WaitForGoAhead()) std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = process::Arguments(argc, argv);
  if (arguments.size() < TCageInside::kCageArguments) return 2;
  const std::vector<std::string> tail(arguments.begin() + TCageInside::kCageArguments, arguments.end());
  TDecodeRequest request;
  try {
    request = ParseRequest(tail);
  } catch (const std::exception&) {
    return 2;
  }
  try {
    TCageInside cage(arguments, request.fileName);
    gCage = &cage;
    try {
      // Whether this build reads the kind; for HEIF this loads libheif's
      // decoders, which must happen before the sandbox shuts.
      (void)ReadsKind(request.kind);
      cage.Enter();
      ListenForDecodeSizes(TellSize);
      if (request.operation == TDecodeOperation::JpegHeader || request.operation == TDecodeOperation::Jpeg) {
        TJpegBytes bytes;
        bytes.file = &cage.File();
        cage.Answer(HeaderMessage(ReadJpegHeader(bytes)));
        if (request.operation == TDecodeOperation::Jpeg) {
          // The pixels, once the program knows the sizes it draws them at.
          const std::string sizes = cage.Listen();
          if (sizes.empty()) return 0;
          TDecodedPicture picture;
          ReadJpeg(bytes, picture, ParseDrawSizes(sizes));
          cage.Answer(PictureMessage(picture));
        }
      } else {
        TDecodedPicture picture;
        ReadPicture(request.kind, cage.File(), request.fileName, picture, request.drawSizes);
        cage.Answer(PictureMessage(picture));
      }
    } catch (...) {
      cage.Answer(FailureMessage(DecodeFailureOf(std::current_exception())));
    }
  } catch (const std::exception&) {
    // No cage to answer in: the program sees the answer end.
    return 1;
  }
  return 0;
}
