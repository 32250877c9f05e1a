#include "platform/graphics/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "picture_files.h"
#include "platform/graphics/preview.h"
#include "platform/graphics/printers.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/tool_output.h"

namespace {

using platform::Bitmap;
using platform::DrawingDevice;
using platform::TextAlignment;
using testsupport::TempPrefix;

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;  // as the device takes colours: 0xBBGGRR
constexpr double kPixelsPerCm = 100;                   // pages rendered at 254 dpi in these tests
constexpr double kDpi = kPixelsPerCm * 2.54;

bool isRed(uint32_t rgb) { return (rgb >> 16) > 200 && (rgb >> 8 & 0xFF) < 60 && (rgb & 0xFF) < 60; }
bool isBlue(uint32_t rgb) { return (rgb >> 16) < 60 && (rgb >> 8 & 0xFF) < 60 && (rgb & 0xFF) > 200; }
bool isWhite(uint32_t rgb) { return rgb == 0xFFFFFF; }
bool isDark(uint32_t rgb) { return (rgb >> 16) < 128 && (rgb >> 8 & 0xFF) < 128 && (rgb & 0xFF) < 128; }

// The smallest rectangle holding every dark pixel: left, top, right, bottom; all -1 when there is none.
struct Ink {
  int left = -1, top = -1, right = -1, bottom = -1;
};
Ink inkOf(const Bitmap& bitmap) {
  Ink ink;
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x)
      if (isDark(bitmap.rgb(x, y))) {
        if (ink.left < 0 || x < ink.left) ink.left = x;
        if (ink.top < 0) ink.top = y;
        ink.right = std::max(ink.right, x);
        ink.bottom = y;
      }
  return ink;
}

// The part of the page the tests draw on: 16 x 13 cm.
Bitmap rendered(const DrawingDevice& device) { return platform::renderPage(device.document(), 0, kDpi, 1600, 1300); }

// A PPM (P6) file as pdftoppm writes it.
Bitmap readPpm(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  in >> magic >> width >> height >> depth;
  in.get();
  Bitmap bitmap;
  if (magic != "P6" || depth != 255 || width <= 0 || height <= 0) return bitmap;
  bitmap.width = width, bitmap.height = height;
  std::string bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    bitmap.pixels.push_back(0xFF000000u | static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                            static_cast<uint8_t>(bytes[i + 2]));
  return bitmap;
}

// The top-left part of a PDF's first page at 254 dpi, through pdftoppm; empty when that failed.
Bitmap rasterisedPdf(const std::filesystem::path& pdf, int width, int height) {
  const auto base = pdf.parent_path() / "raster";
  if (!testsupport::toolOutput("pdftoppm -r 254 -singlefile -x 0 -y 0 -W " + std::to_string(width) + " -H " +
                               std::to_string(height) + " " + testsupport::shellQuoted(pdf.string()) + " " +
                               testsupport::shellQuoted(base.string())))
    return Bitmap{};
  return readPpm(base.string() + ".ppm");
}

// The first pixel of a row that satisfies the test, from the left; -1 when none does.
template <typename Test>
int firstInRow(const Bitmap& bitmap, int y, Test test) {
  for (int x = 0; x < bitmap.width; ++x)
    if (test(bitmap.rgb(x, y))) return x;
  return -1;
}

void fillRectangle(DrawingDevice& device, double left, double top, double right, double bottom, uint32_t colour) {
  device.pen.color = colour;
  device.brush = {colour, platform::BrushStyle::Solid};
  device.drawRectangle(left, top, right, bottom);
}

TEST(Drawing, PdfPagesAndShapesLandAtTheirCentimetres) {
  for (const char* tool : {"pdftoppm", "pdfinfo"})
    ASSERT_TRUE(testsupport::toolInstalled(tool)) << tool << " is missing: make deps installs poppler-utils";
  TempPrefix prefix;
  DrawingDevice device;
  device.startDocument();
  fillRectangle(device, 2, 3, 7, 5, kRed);
  device.pen = {0, 2 * platform::kCmPerTwip, platform::PenStyle::Solid};  // a cut mark's pen
  device.drawLine(10, 1, 10, 20);
  device.endDocument();

  struct Case {
    platform::PaperSize paper;
    const char* size;
  };
  for (const Case& c : {Case{platform::PaperSize::a4(), "595.276 x 841.89 pts (A4)"},
                        Case{platform::PaperSize::letter(), "612 x 792 pts (letter)"}}) {
    SCOPED_TRACE(c.size);
    const auto pdf = prefix.root() / "page.pdf";
    std::string error;
    ASSERT_TRUE(platform::writePdf(device.document(), c.paper, pdf, &error)) << error;
    auto info = testsupport::toolOutput("pdfinfo " + testsupport::shellQuoted(pdf.string()));
    ASSERT_TRUE(info);
    EXPECT_NE(info->find(c.size), std::string::npos) << *info;
    Bitmap page = rasterisedPdf(pdf, 1100, 1600);
    ASSERT_FALSE(page.empty());
    EXPECT_NEAR(firstInRow(page, 400, isRed), 200, 2);  // the left edge at 2 cm
    EXPECT_TRUE(isRed(page.rgb(690, 490)));
    EXPECT_TRUE(isWhite(page.rgb(710, 400)));
    EXPECT_TRUE(isWhite(page.rgb(400, 290)));
    EXPECT_TRUE(isWhite(page.rgb(400, 510)));
    // The thinnest line still prints, at 10 cm.
    EXPECT_NEAR(firstInRow(page, 1500, [](uint32_t rgb) { return (rgb & 0xFF) < 160; }), 1000, 2);
  }
}

