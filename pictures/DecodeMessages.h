// How the program and its decoder process talk.
//
// The program asks on the decoder's command line (a request: what to read
// and at which draw sizes); the decoder answers on a pipe with messages:
// every size it is about to decode (ClaimDecodeSize), then one answer: the
// decoded picture, a JPEG's header, or the failure that stopped it. The
// program trusts nothing of what comes back: every number is checked before
// it is used, and nothing larger than the request allows is taken in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DecodedPicture.h"
#include "JpegReader.h"
#include "PictureKind.h"

enum class TDecodeOperation {
  Picture,     // the pixels, kept for the draw sizes
  JpegHeader,  // a JPEG's size and orientation only
  Jpeg,        // a JPEG's header, then its pixels at the draw sizes the
               // program sends once it knows them (DrawSizesText)
};

struct TDecodeRequest {
  TDecodeOperation operation = TDecodeOperation::Picture;
  TPictureKind kind = TPictureKind::Unknown;
  TDrawSizes drawSizes;  // empty: every pixel
  std::string fileName;  // for messages only
};

// The request as command-line arguments, and back. ParseRequest raises
// std::invalid_argument for arguments that are no request.
std::vector<std::string> RequestArguments(const TDecodeRequest& request);
TDecodeRequest ParseRequest(const std::vector<std::string>& arguments);

// Draw sizes as text ("560x376,376x560"; "all" for none), and back;
// ParseDrawSizes raises std::invalid_argument.
std::string DrawSizesText(const TDrawSizes& drawSizes);
TDrawSizes ParseDrawSizes(const std::string& text);

// What stopped a decoder: the failure its reader raised.
struct TDecodeFailure {
  enum Kind : std::uint8_t {
    InvalidGraphic = 1,  // EInvalidGraphic
    Jpeg = 2,            // EJPEG, with libjpeg's message number
    CannotRead = 3,      // EFOpenError
    OutOfMemory = 4,     // the decoder's memory ran out
    Other = 5,
  };
  Kind kind = Other;
  int code = 0;
  std::string message;
};

// The failure `raised` (what a reader threw) as the decoder reports it.
TDecodeFailure DecodeFailureOf(const std::exception_ptr& raised);

// The decoder's messages, each as the bytes it writes.
std::vector<std::uint8_t> SizeMessage(long long width, long long height);
std::vector<std::uint8_t> PictureMessage(const TDecodedPicture& picture);
std::vector<std::uint8_t> HeaderMessage(const TJpegHeader& header);
std::vector<std::uint8_t> FailureMessage(const TDecodeFailure& failure);

// The decoder's answer, as the program reads it.
struct TDecodeAnswer {
  enum Kind { Picture, Header, Failure };
  Kind kind = Failure;
  TDecodedPicture picture;
  TJpegHeader header;
  TDecodeFailure failure;
};

// What came back was no answer: cut short, malformed, or larger than the
// request allows.
class EBadDecodeAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills `into` with exactly `count` bytes of the answer; false when it ends
// first.
using TReadAnswerBytes = std::function<bool(std::uint8_t* into, std::size_t count)>;

// Reads messages until the answer to `request`, telling `onSize` each size
// the decoder claims first. Raises EBadDecodeAnswer. A Jpeg request's first
// answer is its header; its pixels are read as a Picture request's.
TDecodeAnswer ReadDecodeAnswer(const TReadAnswerBytes& read, const TDecodeRequest& request,
                               const std::function<void(long long width, long long height)>& onSize);
