// What decoding a picture may cost, and the moment a reader learns how large
// the picture it is about to decode is.
//
// Readers run in a decoder process of their own (see decoder/), which the
// program gives only so much processor time and memory: a little to read a
// file's header, then, once the header has said how large the picture is,
// what a picture of that size and kind honestly takes, several times over.
// A file whose header understates what decoding it costs runs out of its
// budget early instead of costing minutes and gigabytes.
#pragma once

#include "PictureKind.h"

// Called by a reader when it knows the size of what it is about to decode,
// before decoding any pixels (TPictureBuilder and CheckWholePictureSize do
// it for every reader). Whoever listens hears each size, in the order they
// come.
void ClaimDecodeSize(long long width, long long height);

using TDecodeSizeListener = void (*)(long long width, long long height);
// Sets the one listener; null when nobody listens (the default).
void ListenForDecodeSizes(TDecodeSizeListener listener);

struct TDecodeBudget {
  double cpuSeconds = 0;
  long long memoryBytes = 0;
};

// What reading a file's header may cost, before its size is known.
inline constexpr TDecodeBudget kHeaderBudget{1.0, 128LL << 20};
// The most any picture may cost, whatever it claims.
inline constexpr TDecodeBudget kLargestBudget{120.0, 3LL << 30};

// What decoding a picture of `kind` with `pixels` pixels may cost: four
// times the processor time and twice the memory an honest picture of that
// size and kind takes on a machine of today, so that slower machines still
// read every honest photo, plus the header's budget; never more than
// kLargestBudget.
TDecodeBudget DecodeBudgetFor(TPictureKind kind, long long pixels);