TEST(Drawing, PreviewShowsThePageAtItsZoom) {
  EXPECT_NEAR(platform::previewPixelsPerInch(74, 15), 71.04, 1e-9);
  EXPECT_NEAR(platform::previewPixelsPerInch(59, 12), 70.8, 1e-9);
  DrawingDevice device;
  device.zoom = 74;
  device.startDocument();
  fillRectangle(device, 2, 3, 7, 5, kRed);
  device.pen = {0, 2 * platform::kCmPerTwip, platform::PenStyle::Solid};
  device.drawLine(10, 1, 10, 20);
  // Nothing shows before the document ends.
  EXPECT_TRUE(isWhite(platform::renderPreview(device).rgb(100, 100)));
  device.endDocument();

  Bitmap preview = platform::renderPreview(device);
  const double pixelsPerCm = 71.04 / 2.54;
  EXPECT_EQ(preview.width, 588);  // 21 cm
  EXPECT_EQ(preview.height, 831);
  EXPECT_NEAR(firstInRow(preview, static_cast<int>(4 * pixelsPerCm), isRed), 2 * pixelsPerCm, 1.5);
  EXPECT_TRUE(isWhite(preview.rgb(static_cast<int>(7.2 * pixelsPerCm), static_cast<int>(4 * pixelsPerCm))));
  // Every line is at least one device pixel wide, though 2 twips are a tenth of one.
  EXPECT_NE(firstInRow(preview, static_cast<int>(10 * pixelsPerCm), [](uint32_t rgb) { return (rgb & 0xFF) < 160; }), -1);
  // A picture of the host's size shows the top-left part of the page.
  Bitmap small = platform::renderPreview(device, 100, 95);
  EXPECT_EQ(small.width, 100);
  EXPECT_EQ(small.height, 95);
  EXPECT_TRUE(isRed(small.rgb(60, 90)));  // 2.1 cm, 3.2 cm
}

// On the preview and in the PDF alike; a JPEG goes into the PDF as its own file data.
TEST(Drawing, PictureFillsItsBox) {
  TempPrefix prefix;
  ASSERT_TRUE(testsupport::writeTwoColourPicture(prefix.driveC() / "rb.png", "png", 40, 30, 0xFF0000, 0x0000FF));
  ASSERT_TRUE(testsupport::writeTwoColourPicture(prefix.driveC() / "rb.jpg", "jpeg", 400, 300, 0xFF0000, 0x0000FF));
  for (const char* name : {"c:\\rb.png", "c:\\rb.jpg"}) {
    SCOPED_TRACE(name);
    DrawingDevice device;
    device.startDocument();
    device.drawPicture(platform::loadPicture(name), 2, 2, 6, 4);  // stretched from 4:3 to 3:2
    device.drawPicture(platform::loadPicture("c:\\missing.png"), 10, 2, 6, 4);
    device.endDocument();
    ASSERT_EQ(device.document().pages[0].operations.size(), 1u);  // no picture, nothing drawn

    const auto pdf = prefix.root() / "picture.pdf";
    ASSERT_TRUE(testsupport::toolInstalled("pdftoppm")) << "pdftoppm is missing: make deps installs poppler-utils";
    ASSERT_TRUE(platform::writePdf(device.document(), platform::PaperSize::a4(), pdf));
    std::vector<Bitmap> pages = {rendered(device), rasterisedPdf(pdf, 900, 700)};
    for (const Bitmap& page : pages) {
      EXPECT_TRUE(isRed(page.rgb(204, 204)));
      EXPECT_TRUE(isRed(page.rgb(400, 596)));
      EXPECT_TRUE(isBlue(page.rgb(796, 204)));
      EXPECT_TRUE(isBlue(page.rgb(650, 596)));
      for (auto [x, y] : {std::pair{196, 400}, {804, 400}, {500, 196}, {500, 604}})
        EXPECT_TRUE(isWhite(page.rgb(x, y))) << x << "," << y;
    }
  }
}

