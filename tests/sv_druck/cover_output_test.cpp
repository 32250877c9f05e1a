// What the cover designer puts on paper and on screen, measured: printed parts at their centimetres plus
// the offsets on A4 PDF pages, and the preview at its zoom.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "tests/sv_druck/cover_support.h"

namespace {

namespace fs = std::filesystem;
using namespace coversupport;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlackRgb = 0x000000, kWhiteRgb = 0xFFFFFF;

class CoverOutput : public ::testing::Test {
 protected:
  CoverOutput() {
    fs::create_directories(prefix_.driveC() / "prints");
    host_.set("Width", "460");
    host_.set("Height", "360");
    host_.call("onEngine", "new");
  }

  // Prints the scene through onPrint with the engine's offsets; the page at 100 pixels to the centimetre.
  platform::Bitmap printed(const std::string& scene, const std::string& x, const std::string& y) {
    host_.call("onSetzeSzene", scene);
    host_.set("XOffset", x);
    host_.set("YOffset", y);
    host_.call("onPrint", "");
    fs::path pdf = prefix_.driveC() / "prints" / ("job000" + std::to_string(++jobs_) + ".pdf");
    EXPECT_TRUE(fs::exists(pdf)) << pdf;
    return rasterisePdf(pdf);
  }

  // Any pixel of about this colour in a rectangle of pixels.
  static bool anyIn(const platform::Bitmap& page, int left, int top, int right, int bottom, uint32_t rgb) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (channelDistance(page.rgb(x, y), rgb) <= 60) return true;
    return false;
  }

  testsupport::TempPrefix prefix_{kPdfPrinterIni};
  testsupport::ControlHost host_{"sv_druck.dll", "DruckCtrl", "Druck", "Out"};
  int jobs_ = 0;
};

TEST_F(CoverOutput, BookletOnA4WithCutMarksAtItsOffsets) {
  ASSERT_TRUE(testsupport::toolInstalled("pdftoppm")) << "pdftoppm is missing: make deps installs poppler-utils";
  host_.call("onSetzeSzene", "booklet");
  host_.call("onSetBackgroundColor", "0x0000FF");
  platform::Bitmap page = printed("booklet", "2", "2.5");
  ASSERT_NEAR(page.width, 2100, 2);
  ASSERT_NEAR(page.height, 2970, 2);
  // The red square from 2.00, 2.50 to 14.10, 14.60 cm.
  EXPECT_TRUE(colourNear(page, 220, 270, kRed, 0));
  EXPECT_TRUE(colourNear(page, 1400, 1450, kRed, 0));
  EXPECT_TRUE(colourNear(page, 190, 270, kWhiteRgb, 0));
  EXPECT_TRUE(colourNear(page, 220, 240, kWhiteRgb, 0));
  EXPECT_TRUE(colourNear(page, 1420, 1450, kWhiteRgb, 0));
  // Its marks half a centimetre away from each corner, half a centimetre long.
  EXPECT_TRUE(colourNear(page, 200, 175, kBlackRgb));   // 0.00, -1.00 to -0.50: above the left edge
  EXPECT_TRUE(colourNear(page, 125, 250, kBlackRgb));   // -1.00 to -0.50, 0.00: left of the top edge
  EXPECT_TRUE(colourNear(page, 1410, 175, kBlackRgb));  // 12.10 above
  EXPECT_TRUE(colourNear(page, 1485, 1460, kBlackRgb)); // 12.60 to 13.10 at 12.10, right of the bottom
  EXPECT_TRUE(colourNear(page, 200, 1535, kBlackRgb));  // 0.00, 12.60 to 13.10 below
  EXPECT_FALSE(colourNear(page, 200, 130, kBlackRgb));  // nothing beyond a mark's end
  EXPECT_FALSE(colourNear(page, 200, 215, kBlackRgb));
}

TEST_F(CoverOutput, LabelMaskedAroundTheDisc) {
  ASSERT_TRUE(testsupport::toolInstalled("pdftoppm")) << "pdftoppm is missing: make deps installs poppler-utils";
  host_.call("onSetzeSzene", "label");
  host_.call("onSetBackgroundColor", "0x00FF00");
  platform::Bitmap page = printed("label", "1", "1");
  // The green square from 0.80 to 13.10 cm, white where the mask covers its corners.
  EXPECT_TRUE(colourNear(page, 700, 110, kGreen, 0));    // top middle: 6.00, 0.10 is on the disc's edge band
  EXPECT_TRUE(colourNear(page, 700, 700, kGreen, 0));    // the middle
  EXPECT_TRUE(colourNear(page, 120, 120, kWhiteRgb, 0)); // rectangle 1
  EXPECT_TRUE(colourNear(page, 1280, 1280, kWhiteRgb, 0)); // rectangle 4
  EXPECT_TRUE(colourNear(page, 445, 110, kWhiteRgb, 0)); // rectangle 21: 3.05 to 3.85, -0.30 to 0.20
  EXPECT_TRUE(colourNear(page, 340, 1220, kWhiteRgb, 0)); // rectangle 8 ends at 2.45
  EXPECT_TRUE(colourNear(page, 350, 1220, kGreen, 0));
  // No cut marks on a label.
  EXPECT_FALSE(anyIn(page, 0, 0, 2100, 60, kBlackRgb));
}

