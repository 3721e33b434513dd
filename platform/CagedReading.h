// Pictures read from files in the decoder process (decoder/): the program
// itself never runs a decoder on a stranger's bytes. The decoder is handed
// the opened file and nothing else, may spend what the picture's size
// honestly takes (DecodeBudget.h), and hands back only the rows and
// columns the window draws.
#pragma once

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

// ReadJpegHeader (JpegReader.h) in the decoder, failing as above.
TJpegHeader ReadJpegHeaderCaged(const TOpenedFile& file, const std::string& fileName);

// The decoder program that reads `kind`: HEIC and AVIF have one of their
// own (decoder/CMakeLists.txt says why).
std::string DecoderProgramFor(TPictureKind kind);
