#include "CodePointProfile.h"

#include <lcms2.h>

namespace {

void IgnoreError(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* /*text*/) {}

// The transfer's decoding curve (code value to light) as Little CMS's
// parametric curve of type 4, Y = (aX + b)^g above d and cX below, or of
// type 1, Y = X^g; false for a transfer it does not model.
bool CurveFor(int transfer, cmsInt32Number& type, cmsFloat64Number (&parameters)[5]) {
  switch (transfer) {
    case 1:   // BT.709
    case 6:   // BT.601
    case 14:  // BT.2020, 10 bits
    case 15:  // BT.2020, 12 bits
      type = 4;
      parameters[0] = 1.0 / 0.45;
      parameters[1] = 1.0 / 1.099;
      parameters[2] = 0.099 / 1.099;
      parameters[3] = 1.0 / 4.5;
      parameters[4] = 0.081;
      return true;
    case 7:  // SMPTE 240M
      type = 4;
      parameters[0] = 1.0 / 0.45;
      parameters[1] = 1.0 / 1.1115;
      parameters[2] = 0.1115 / 1.1115;
      parameters[3] = 1.0 / 4.0;
      parameters[4] = 0.0913;
      return true;
    case 2:   // unspecified: as a screen takes it
    case 13:  // sRGB
      type = 4;
      parameters[0] = 2.4;
      parameters[1] = 1.0 / 1.055;
      parameters[2] = 0.055 / 1.055;
      parameters[3] = 1.0 / 12.92;
      parameters[4] = 0.04045;
      return true;
    case 4:
    case 5:
    case 8:
      type = 1;
      parameters[0] = transfer == 4 ? 2.2 : transfer == 5 ? 2.8 : 1.0;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<std::uint8_t> ProfileForCodePoints(const TChromaticities& primaries, int transfer) {
  cmsInt32Number type = 0;
  cmsFloat64Number parameters[5] = {};
  if (!CurveFor(transfer, type, parameters)) return {};
  const bool sane = primaries.whiteY > 0 && primaries.redY > 0 && primaries.greenY > 0 && primaries.blueY > 0;
  if (!sane) return {};
  std::vector<std::uint8_t> bytes;
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (context == nullptr) return bytes;
  cmsSetLogErrorHandlerTHR(context, IgnoreError);
  cmsToneCurve* curve = cmsBuildParametricToneCurve(context, type, parameters);
  const cmsCIExyY white = {primaries.whiteX, primaries.whiteY, 1.0};
  const cmsCIExyYTRIPLE colourants = {{primaries.redX, primaries.redY, 1.0},
                                      {primaries.greenX, primaries.greenY, 1.0},
                                      {primaries.blueX, primaries.blueY, 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = curve != nullptr ? cmsCreateRGBProfileTHR(context, &white, &colourants, curves) : nullptr;
  cmsUInt32Number size = 0;
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) != 0 && size > 0) {
    bytes.resize(size);
    if (cmsSaveProfileToMem(profile, bytes.data(), &size) == 0) bytes.clear();
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  if (curve != nullptr) cmsFreeToneCurve(curve);
  cmsDeleteContext(context);
  return bytes;
}

std::optional<TChromaticities> ChromaticitiesOfCodePoint(int primaries) {
  // Red, green, blue and white (x, y), as H.273's table gives them.
  constexpr double kD65[2] = {0.3127, 0.3290};
  constexpr double kC[2] = {0.310, 0.316};
  switch (primaries) {
    case 1:  // BT.709, sRGB
    case 2:  // unspecified
      return kSrgbChromaticities;
    case 4:  // BT.470 System M
      return TChromaticities{0.67, 0.33, 0.21, 0.71, 0.14, 0.08, kC[0], kC[1]};
    case 5:  // BT.470 System B, G; BT.601 625 lines
      return TChromaticities{0.64, 0.33, 0.29, 0.60, 0.15, 0.06, kD65[0], kD65[1]};
    case 6:  // BT.601 525 lines, SMPTE 170M
    case 7:  // SMPTE 240M
      return TChromaticities{0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65[0], kD65[1]};
    case 8:  // generic film
      return TChromaticities{0.681, 0.319, 0.243, 0.692, 0.145, 0.049, kC[0], kC[1]};
    case 9:  // BT.2020, BT.2100
      return TChromaticities{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, kD65[0], kD65[1]};
    case 11:  // SMPTE RP 431-2 (DCI-P3)
      return TChromaticities{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};
    case 12:  // SMPTE EG 432-1 (Display P3)
      return TChromaticities{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65[0], kD65[1]};
    case 22:  // EBU Tech. 3213-E
      return TChromaticities{0.630, 0.340, 0.295, 0.605, 0.155, 0.077, kD65[0], kD65[1]};
    default:
      return std::nullopt;
  }
}
