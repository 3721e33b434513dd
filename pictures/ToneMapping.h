// Pictures of high dynamic range, coded with ITU-R BT.2100's perceptual
// quantizer (PQ) or hybrid log-gamma (HLG), as photo viewers show them on a
// screen of standard range: the picture's reference white (203 cd/m², ITU-R
// BT.2408) is the paper's white, and whatever is brighter is brought under
// it by ITU-R BT.2390's EETF, a soft shoulder in PQ's terms from the
// picture's brightest pixels (HdrPictureRows.h) down to that white. Below the shoulder's knee
// nothing changes, so a picture no brighter than its reference white (one
// made from a picture of standard range) comes out as that picture was.
// Colours are scaled as a whole (by their largest component), so that they
// keep their hue, and colours beyond sRGB's are brought into it at the same
// luminance.
//
// HLG is shown as on its reference display of 1000 cd/m² (system gamma
// 1.2); PQ is absolute. Gain maps, which some photos add to a picture of
// standard range, are not read: such a photo shows its standard picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "CodePointProfile.h"

enum class THdrTransfer { PQ, HLG };

// A picture's colours of high dynamic range: its transfer, what its red,
// green and blue are, as CIE XYZ adapted to D50 (as an ICC profile's
// colorants give them; white has Y = 1), and their share of its luminance
// (for HLG's system gamma).
struct THdrSignal {
  THdrTransfer transfer = THdrTransfer::PQ;
  std::array<std::array<double, 3>, 3> colorants{};  // red, green, blue; each X, Y, Z
  std::array<double, 3> luminance{};                 // red, green, blue
};

// The signal ITU-T H.273's code points describe: `transfer` 16 (PQ) or 18
// (HLG) with these primaries; none for any other transfer, or primaries
// that describe no colours.
std::optional<THdrSignal> HdrSignalOfCodePoints(const TChromaticities& primaries, int transfer);

// The signal an ICC profile describes, where Little CMS can tell: an RGB
// profile with a "cicp" tag that says PQ or HLG, or whose tone curves are
// PQ's or HLG's (as libjxl writes them). None for any other profile, and
// for one past the limits ColourProfile.h keeps.
std::optional<THdrSignal> HdrSignalOfProfile(const std::vector<std::uint8_t>& profile);

// Pixels of one picture to sRGB, for the largest colour code value of its
// brightest pixels.
class TToneMapping {
 public:
  // `peak`: that code value, 0 to 65535.
  TToneMapping(const THdrSignal& signal, std::uint16_t peak);

  // `count` pixels of code values (0 to 65535), `stride` samples apart, of
  // which the first `colours` are red, green and blue (or 1: gray), to
  // blue-green-red sRGB bytes.
  void ToSrgb(const std::uint16_t* codes, int colours, std::size_t stride, std::uint8_t* bgr, int count) const;

 private:
  // sRGB's linear red, green and blue of one pixel, 0 to 1.
  std::array<double, 3> LinearSrgb(const std::uint16_t* rgb) const;

  bool fHlg;
  std::vector<float> fLinear;          // per code value: light, relative to reference white (HLG: scene light)
  std::array<double, 3> fLuminance{};  // of the picture's red, green, blue (HLG's system gamma)
  std::array<std::array<double, 3>, 3> fToSrgb{};  // linear light to sRGB's linear light
  std::array<double, 3> fSrgbLuminance{};          // of sRGB's red, green, blue
  double fPeak = 0;                                // the brightest light, relative to reference white
  std::vector<float> fShoulder;                    // light to light, over 0 to fPeak; empty for none
  std::vector<std::uint8_t> fEncode;               // sRGB's linear light in 65536 steps to its bytes
};
