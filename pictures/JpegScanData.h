// How much picture data a JPEG file holds: the entropy-coded bytes inside
// its scans. Comment and application segments, and junk between segments,
// hold no pixels, so padding a file with them adds nothing here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Copies up to `count` bytes from `offset` of the file into `into`; returns
// how many it copied, 0 at the end of the file.
using TByteReader = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;

// Bytes inside the scans of the JPEG file that `read` gives (from its start
// of image), walking its segments as a decoder does. Counting stops once
// `enough` bytes are found, so a real photo is only read a little way in.
long long CountScanBytes(const TByteReader& read, long long enough);
