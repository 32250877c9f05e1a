/*
 * Checks the picture control, which shows the first GIF, JPEG or BMP file of a folder given as a
 * drive-letter path under the test prefix. It also checks FileScan, which lists a folder's files
 * into a text. Test files go below c:\pictures. What the control shows is read back by saving its
 * preview as PNG and sampling a pixel. The picture cache is cleared at the start and after each
 * read-back, so every load reads the file afresh.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/picture.h"
#include "tests/support/control_host.h"
#include "tests/support/picture_files.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kFace = 0xF0F0F0;

// JPEG output and scaling shift channels slightly, so each of the three colour bytes may differ by
// up to 24. For example, 0x00FF00 and 0x10E808 count as near.
bool near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24) return false;
  return true;
}

class PictureControl : public ::testing::Test {
 protected:
  PictureControl() { platform::clearPictureCache(); }
  fs::path folder(const std::string& name) { return prefix_.driveC() / "pictures" / name; }
  void file(const std::string& relative, const std::string& bytes) { TempPrefix::touch(prefix_.driveC() / "pictures" / relative, bytes); }
  // The colour the control shows at a pixel, read back from its preview; 1 when it wrote none.
  uint32_t shownAt(int x, int y) {
    const std::string png = (prefix_.root() / "shown.png").string();
    // The old preview is removed first, so a failed save cannot leave an earlier picture to be
    // read back.
    fs::remove(png);
    if (!host_.control()->savePreview(png)) return 1;
    auto picture = platform::loadPicture(png);
    platform::clearPictureCache();
    // The result is 1 when the preview is missing or cannot be loaded. No case expects that value,
    // so a failure cannot pass as a colour.
    return picture ? picture->scaled(picture->width(), picture->height()).rgb(x, y) : 1;
  }

  TempPrefix prefix_;
  ControlHost host_{"sv_image1.dll", "sv_image", "Bild", "B_Cover"};
};

TEST_F(PictureControl, ShowsTheFirstPictureFileOfTheFolderInListingOrder) {
  ASSERT_NE(host_.control(), nullptr);
  EXPECT_EQ(shownAt(0, 0), 1u) << "no picture yet";
  file("mixed/notes.txt", "not a picture");
  file("mixed/Photo.BMP", bmpFile(16, 8, kRed));
  file("formats/a.txt", "x");
  file("formats/b.gif", gifFile(16, 8, kBlue));
  file("formats/C.jpg", greenJpegFile());
  file("formats/d.bmp", bmpFile(16, 8, kRed));
  struct Case {
    const char* folder;
    uint32_t colour;
  };
  // Trailing, doubled and upper-case separators and names all reach the same folder. In mixed, the
  // text file is skipped and the upper-case .BMP extension counts.
  const Case cases[] = {
      {"c:\\pictures\\mixed", kRed},       {"c:\\pictures\\formats\\", kBlue},
      {"c:\\pictures\\\\mixed\\", kRed},  {"C:\\PICTURES\\FORMATS", kBlue},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.call("onSetPicture", c.folder).value, "");
    EXPECT_TRUE(near(shownAt(3, 3), c.colour)) << c.folder << " shows " << std::hex << shownAt(3, 3);
  }
  fs::remove(folder("formats") / "b.gif");
  host_.call("onSetPicture", "c:\\pictures\\formats");
  // With b.gif gone, C.jpg is the first picture in formats, ahead of d.bmp.
  EXPECT_TRUE(near(shownAt(3, 3), kGreen)) << std::hex << shownAt(3, 3);
}

TEST_F(PictureControl, AFolderWithoutAPictureItCanShowLeavesThePreviousOne) {
  file("red/x.bmp", bmpFile(4, 4, kRed));
  file("texts/readme.txt", "x");
  file("texts/picture.png", "not shown: only GIF, JPEG and BMP count");
  file("damaged/a.gif", "GIF89a and nothing more");
  file("damaged/b.bmp", bmpFile(4, 4, kBlue));
  host_.call("onSetPicture", "c:\\pictures\\red");
  // A PNG does not count, and a damaged GIF that comes first is not passed over for the readable
  // BMP after it. A missing folder, an empty path and an unmapped drive also keep the red picture.
  for (const char* folder : {"c:\\pictures\\texts", "c:\\pictures\\none", "c:\\pictures\\damaged", "", "q:\\x"}) {
    host_.call("onSetPicture", folder);
    EXPECT_TRUE(near(shownAt(1, 1), kRed)) << folder;
  }
}

TEST_F(PictureControl, VisibleSizesThePictureToTheControl) {
  file("red/x.bmp", bmpFile(16, 8, kRed));
  host_.call("onSetPicture", "c:\\pictures\\red");
  host_.control()->resize(40, 30);
  EXPECT_TRUE(near(shownAt(15, 7), kRed));
  // Before onVisible the 16×8 picture sits at its own size, so a point outside it shows the face
  // colour 0xF0F0F0.
  EXPECT_EQ(shownAt(30, 20), kFace);  // the picture at its own size
  host_.call("onVisible", "false");
  EXPECT_EQ(shownAt(30, 20), kFace);
  host_.call("onVisible", "TRUE");
  // Only a true visible stretches the picture over the whole 40×30 control, so both corners are
  // red; false changes nothing.
  EXPECT_TRUE(near(shownAt(39, 29), kRed));
  EXPECT_TRUE(near(shownAt(0, 0), kRed));
}

TEST_F(PictureControl, FileScanAppendsEveryFileInListingOrder) {
  file("scan/b.txt", "x");
  file("scan/A.gif", "x");
  file("scan/.hidden.jpg", "x");
  file("scan/sub/c.bmp", "x");
  file("scan/readonly.bmp", "x");
  ::chmod(folder("scan/readonly.bmp").c_str(), 0444);
  std::vector<std::string> arguments{"c:\\pictures\\scan\\", "before\r\n"};
  // Only files are appended, each followed by CR LF, after the text already in the second
  // argument. The sub folder and its file are left out. A dot-prefixed name and a read-only file
  // are still listed.
  EXPECT_TRUE(host_.call("FileScan", arguments).found);
  EXPECT_EQ(arguments[1], "before\r\n.hidden.jpg\r\nA.gif\r\nb.txt\r\nreadonly.bmp\r\n");
  // A wildcard after the folder narrows the list, here to the one .bmp file directly in scan.
  arguments = {"c:\\pictures\\scan\\*.bmp", ""};
  host_.call("FileScan", arguments);
  EXPECT_EQ(arguments[1], "readonly.bmp\r\n");
}

}  // namespace
