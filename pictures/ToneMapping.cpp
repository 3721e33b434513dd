#include "ToneMapping.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <lcms2.h>

#include "CmsMemoryBudget.h"
#include "ColourProfile.h"

namespace {

// ITU-R BT.2100's perceptual quantizer (SMPTE ST 2084).
constexpr double kM1 = 2610.0 / 16384.0;
constexpr double kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0;
constexpr double kC2 = 2413.0 / 4096.0 * 32.0;
constexpr double kC3 = 2392.0 / 4096.0 * 32.0;
constexpr double kPqPeak = 10000.0;  // cd/m² at code value 1

// Its hybrid log-gamma, on the reference display of 1000 cd/m².
constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 1.0 - 4.0 * kHlgA;
const double kHlgC = 0.5 - kHlgA * std::log(4.0 * kHlgA);
constexpr double kHlgDisplayPeak = 1000.0;
constexpr double kHlgSystemGamma = 1.2;

// ITU-R BT.2408's reference white: the paper's white.
constexpr double kReferenceWhite = 203.0;

// PQ's code value to light in cd/m².
double PqToLight(double code) {
  const double p = std::pow(std::clamp(code, 0.0, 1.0), 1.0 / kM2);
  return kPqPeak * std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1.0 / kM1);
}

// Light in cd/m² to PQ's code value.
double LightToPq(double light) {
  const double y = std::pow(std::clamp(light / kPqPeak, 0.0, 1.0), kM1);
  return std::pow((kC1 + kC2 * y) / (1.0 + kC3 * y), kM2);
}

// HLG's code value to scene light, 0 to 1 (the inverse of its OETF).
double HlgToScene(double code) {
  code = std::clamp(code, 0.0, 1.0);
  return code <= 0.5 ? code * code / 3.0 : (std::exp((code - kHlgC) / kHlgA) + kHlgB) / 12.0;
}