// A turned box turns about its left-top corner: "up" runs from that corner upwards, "down" downwards,
// each lying beside it so that spine texts stay inside their spines.
TEST(Drawing, TextTurnsAboutTheBoxCorner) {
  struct Case {
    const char* name;
    int angle;
    double left, top;
    Ink within;           // in pixels at 100 per cm
    bool startsAtBottom;  // where left-aligned text begins
  };
  const Case cases[] = {
      {"up", 900, 2, 12, {200, 400, 350, 1200}, true},
      {"down", 2700, 15, 2, {1350, 200, 1500, 1000}, false},
      {"none", 0, 2, 2, {200, 200, 1000, 350}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingDevice device;
    device.startDocument();
    device.textAngle = c.angle;
    device.textAlignment = TextAlignment::Left;
    device.drawTextBox("WWWW", c.left, c.top, 8, 1.5);
    device.endDocument();
    const Ink ink = inkOf(rendered(device));
    ASSERT_GE(ink.left, 0) << "no text drawn";
    EXPECT_GE(ink.left, c.within.left);
    EXPECT_GE(ink.top, c.within.top);
    EXPECT_LE(ink.right, c.within.right);
    EXPECT_LE(ink.bottom, c.within.bottom);
    if (c.angle != 0) {
      EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));  // the text runs along the spine
      const int middle = (c.within.top + c.within.bottom) / 2;
      EXPECT_EQ(ink.top > middle, c.startsAtBottom);
      EXPECT_EQ(ink.bottom < middle, !c.startsAtBottom);
    }
  }
}

TEST(Drawing, RichTextKeepsItsParagraphsAlignmentAndColours) {
  DrawingDevice device;
  device.startDocument();
  device.richText = true;
  device.textAlignment = TextAlignment::Left;  // RTF paragraphs bring their own
  device.drawTextBox("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\fs40\\qr WW\\par\\pard\\cf1 WW\\par\\qc\\cf0 WW}", 2, 2, 10, 5);
  device.richText = false;
  device.textAlignment = TextAlignment::Right;  // plain text takes the device's alignment
  device.drawTextBox("{\\rtf1 plain}", 2, 8, 10, 2);
  device.endDocument();
  Bitmap page = rendered(device);
  auto inkInRows = [&](int top, int bottom, auto test) {
    Ink ink;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < page.width; ++x)
        if (test(page.rgb(x, y))) {
          if (ink.left < 0 || x < ink.left) ink.left = x;
          ink.right = std::max(ink.right, x);
        }
    return ink;
  };
  // 20 point lines are about 0.9 cm apart.
  const Ink right = inkInRows(200, 280, isDark), left = inkInRows(290, 370, isRed), centre = inkInRows(380, 460, isDark);
  EXPECT_GT(right.left, 1000);
  EXPECT_LE(right.right, 1200);
  EXPECT_GE(left.left, 200);
  EXPECT_LT(left.right, 400);
  EXPECT_NEAR((centre.left + centre.right) / 2.0, 700, 20);
  const Ink plain = inkInRows(800, 1000, isDark);
  EXPECT_GT(plain.left, 800);  // the RTF source shown as it stands, right-aligned
}

TEST(Drawing, TextBoxPictureShowsTheTextOnItsBackground) {
  Bitmap box = platform::renderTextBox("{\\rtf1\\fs48 WWWW}", 200, 60, 0x00FF00);
  ASSERT_EQ(box.width, 200);
  ASSERT_EQ(box.height, 60);
  EXPECT_EQ(box.rgb(199, 59), 0x00FF00u);
  const Ink ink = inkOf(box);
  EXPECT_GE(ink.left, 0);
  EXPECT_LT(ink.left, 10);   // left-aligned from the corner
  EXPECT_LT(ink.bottom, 45);  // one line of 24 points is 32 pixels high at 96 dpi
}

TEST(Drawing, NegativeLengthsLieOffThePageAndNothingIsDrawnOutsideADocument) {
  DrawingDevice device;
  fillRectangle(device, 1, 1, 5, 5, kBlue);  // before any document: dropped
  device.startDocument();
  fillRectangle(device, -1, -1, 0.5, 0.5, kRed);
  device.drawLine(0, 0, std::numeric_limits<double>::quiet_NaN(), 1);
  device.endDocument();
  ASSERT_EQ(device.document().pages[0].operations.size(), 1u);
  Bitmap page = rendered(device);
  EXPECT_TRUE(isRed(page.rgb(0, 0)));
  EXPECT_TRUE(isRed(page.rgb(45, 45)));
  EXPECT_TRUE(isWhite(page.rgb(55, 55)));
  EXPECT_TRUE(isWhite(page.rgb(200, 200)));
}

TEST(Drawing, LengthsReadAsTheComponentTakesThem) {
  struct Case {
    const char* text;
    std::optional<double> cm;
  };
  for (const Case& c : {Case{"12.10cm", 12.10}, {"-0.20cm", -0.20}, {" 0.1cm ", 0.1}, {"5mm", 0.5}, {"1in", 2.54},
                        {"1440", 2.54}, {"2", 2 * 2.54 / 1440}, {"72pt", 2.54}, {"cm", std::nullopt}, {"", std::nullopt},
                        {"12.10km", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    auto cm = platform::parseLength(c.text);
    ASSERT_EQ(cm.has_value(), c.cm.has_value());
    if (cm) {
      EXPECT_NEAR(*cm, *c.cm, 1e-9);
    }
  }
}

}  // namespace
