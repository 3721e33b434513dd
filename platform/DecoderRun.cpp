#include "DecoderRun.h"

#include <string>
#include <utility>

#include "Cage.h"
#include "DecodeBudget.h"
#include "Exceptions.h"
#include "FileIO.h"

namespace {

EInvalidGraphic TooCostly(const std::string& fileName) {
  return EInvalidGraphic(FormatText(kPictureTooCostlyText, {fileName}));
}

std::string ProgramFor(TPictureKind kind) {
  const std::string name = DecoderProgramFor(kind);
  std::string program = HelperProgramPath(name);
  if (program.empty()) throw Exception(FormatText(kDecoderMissingText, {name}));
  return program;
}

}  // namespace

struct TDecoderRun::TState {
  TState(const TOpenedFile& file, const TDecodeRequest& request)
      : request(request),
        cage(ProgramFor(request.kind), RequestArguments(request), file,
             {kHeaderBudget.cpuSeconds, kHeaderBudget.memoryBytes},
             {kLargestBudget.cpuSeconds, kLargestBudget.memoryBytes}) {}

  TDecodeRequest request;
  TCage cage;
  long long largest = 0;
};

TDecoderRun::TDecoderRun(const TOpenedFile& file, const TDecodeRequest& request)
    : fState(std::make_unique<TState>(file, request)) {}

TDecoderRun::~TDecoderRun() = default;

TDecodeAnswer TDecoderRun::Answer(const TDecodeRequest& asked) {
  TState& state = *fState;
  const auto onSize = [&state](long long width, long long height) {
    const long long pixels = width * height;
    // Once the decoder says how large the picture is, it may spend what a
    // picture of that size takes; never less than it was given already.
    if (pixels > state.largest) {
      state.largest = pixels;
      const TDecodeBudget budget = DecodeBudgetFor(state.request.kind, pixels);
      state.cage.SetLimits({budget.cpuSeconds, budget.memoryBytes});
    }
    // It waits for its new limits before it decodes on.
    state.cage.GoAhead();
  };
  TDecodeAnswer answer;
  try {
    answer = ReadDecodeAnswer([&state](std::uint8_t* into, std::size_t count) { return state.cage.Read(into, count); },
                              asked, onSize);
  } catch (const EBadDecodeAnswer&) {
    switch (state.cage.Finish()) {
      case TCageEnd::OverTime:
      case TCageEnd::OverMemory:
        throw TooCostly(state.request.fileName);
      case TCageEnd::Crashed:
      case TCageEnd::Exited:
        break;
    }
    throw EInvalidGraphic(FormatText(kPictureDecoderFailedText, {state.request.fileName}));
  }
  if (answer.kind != TDecodeAnswer::Failure) return answer;
  state.cage.Finish();
  RaiseDecodeFailure(answer.failure, state.request.fileName);
}

void TDecoderRun::Tell(const std::string& line) { fState->cage.Tell(line); }
