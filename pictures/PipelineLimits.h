// Whether a profile's floating-point pipeline stays within what real
// profiles hold, judged from the tag's bytes before the colour engine reads
// it. Such a pipeline (a multiProcessElement tag: D2B0 and its kin, which
// Little CMS prefers over every other way a profile describes its colours)
// is a list of elements found through a table of offsets. Nothing keeps the
// table from naming one element a million times, nor a curve from having
// 65535 segments; the engine reads each element as often as it is named,
// and runs every colour it samples through every element and segment, so a
// few hundred kilobytes can ask for minutes of work.
//
// Real pipelines are a few curves, a matrix or a table, and curves again,
// with a handful of segments to a curve. Memory is not judged here: the
// context the profile is read in has a budget of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pipeline_limits {

// Elements the pipeline's table may name, counted each time one is named.
inline constexpr std::uint32_t kMaxElements = 64;
// The work one colour costs on its way through the pipeline, counted each
// time an element or curve is named, in units of roughly a nanosecond: a
// curve segment to search, a matrix entry, or a corner of a table's cell
// for one output is 1; each curve, which ends in a power or a logarithm, 32
// more; each element 4 more. The engine takes up to 83521 colours through
// the pipeline when it builds a transform (17 points a side for CMYK), so
// this keeps that to about a tenth of a second.
inline constexpr std::uint64_t kMaxWorkPerColour = 1024;
inline constexpr std::uint64_t kElementWork = 4;
inline constexpr std::uint64_t kCurveWork = 32;
// Channels any element may take or give; the colour engine takes no more.
inline constexpr std::uint32_t kMaxChannels = 15;

}  // namespace pipeline_limits

// True when the tag (`size` bytes from its type signature on) is no
// multiProcessElement pipeline at all, or one within the limits; false for
// one past them, or one whose table or elements lie outside the tag.
bool PipelineWithinLimits(const std::uint8_t* tag, std::size_t size);