double SrgbEncoded(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// ITU-R BT.2390's EETF for a source whose brightest light is `peak` times
// reference white and a target whose brightest is reference white, both
// black at zero: `light` (relative to reference white) as the target shows
// it.
double Shoulder(double light, double peak) {
  const double sourcePq = LightToPq(peak * kReferenceWhite);
  const double e1 = LightToPq(light * kReferenceWhite) / sourcePq;
  const double maxLum = LightToPq(kReferenceWhite) / sourcePq;
  const double knee = 1.5 * maxLum - 0.5;
  if (e1 < knee) return light;
  const double t = (e1 - knee) / (1.0 - knee);
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double e2 = (2 * t3 - 3 * t2 + 1) * knee + (t3 - 2 * t2 + t) * (1 - knee) + (-2 * t3 + 3 * t2) * maxLum;
  return PqToLight(e2 * sourcePq) / kReferenceWhite;
}

using TMatrix = std::array<std::array<double, 3>, 3>;

// Columns are red, green, blue: matrix[row][column].
TMatrix Inverse(const TMatrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  TMatrix inverse{};
  if (det == 0) return inverse;
  inverse[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  inverse[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  inverse[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  inverse[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  inverse[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  inverse[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  inverse[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  inverse[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  inverse[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return inverse;
}

void IgnoreError(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* /*text*/) {}

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using TProfile = std::unique_ptr<void, ProfileCloser>;

// The colorants of a matrix-shaper profile; false when it has none.
bool ColorantsOf(cmsHPROFILE profile, std::array<std::array<double, 3>, 3>& colorants) {
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
    if (xyz == nullptr || !std::isfinite(xyz->X) || !std::isfinite(xyz->Y) || !std::isfinite(xyz->Z)) return false;
    colorants[static_cast<std::size_t>(c)] = {xyz->X, xyz->Y, xyz->Z};
  }
  return true;
}

// The colorants Little CMS gives an RGB profile with these primaries
// (adapted to D50 as it adapts every profile's).
std::optional<std::array<std::array<double, 3>, 3>> ColorantsOf(const TChromaticities& primaries) {
  const bool sane = primaries.whiteY > 0 && primaries.redY > 0 && primaries.greenY > 0 && primaries.blueY > 0;
  if (!sane) return std::nullopt;
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (context == nullptr) return std::nullopt;
  cmsSetLogErrorHandlerTHR(context, IgnoreError);
  std::optional<std::array<std::array<double, 3>, 3>> result;
  {
    cmsToneCurve* linear = cmsBuildGamma(context, 1.0);
    const cmsCIExyY white = {primaries.whiteX, primaries.whiteY, 1.0};
    const cmsCIExyYTRIPLE colourants = {{primaries.redX, primaries.redY, 1.0},
                                        {primaries.greenX, primaries.greenY, 1.0},
                                        {primaries.blueX, primaries.blueY, 1.0}};
    cmsToneCurve* curves[3] = {linear, linear, linear};
    const TProfile profile(linear != nullptr ? cmsCreateRGBProfileTHR(context, &white, &colourants, curves) : nullptr);
    std::array<std::array<double, 3>, 3> colorants{};
    if (profile && ColorantsOf(profile.get(), colorants)) result = colorants;
    if (linear != nullptr) cmsFreeToneCurve(linear);
  }
  cmsDeleteContext(context);
  return result;
}

// The luminance of red, green and blue at full signal, white being 1, from
// their chromaticities and white's (SMPTE RP 177's normalised primary
// matrix, its second row).
std::array<double, 3> LuminanceOf(const TChromaticities& p) {
  const double x[3] = {p.redX, p.greenX, p.blueX};
  const double y[3] = {p.redY, p.greenY, p.blueY};
  TMatrix primaries{};
  for (std::size_t c = 0; c < 3; ++c) {
    primaries[0][c] = x[c] / y[c];
    primaries[1][c] = 1.0;
    primaries[2][c] = (1.0 - x[c] - y[c]) / y[c];
  }
  const double white[3] = {p.whiteX / p.whiteY, 1.0, (1.0 - p.whiteX - p.whiteY) / p.whiteY};
  const TMatrix inverse = Inverse(primaries);
  std::array<double, 3> luminance{};
  for (std::size_t c = 0; c < 3; ++c) {
    luminance[c] = inverse[c][0] * white[0] + inverse[c][1] * white[1] + inverse[c][2] * white[2];
  }
  return luminance;
}

// The luminance of a profile's red, green and blue: their colorants'
// brightness, with the chromatic adaptation to D50 its "chad" tag records
// undone where it has one.
std::array<double, 3> LuminanceOf(cmsHPROFILE profile, const std::array<std::array<double, 3>, 3>& colorants) {
  std::array<double, 3> luminance = {colorants[0][1], colorants[1][1], colorants[2][1]};
  const auto* adaptation = static_cast<const cmsFloat64Number*>(cmsReadTag(profile, cmsSigChromaticAdaptationTag));
  if (adaptation == nullptr) return luminance;
  TMatrix chad{};
  for (std::size_t i = 0; i < 9; ++i) {
    if (!std::isfinite(adaptation[i])) return luminance;
    chad[i / 3][i % 3] = adaptation[i];
  }
  const TMatrix undo = Inverse(chad);
  if (undo[1][0] == 0 && undo[1][1] == 0 && undo[1][2] == 0) return luminance;
  for (std::size_t c = 0; c < 3; ++c) {
    luminance[c] = undo[1][0] * colorants[c][0] + undo[1][1] * colorants[c][1] + undo[1][2] * colorants[c][2];
  }
  return luminance;
}

// How closely a profile's tone curve must follow PQ's or HLG's: libjxl
// writes them as tables of 4096 16-bit values.
bool Follows(const cmsToneCurve* curve, double (*transfer)(double)) {
  if (curve == nullptr) return false;
  for (int i = 1; i <= 20; ++i) {
    const double code = i / 20.0;
    const double want = transfer(code);
    const double got = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(code));
    if (!(std::fabs(got - want) <= 0.01 * want + 4.0 / 65535.0)) return false;
  }
  return true;
}

double PqRelative(double code) { return PqToLight(code) / kPqPeak; }

}  // namespace

std::optional<THdrSignal> HdrSignalOfCodePoints(const TChromaticities& primaries, int transfer) {
  if (transfer != 16 && transfer != 18) return std::nullopt;
  const auto colorants = ColorantsOf(primaries);
  if (!colorants) return std::nullopt;
  return THdrSignal{transfer == 16 ? THdrTransfer::PQ : THdrTransfer::HLG, *colorants, LuminanceOf(primaries)};
}

std::optional<THdrSignal> HdrSignalOfProfile(const std::vector<std::uint8_t>& profile) {
  if (profile.empty()) return std::nullopt;
  TCmsMemoryBudget memory(kProfileMemoryBudget);
  const cmsContext context = memory.Context();
  if (context == nullptr) return std::nullopt;
  cmsSetLogErrorHandlerTHR(context, IgnoreError);
  const TProfile opened(
      cmsOpenProfileFromMemTHR(context, profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  if (!opened || !ProfilePipelinesWithinLimits(opened.get()) || cmsGetColorSpace(opened.get()) != cmsSigRgbData) {
    return std::nullopt;
  }
  THdrSignal signal;
  const auto* described = static_cast<const cmsVideoSignalType*>(cmsReadTag(opened.get(), cmsSigcicpTag));
  if (described != nullptr) {
    // The code points, where the profile has them, say it all.
    if (described->TransferCharacteristics != 16 && described->TransferCharacteristics != 18) return std::nullopt;
    signal.transfer = described->TransferCharacteristics == 16 ? THdrTransfer::PQ : THdrTransfer::HLG;
    const auto primaries = ChromaticitiesOfCodePoint(described->ColourPrimaries);
    if (ColorantsOf(opened.get(), signal.colorants)) {
      signal.luminance = primaries ? LuminanceOf(*primaries) : LuminanceOf(opened.get(), signal.colorants);
      return signal;
    }
    const auto colorants = primaries ? ColorantsOf(*primaries) : std::nullopt;
    if (!colorants) return std::nullopt;
    signal.colorants = *colorants;
    signal.luminance = LuminanceOf(*primaries);
    return signal;
  }
  if (!cmsIsMatrixShaper(opened.get()) || !ColorantsOf(opened.get(), signal.colorants)) return std::nullopt;
  signal.luminance = LuminanceOf(opened.get(), signal.colorants);
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (const THdrTransfer transfer : {THdrTransfer::PQ, THdrTransfer::HLG}) {
    bool all = true;
    for (const cmsTagSignature tag : curves) {
      all = all && Follows(static_cast<const cmsToneCurve*>(cmsReadTag(opened.get(), tag)),
                           transfer == THdrTransfer::PQ ? PqRelative : HlgToScene);
    }
    if (all) {
      signal.transfer = transfer;
      return signal;
    }
  }
  return std::nullopt;
}

TToneMapping::TToneMapping(const THdrSignal& signal, std::uint16_t peak) : fHlg(signal.transfer == THdrTransfer::HLG) {
  fLinear.resize(65536);
  for (std::size_t code = 0; code < fLinear.size(); ++code) {
    const double value = static_cast<double>(code) / 65535.0;
    fLinear[code] = static_cast<float>(fHlg ? HlgToScene(value) : PqToLight(value) / kReferenceWhite);
  }
  const double peakCode = peak / 65535.0;
  fPeak = fHlg ? kHlgDisplayPeak / kReferenceWhite * std::pow(HlgToScene(peakCode), kHlgSystemGamma)
               : PqToLight(peakCode) / kReferenceWhite;
  fLuminance = signal.luminance;

  // sRGB's own colorants, as Little CMS has them: the picture's light to
  // sRGB's is the one's colorants and then the inverse of the other's.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  std::array<std::array<double, 3>, 3> srgbColorants{};
  if (srgb != nullptr) {
    ColorantsOf(srgb, srgbColorants);
    cmsCloseProfile(srgb);
  }
  TMatrix toXyz{};
  TMatrix fromSrgb{};
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t column = 0; column < 3; ++column) {
      toXyz[row][column] = signal.colorants[column][row];
      fromSrgb[row][column] = srgbColorants[column][row];
    }
  }
  const TMatrix toSrgb = Inverse(fromSrgb);
  fSrgbLuminance = LuminanceOf(kSrgbChromaticities);
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t column = 0; column < 3; ++column) {
      double sum = 0;
      for (std::size_t k = 0; k < 3; ++k) sum += toSrgb[row][k] * toXyz[k][column];
      fToSrgb[row][column] = sum;
    }
  }

  // Brighter than reference white: the shoulder, in fine steps over the
  // picture's range of light.
  if (fPeak > 1.0) {
    constexpr int kSteps = 16384;
    fShoulder.resize(kSteps + 1);
    for (int i = 0; i <= kSteps; ++i) {
      fShoulder[static_cast<std::size_t>(i)] = static_cast<float>(Shoulder(fPeak * i / kSteps, fPeak));
    }
  }
  fEncode.resize(65536);
  for (std::size_t i = 0; i < fEncode.size(); ++i) {
    fEncode[i] = static_cast<std::uint8_t>(std::lrint(255.0 * SrgbEncoded(static_cast<double>(i) / 65535.0)));
  }
}

std::array<double, 3> TToneMapping::LinearSrgb(const std::uint16_t* rgb) const {
  double light[3] = {fLinear[rgb[0]], fLinear[rgb[1]], fLinear[rgb[2]]};
  if (fHlg) {
    // The reference display's system gamma, on the scene's luminance.
    const double luminance = fLuminance[0] * light[0] + fLuminance[1] * light[1] + fLuminance[2] * light[2];
    const double gain =
        luminance > 0 ? kHlgDisplayPeak / kReferenceWhite * std::pow(luminance, kHlgSystemGamma - 1.0) : 0.0;
    for (double& value : light) value *= gain;
  }
  const double largest = std::max({light[0], light[1], light[2]});
  if (!fShoulder.empty() && largest > 0) {
    const double at = std::min(largest / fPeak, 1.0) * static_cast<double>(fShoulder.size() - 1);
    const auto step = std::min(static_cast<std::size_t>(at), fShoulder.size() - 2);
    const double part = at - static_cast<double>(step);
    const double shown = fShoulder[step] + part * (fShoulder[step + 1] - fShoulder[step]);
    for (double& value : light) value *= shown / largest;
  } else if (largest > 1.0) {
    // One of the few pixels brighter than the peak of a picture no brighter
    // than its white: white's light, its hue kept.
    for (double& value : light) value /= largest;
  }
  std::array<double, 3> srgb{};
  for (std::size_t row = 0; row < 3; ++row) {
    srgb[row] = fToSrgb[row][0] * light[0] + fToSrgb[row][1] * light[1] + fToSrgb[row][2] * light[2];
  }
  // Beyond sRGB's colours (or its white): towards the gray of the same
  // luminance, as far as it takes.
  const double lowest = std::min({srgb[0], srgb[1], srgb[2]});
  const double highest = std::max({srgb[0], srgb[1], srgb[2]});
  if (lowest < 0.0 || highest > 1.0) {
    const double luminance =
        std::clamp(fSrgbLuminance[0] * srgb[0] + fSrgbLuminance[1] * srgb[1] + fSrgbLuminance[2] * srgb[2], 0.0, 1.0);
    double keep = 1.0;
    if (lowest < 0.0) keep = std::min(keep, luminance / (luminance - lowest));
    if (highest > 1.0) keep = std::min(keep, (1.0 - luminance) / (highest - luminance));
    for (double& value : srgb) value = std::clamp(luminance + keep * (value - luminance), 0.0, 1.0);
  }
  return srgb;
}

void TToneMapping::ToSrgb(const std::uint16_t* codes, int colours, std::size_t stride, std::uint8_t* bgr,
                          int count) const {
  for (int i = 0; i < count; ++i, codes += stride, bgr += 3) {
    const std::uint16_t rgb[3] = {codes[0], codes[colours == 1 ? 0 : 1], codes[colours == 1 ? 0 : 2]};
    const std::array<double, 3> srgb = LinearSrgb(rgb);
    for (int c = 0; c < 3; ++c)
      bgr[2 - c] = fEncode[static_cast<std::size_t>(std::lrint(srgb[static_cast<std::size_t>(c)] * 65535.0))];
  }
}
