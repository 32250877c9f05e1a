/*
 * Tests picture loading from drive-C paths of a temporary prefix: PNG, JPEG, BMP and GIF files
 * decode with their colours, and files that are missing, damaged or of another kind give no
 * picture. It also tests the pixel bound on huge headers and the decode cache. The Pictures
 * fixture clears the cache before each test, so decode counts and shared pictures start fresh. It
 * also builds host paths under the prefix's drive C, which loadPicture reaches through names such
 * as c:\a.png. The helpers in picture_files.h write every picture file on the spot.
 */
#include "platform/graphics/picture.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include "picture_files.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::loadPicture;
using testsupport::TempPrefix;

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { platform::clearPictureCache(); }
  // A host path under the prefix's drive C; the tests then load the same file by its drive-letter
  // name.
  std::filesystem::path file(const char* name) const { return prefix_.driveC() / name; }
  TempPrefix prefix_;
};

TEST_F(Pictures, TheFourKindsLoadWithTheirColours) {
  ASSERT_TRUE(testsupport::writeTwoColourPicture(file("a.png"), "png", 40, 20, 0xFF0000, 0x0000FF));
  ASSERT_TRUE(testsupport::writeTwoColourPicture(file("a.jpg"), "jpeg", 40, 20, 0xFF0000, 0x0000FF));
  ASSERT_TRUE(testsupport::writeTwoColourPicture(file("a.bmp"), "bmp", 40, 20, 0xFF0000, 0x0000FF));
  testsupport::writeRedGif(file("a.gif"));
  // "c:\A.PNG" finds the file written as a.png, so names are expected to match without regard to
  // case.
  for (const char* name : {"c:\\A.PNG", "c:\\a.jpg", "c:\\a.bmp"}) {
    SCOPED_TRACE(name);
    auto picture = loadPicture(name);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 40);
    EXPECT_EQ(picture->height(), 20);
    platform::Bitmap pixels = picture->scaled(40, 20);
    // The tolerance of 8 allows for JPEG's lossy colours, and both pixels lie well away from the
    // colour boundary at x = 20.
    EXPECT_NEAR(static_cast<int>(pixels.rgb(5, 10) >> 16), 255, 8);  // red on the left
    EXPECT_NEAR(static_cast<int>(pixels.rgb(35, 10) & 0xFF), 255, 8);  // blue on the right
  }
  // Loaded by its host path rather than a drive-letter name, and scaled from 1 x 1 to 3 x 3, so
  // the middle pixel must still be pure red.
  auto gif = loadPicture(file("a.gif").string());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->scaled(3, 3).rgb(1, 1), 0xFF0000u);
}

TEST_F(Pictures, MissingDamagedAndForeignFilesGiveNoPicture) {
  ASSERT_TRUE(testsupport::writeTwoColourPicture(file("whole.png"), "png", 64, 64, 0x00FF00, 0x00FF00));
  const std::string png = testsupport::fileBytes(file("whole.png"));
  testsupport::writeBytes(file("cut.png"), png.substr(0, png.size() / 2));
  testsupport::writeBytes(file("noise.jpg"), std::string(5000, '\x5A'));
  testsupport::writeBytes(file("empty.bmp"), "");
  testsupport::writeBytes(file("vector.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
  std::filesystem::create_directories(file("folder.png"));
  // The list covers a missing file, half a PNG, 5000 bytes of noise, an empty file, an SVG, a
  // folder with a picture's extension, an empty name and an unmapped drive.
  for (const char* name : {"c:\\none.png", "c:\\cut.png", "c:\\noise.jpg", "c:\\empty.bmp", "c:\\vector.svg",
                           "c:\\folder.png", "", "q:\\unmapped.png"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(loadPicture(name), nullptr);
  }
}

// Headers that promise 20000 x 20000 pixels must not make the process take gigabytes.
TEST_F(Pictures, HugePicturesStayWithinTheMemoryBound) {
  ASSERT_TRUE(testsupport::writeTwoColourPicture(file("small.jpg"), "jpeg", 64, 64, 0x808080, 0x808080));
  std::string jpeg = testsupport::fileBytes(file("small.jpg"));
  // The frame header (SOF0) holds height and width as big-endian 16-bit numbers.
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // In SOF0 the two bytes after the marker hold the segment length, then one byte of precision, so
  // height sits at +5 and width at +7, each written high byte first.
  for (size_t at : {sof + 5, sof + 7}) jpeg[at] = static_cast<char>(20000 >> 8), jpeg[at + 1] = static_cast<char>(20000 & 0xFF);
  testsupport::writeBytes(file("huge.jpg"), jpeg);
  auto huge = loadPicture("c:\\huge.jpg");
  // A refusal is accepted here; a picture that does load must report the file's width while its
  // decoded pixels stay within kMaxPicturePixels.
  if (huge != nullptr) {
    EXPECT_EQ(huge->fileWidth(), 20000);
    EXPECT_LE(static_cast<size_t>(huge->width()) * static_cast<size_t>(huge->height()), platform::kMaxPicturePixels);
  }

  ASSERT_TRUE(testsupport::writeTwoColourPicture(file("small.png"), "png", 8, 8, 0, 0));
  std::string png = testsupport::fileBytes(file("small.png"));
  // Offsets 16 and 20 are the IHDR width and height, after the 8-byte signature and the chunk's
  // length and type fields.
  for (size_t at : {size_t{16}, size_t{20}}) png.replace(at, 4, std::string("\0\0\x4E\x20", 4));  // IHDR 20000
  testsupport::writeBytes(file("huge.png"), png);
  EXPECT_EQ(loadPicture("c:\\huge.png"), nullptr);
}

TEST_F(Pictures, DecodedPicturesAreKeptWhileTheFileIsUnchanged) {
  ASSERT_TRUE(testsupport::writeTwoColourPicture(file("p.png"), "png", 30, 30, 0xFF0000, 0xFF0000));
  const size_t before = platform::pictureDecodeCount();
  auto first = loadPicture("c:\\p.png");
  auto second = loadPicture("C:\\P.png");
  // Both names reach the same file, so the second call must return the cached object, and the
  // count rises by one decode only.
  EXPECT_EQ(first, second);
  EXPECT_EQ(platform::pictureDecodeCount(), before + 1);

  // A new picture under the same name is decoded again, even within the same second.
  ASSERT_TRUE(testsupport::writeTwoColourPicture(file("p.png"), "png", 20, 10, 0x0000FF, 0x0000FF));
  // Access and modification times are both set to one fixed value before the reload.
  struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimes(file("p.png").c_str(), times);
  auto third = loadPicture("c:\\p.png");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->width(), 20);
  EXPECT_EQ(platform::pictureDecodeCount(), before + 2);
  // The old shared picture is unchanged by the new decode, so holders of it keep the 30-pixel
  // width.
  EXPECT_EQ(first->width(), 30);  // a picture in use stays as it was
}

}  // namespace
