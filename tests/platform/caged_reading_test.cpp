// What the user is told when a picture's decoder goes wrong: the stand-in
// helper (cage_probe) lies beside this test under the decoders' names, and
// does what its photo is called.
#include "CagedReading.h"

#include <gtest/gtest.h>

#include <string>

#include "Exceptions.h"
#include "FileIO.h"
#include "PhotoPlaces.h"
#include "TestSupport.h"

namespace {

using testing_support::ScratchFolder;
using testing_support::WriteFile;

struct GoneWrongCase {
  std::string photo;  // what the stand-in does
  std::string_view text;
};

TEST(CagedReading, ADecoderGoneWrongIsToldWithTheFilesName) {
  const GoneWrongCase cases[] = {
      // Spends its processor time: ended at the header's budget.
      {"spin", kPictureTooCostlyText},
      // Waits for ever, spending nothing: ended by the clock.
      {"sleep", kPictureTooCostlyText},
      {"crash", kPictureDecoderFailedText},
      // Answers what no decoder answers.
      {"echo", kPictureDecoderFailedText},
  };
  ScratchFolder folder;
  for (const GoneWrongCase& c : cases) {
    const std::string path = folder / c.photo;
    WriteFile(path, {'P', 'H', 'O', 'T', 'O'});
    const TOpenedFile file(path);
    try {
      (void)ReadPictureCaged(file, path, TPictureKind::Png, PhotoDrawSizes());
      ADD_FAILURE() << c.photo << ": read";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), FormatText(c.text, {path})) << c.photo;
    }
  }
}

}  // namespace
