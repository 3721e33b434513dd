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
