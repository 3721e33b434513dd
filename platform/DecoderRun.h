// One decoder at work on one file, and the answers it gives: the program's
// side of the conversation DecodeMessages.h describes. DecoderRun.cpp runs
// the decoder program in its cage; the fuzz targets link a twin that runs
// the same readers in their own process (fuzz/InProcessDecoderRun.cpp), so
// that what they find is the readers' own.
#pragma once

#include <memory>
#include <string>

#include "DecodeMessages.h"
#include "PictureKind.h"

class TOpenedFile;

class TDecoderRun {
 public:
  TDecoderRun(const TOpenedFile& file, const TDecodeRequest& request);
  ~TDecoderRun();
  TDecoderRun(const TDecoderRun&) = delete;
  TDecoderRun& operator=(const TDecoderRun&) = delete;

  // The decoder's next answer to `asked`. A failure it reports is raised as
  // its reader raised it; its running out of time or memory, or ending
  // without an answer, as EInvalidGraphic naming the file
  // (kPictureTooCostlyText, kPictureDecoderFailedText).
  TDecodeAnswer Answer(const TDecodeRequest& asked);

  // Sends the decoder a line (a Jpeg request's draw sizes).
  void Tell(const std::string& line);

 private:
  struct TState;
  std::unique_ptr<TState> fState;
};

// Raises the failure a decoder reported, as its reader raised it; the
// decoder's memory running out as EInvalidGraphic naming `fileName`.
[[noreturn]] void RaiseDecodeFailure(const TDecodeFailure& failure, const std::string& fileName);

// The decoder program that reads `kind`: HEIC, AVIF and JPEG XL have one of
// their own (decoder/CMakeLists.txt says why).
std::string DecoderProgramFor(TPictureKind kind);