TEST_F(CoverOutput, InlaySpinesAndFoldMarks) {
  ASSERT_TRUE(testsupport::toolInstalled("pdftoppm")) << "pdftoppm is missing: make deps installs poppler-utils";
  host_.call("onSetzeSzene", "inlay");
  host_.call("onSetBackgroundColor", "0xFF0000");
  host_.control()->mouse(platform::MouseAction::Down, 16 * 15, 175 * 15);  // the left spine
  host_.call("onInsertText", "SPINE TEXT THAT IS READ FROM BOTTOM TO TOP");
  host_.control()->mouse(platform::MouseAction::Down, 16 * 15, 175 * 15);
  platform::Bitmap page = printed("inlay", "1.5", "1.5");
  // Blue from 1.50, 1.50 to 16.60, 13.30.
  EXPECT_TRUE(colourNear(page, 800, 1200, kBlue, 0));
  EXPECT_TRUE(colourNear(page, 145, 800, kWhiteRgb, 0));
  EXPECT_TRUE(colourNear(page, 1665, 800, kWhiteRgb, 0));
  // Marks at the outer edges and both folds (0.00, 0.65, 14.45, 15.10), above and below.
  for (int x : {150, 215, 1595, 1660}) {
    EXPECT_TRUE(colourNear(page, x, 75, kBlackRgb)) << x;
    EXPECT_TRUE(colourNear(page, x, 1405, kBlackRgb)) << x;
  }
  EXPECT_TRUE(colourNear(page, 75, 150, kBlackRgb));    // left of the top edge
  EXPECT_TRUE(colourNear(page, 1735, 1330, kBlackRgb)); // right of the bottom edge
  // The spine texts lie inside their spines: dark glyphs between the fold and the edge, both sides.
  EXPECT_TRUE(anyIn(page, 152, 160, 213, 1320, kBlackRgb));
  EXPECT_TRUE(anyIn(page, 1597, 160, 1658, 1320, kBlackRgb));
  EXPECT_FALSE(anyIn(page, 220, 300, 300, 1200, kBlackRgb));
}

TEST_F(CoverOutput, DruckenPrintsThePreviewAsItIs) {
  ASSERT_TRUE(testsupport::toolInstalled("pdftoppm")) << "pdftoppm is missing: make deps installs poppler-utils";
  host_.call("onSetzeSzene", "booklet");
  std::vector<std::string> none;
  host_.call("Drucken", none);
  platform::Bitmap page = rasterisePdf(prefix_.driveC() / "prints" / "job0001.pdf");
  // The booklet's frame where the preview draws it, 1.70 to 13.80 cm, without offsets or cut marks.
  EXPECT_TRUE(colourNear(page, 170, 600, 0x00004D, 2, 60));
  EXPECT_TRUE(colourNear(page, 1380, 600, 0x00004D, 2, 60));
  EXPECT_FALSE(anyIn(page, 0, 0, 160, 2970, kBlackRgb));
}

TEST_F(CoverOutput, PreviewShowsThePageAtItsZoom) {
  platform::Bitmap red;
  red.width = red.height = 8;
  red.pixels.assign(64, 0xFFFF0000u);
  fs::path redFile = prefix_.root() / "template.png";
  ASSERT_TRUE(platform::savePng(red, redFile.string()));
  testsupport::ControlHost shown{"sv_druck.dll", "DruckCtrl", "Druck", "Shown"};
  shown.set("Width", "460");
  shown.set("Height", "360");
  shown.control()->resize(460, 360);
  setHostVar("Druck", "Shown", "Background", redFile.string());
  shown.call("onEngine", "new");
  shown.call("onSetzeSzene", "label");
  fs::path png = prefix_.root() / "preview.png";
  ASSERT_TRUE(shown.control()->savePreview(png.string()));
  platform::Bitmap picture = readPicture(png);
  ASSERT_EQ(picture.width, 460);
  ASSERT_EQ(picture.height, 360);
  // 71.04 pixels to the inch: the label's background area starts at 1.70 cm, 47.5 pixels; the template
  // picture fills what lies left of it; the frame of label1 is dark blue at 2.20 cm, 61.5 pixels.
  EXPECT_TRUE(colourNear(picture, 20, 20, kRed, 0));
  EXPECT_TRUE(colourNear(picture, 61, 60, 0x00004D, 1, 60));
  EXPECT_FALSE(colourNear(picture, 56, 60, 0x00004D, 1, 60));
  // The disc's edge at 7.75 - 5.88 = 1.87 cm from the left, 52.3 pixels, on the centre's height.
  EXPECT_TRUE(colourNear(picture, 52, 171, 0x00004D, 1, 60));

  // A selected area shows filled.
  shown.control()->mouse(platform::MouseAction::Down, 220 * 15, 60 * 15);
  ASSERT_TRUE(shown.control()->savePreview(png.string()));
  picture = readPicture(png);
  EXPECT_TRUE(colourNear(picture, 220, 60, 0x548CC0, 0, 10));
}

}  // namespace
