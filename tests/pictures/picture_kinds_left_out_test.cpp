// A build made without the libraries of the other kinds: this test compiles
// the readers' dispatch as such a build does (no ORVESSA_READS_<KIND>). A
// picture of a kind left out gets a box that names the file and its kind;
// bitmaps and JPEGs are read as ever.
#include <gtest/gtest.h>

#include <string>

#include "CaseName.h"
#include "Exceptions.h"
#include "Picture.h"
#include "PictureReaders.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

struct LeftOutCase {
  std::string file;  // a test picture of the kind
  TPictureKind kind;
};

class KindLeftOutTest : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(KindLeftOutTest, IsNamedInItsBox) {
  EXPECT_FALSE(ReadsKind(GetParam().kind));
  const std::string path = TestData(GetParam().file);
  TPicture picture;
  try {
    picture.LoadFromFile(path);
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), FormatText(kKindNotInThisBuildText, {path, PictureKindName(GetParam().kind)}));
  }
  EXPECT_EQ(picture.Graphic(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindLeftOutTest,
                         ::testing::Values(LeftOutCase{"png/pngsuite_basn2c08.png", TPictureKind::Png},
                                           LeftOutCase{"gif/go_video-001.gif", TPictureKind::Gif},
                                           LeftOutCase{"webp/goimage_video-001.lossy.webp", TPictureKind::WebP},
                                           LeftOutCase{"tiff/goimage_video-001-gray.tiff", TPictureKind::Tiff},
                                           LeftOutCase{"jxl/jxl_splines.jxl", TPictureKind::JpegXl}),
                         [](const ::testing::TestParamInfo<LeftOutCase>& p) { return FileCaseName(p.param.file); });

TEST(KindLeftOut, BitmapsAndJpegsAreReadAsEver) {
  EXPECT_TRUE(ReadsKind(TPictureKind::Bitmap));
  EXPECT_TRUE(ReadsKind(TPictureKind::Jpeg));
  for (const char* file : {"bmpsuite/g/rgb24.bmp", "photos/imaging_branches.jpg"}) {
    TPicture picture;
    picture.LoadFromFile(TestData(file));
    EXPECT_GT(picture.Width(), 0) << file;
  }
}

}  // namespace
