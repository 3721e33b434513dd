// What decoding a HEIF picture will cost, told before anything is decoded.
//
// A HEIF file states its picture's size (its ispe property), but what the
// decoders make is the size coded in each image's own stream (an HEVC
// sequence parameter set, an AV1 sequence header), which may be far larger;
// a grid is made of tiles, each an image of its own, as many and as large
// as the file likes. libheif decodes every one of them whole before it
// looks at any size. So the images are measured first: libheif is asked for
// the picture once with decoders of ours that read each image's size with
// libde265 or dav1d and decode nothing, and the sizes are judged.
#pragma once

#include <libheif/heif.h>

#include "PictureKind.h"

// Raises EInvalidGraphic when an image of `primary` (itself, a tile, its
// transparency) is coded larger than the picture's stated size allows
// (kContentsBeyondStatedSizeText), or its images together are far more
// than the picture needs (kTilesBeyondSizeText). Returns libheif's error
// when libheif fails the measuring, for the caller to say what it means;
// the picture is then not to be decoded. Tightens the context's size limit
// to the stated size first (rounded up to kHeifSmallestSideLimit, by which
// a grid's last tiles may reach past its edges), so that a grid or overlay
// is never made much larger than it says.
heif_error CheckHeifCodedSizes(heif_context* context, const heif_image_handle* primary, TPictureKind kind);

// Each coded side may be this much past the stated one (HEVC codes whole
// blocks of up to 64 pixels), and never less than this: an image that
// small costs nothing to decode, whatever the picture says.
inline constexpr int kHeifCodedSideSlack = 64;
inline constexpr int kHeifSmallestSideLimit = 1024;
// All the images together may cover the picture this many times over (a
// grid's last tiles reach past its edges), plus kHeifCoverageAllowance
// pixels; twice that with transparency, which is an image of its own.
inline constexpr double kHeifCoverage = 1.5;
inline constexpr long long kHeifCoverageAllowance = 4LL * 1024 * 1024;
// The most images one picture may be made of: a 48-megapixel phone photo
// is 192 tiles, with its transparency twice that.
inline constexpr int kMaxHeifImages = 1024;
