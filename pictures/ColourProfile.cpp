#include "ColourProfile.h"

#include <cmath>
#include <cstring>

#include <lcms2.h>

#include "CmsMemoryBudget.h"
#include "PipelineLimits.h"

namespace {

// Little CMS reports what it refuses here; a photo with a profile it
// refuses loads without the profile, and nothing is shown.
void IgnoreError(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* /*text*/) {}

// Closes a profile when it goes.
struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using TProfile = std::unique_ptr<void, ProfileCloser>;

bool SameXYZ(const cmsCIEXYZ* a, const cmsCIEXYZ* b) {
  constexpr double kTolerance = 0.002;
  return a != nullptr && b != nullptr && std::fabs(a->X - b->X) <= kTolerance && std::fabs(a->Y - b->Y) <= kTolerance &&
         std::fabs(a->Z - b->Z) <= kTolerance;
}

bool SameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
  if (a == nullptr || b == nullptr) return false;
  for (int i = 0; i <= 255; ++i) {
    const float x = static_cast<float>(i) / 255.0F;
    if (std::fabs(cmsEvalToneCurveFloat(a, x) - cmsEvalToneCurveFloat(b, x)) > 0.5F / 255.0F) return false;
  }
  return true;
}

// A profile that describes sRGB, whoever made it: the same primaries and
// tone curves as Little CMS's own sRGB (to well within a level), and no
// tables of its own that would take precedence over them.
bool IsSrgb(cmsHPROFILE profile, cmsHPROFILE srgb) {
  if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile) ||
      cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
    return false;
  }
  for (const cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
    if (!SameXYZ(static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag)),
                 static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tag)))) {
      return false;
    }
  }
  for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
    if (!SameCurve(static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag)),
                   static_cast<const cmsToneCurve*>(cmsReadTag(srgb, tag)))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Black point detection reads other intents than the perceptual one.
bool ProfilePipelinesWithinLimits(void* profile) {
  for (const cmsTagSignature tag : {cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag, cmsSigBToD0Tag,
                                    cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag}) {
    if (!cmsIsTag(profile, tag)) continue;
    // No larger than the profile.
    std::vector<std::uint8_t> bytes(cmsReadRawTag(profile, tag, nullptr, 0));
    if (bytes.empty() ||
        cmsReadRawTag(profile, tag, bytes.data(), static_cast<cmsUInt32Number>(bytes.size())) != bytes.size() ||
        !PipelineWithinLimits(bytes.data(), bytes.size())) {
      return false;
    }
  }
  return true;
}

TConversionToSrgb::TConversionToSrgb(std::unique_ptr<TCmsMemoryBudget> memory, void* transform)
    : fMemory(std::move(memory)), fTransform(transform) {}

std::unique_ptr<TConversionToSrgb> TConversionToSrgb::Make(const std::vector<std::uint8_t>& profile,
                                                           TProfiledPixels pixels) {
  if (profile.empty()) return nullptr;
  auto memory = std::make_unique<TCmsMemoryBudget>(kProfileMemoryBudget);
  const cmsContext context = memory->Context();
  if (context == nullptr) return nullptr;
  cmsSetLogErrorHandlerTHR(context, IgnoreError);
  cmsHTRANSFORM transform = nullptr;
  {
    const TProfile from(
        cmsOpenProfileFromMemTHR(context, profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    const TProfile srgb(cmsCreate_sRGBProfileTHR(context));
    cmsColorSpaceSignature space = cmsSigRgbData;
    cmsUInt32Number format = TYPE_RGB_8;
    switch (pixels) {
      case TProfiledPixels::Gray:
        space = cmsSigGrayData;
        format = TYPE_GRAY_8;
        break;
      case TProfiledPixels::RGB:
        break;
      case TProfiledPixels::CMYK:
        space = cmsSigCmykData;
        format = TYPE_CMYK_8;
        break;
      case TProfiledPixels::InvertedCMYK:
        space = cmsSigCmykData;
        format = TYPE_CMYK_8_REV;
        break;
    }
    // Only a profile that turns these pixels into colours will do: not a
    // link between two other profiles, nor one for other pixels.
    const bool usable = from && srgb && ProfilePipelinesWithinLimits(from.get()) &&
                        cmsGetColorSpace(from.get()) == space && cmsGetDeviceClass(from.get()) != cmsSigLinkClass &&
                        cmsGetDeviceClass(from.get()) != cmsSigAbstractClass &&
                        cmsGetDeviceClass(from.get()) != cmsSigNamedColorClass &&
                        !(pixels == TProfiledPixels::RGB && IsSrgb(from.get(), srgb.get()));
    // Gray has 256 values, each converted once in full precision (Little
    // CMS's own shortcut is several levels off where the curve is steep).
    // Colours go through its precalculated transform, within a level or two.
    const cmsUInt32Number flags = pixels == TProfiledPixels::Gray ? cmsFLAGS_NOOPTIMIZE : 0;
    if (usable) {
      transform = cmsCreateTransformTHR(context, from.get(), format, srgb.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, flags);
    }
  }
  if (transform == nullptr) return nullptr;
  std::unique_ptr<TConversionToSrgb> conversion(new TConversionToSrgb(std::move(memory), transform));
  if (pixels == TProfiledPixels::Gray) {
    std::uint8_t grays[256];
    for (int i = 0; i < 256; ++i) grays[i] = static_cast<std::uint8_t>(i);
    conversion->fGrayTable.resize(256 * 3);
    cmsDoTransform(transform, grays, conversion->fGrayTable.data(), 256);
  }
  return conversion;
}

TConversionToSrgb::~TConversionToSrgb() { cmsDeleteTransform(fTransform); }

void TConversionToSrgb::Convert(const std::uint8_t* in, std::uint8_t* out, int count) const {
  if (!fGrayTable.empty()) {
    for (int i = 0; i < count; ++i, out += 3) std::memcpy(out, fGrayTable.data() + in[i] * 3, 3);
    return;
  }
  if (count > 0) cmsDoTransform(fTransform, in, out, static_cast<cmsUInt32Number>(count));
}
