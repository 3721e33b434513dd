// The fuzz targets' decoder: the readers the decoder program runs, run in
// the fuzzer's own process, with their coverage and the sanitizers, and
// without a budget (the fuzzer's own limits stand for it). Every answer
// goes through the messages the decoder writes and the checks the program
// reads them with, so an honest reader whose answer the program would
// refuse is a finding too.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "DecodeBudget.h"
#include "DecodeMessages.h"
#include "DecoderRun.h"
#include "FileIO.h"
#include "JpegReader.h"
#include "PictureReaders.h"

namespace {

// The messages a reader's size claims make, waiting to be read.
std::vector<std::uint8_t>* gClaims = nullptr;

void TellSize(long long width, long long height) {
  if (gClaims == nullptr) return;
  const std::vector<std::uint8_t> message = SizeMessage(width, height);
  gClaims->insert(gClaims->end(), message.begin(), message.end());
}

}  // namespace

struct TDecoderRun::TState {
  const TOpenedFile& file;
  TDecodeRequest request;
  TJpegBytes bytes;
  bool headerRead = false;
  std::string told;
};

TDecoderRun::TDecoderRun(const TOpenedFile& file, const TDecodeRequest& request)
    : fState(new TState{file, request, {}, false, {}}) {
  fState->bytes.file = &file;
}

TDecoderRun::~TDecoderRun() = default;

TDecodeAnswer TDecoderRun::Answer(const TDecodeRequest& asked) {
  TState& state = *fState;
  std::vector<std::uint8_t> written;
  gClaims = &written;
  ListenForDecodeSizes(TellSize);
  std::vector<std::uint8_t> message;
  try {
    const bool jpeg =
        state.request.operation == TDecodeOperation::JpegHeader || state.request.operation == TDecodeOperation::Jpeg;
    if (jpeg && !state.headerRead) {
      state.headerRead = true;
      message = HeaderMessage(ReadJpegHeader(state.bytes));
    } else {
      TDecodedPicture picture;
      if (jpeg) {
        ReadJpeg(state.bytes, picture, ParseDrawSizes(state.told));
      } else {
        ReadPicture(state.request.kind, state.file, state.request.fileName, picture, state.request.drawSizes);
      }
      message = PictureMessage(picture);
    }
  } catch (...) {
    message = FailureMessage(DecodeFailureOf(std::current_exception()));
  }
  gClaims = nullptr;
  written.insert(written.end(), message.begin(), message.end());

  std::size_t at = 0;
  const auto read = [&](std::uint8_t* into, std::size_t count) {
    if (written.size() - at < count) return false;
    std::memcpy(into, written.data() + at, count);
    at += count;
    return true;
  };
  // Nothing refused here is caught: the program would take an honest
  // reader for a broken decoder.
  TDecodeAnswer answer = ReadDecodeAnswer(read, asked, [](long long, long long) {});
  if (answer.kind == TDecodeAnswer::Failure) RaiseDecodeFailure(answer.failure, state.request.fileName);
  return answer;
}

void TDecoderRun::Tell(const std::string& line) { fState->told = line; }
