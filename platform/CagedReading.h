// Pictures read from files in the decoder process (decoder/): the program
// itself never runs a decoder on a stranger's bytes. The decoder is handed
// the opened file and nothing else, may spend what the picture's size
// honestly takes (DecodeBudget.h), and hands back only the rows and
// columns the window draws.
#pragma once

#include <memory>
#include <string>

#include "DecodedPicture.h"
#include "JpegReader.h"
#include "PictureKind.h"

class TOpenedFile;

// ReadPicture (PictureReaders.h) in the decoder, raising what it raises;
// and EInvalidGraphic naming the file when the decoder ran out of its time
// or memory (kPictureTooCostlyText) or ended without an answer
// (kPictureDecoderFailedText); Exception when there is no decoder.
TDecodedPicture ReadPictureCaged(const TOpenedFile& file, const std::string& fileName, TPictureKind kind,
                                 const TDrawSizes& drawSizes);

class TDecoderRun;

// A JPEG read in one decoder: its header when it is opened, its pixels once
// the draw sizes are known, without starting a second decoder for them.
class TCagedJpeg {
 public:
  // Starts the decoder on `file` and reads the header (ReadJpegHeader,
  // JpegReader.h), failing as ReadPictureCaged does.
  explicit TCagedJpeg(std::shared_ptr<TOpenedFile> file);
  ~TCagedJpeg();
  TCagedJpeg(const TCagedJpeg&) = delete;
  TCagedJpeg& operator=(const TCagedJpeg&) = delete;

  const TJpegHeader& Header() const { return fHeader; }
  // The pixels at `drawSizes`: from the decoder that read the header the
  // first time, from a new one after.
  TDecodedPicture Decode(const TDrawSizes& drawSizes);

 private:
  std::shared_ptr<TOpenedFile> fFile;
  std::unique_ptr<TDecoderRun> fRun;
  TJpegHeader fHeader;
};
