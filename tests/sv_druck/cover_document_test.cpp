/*
 * Checks the cover file format and its storage. coverFileText writes 23 CRLF lines: three picture
 * paths, four lines for each scene's colour (three numbers and a text) and the text slots.
 * readCoverFileText reads such text into a document, keeping whatever the input does not supply,
 * and saveCoverFile and loadCoverFile put it on drive C through Windows paths. A failed save must
 * leave the old file whole.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sv_druck/cover_document.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using namespace druck;

// The booklet colour is red as the numbers 255, 0, 0 with the text "0x0000FF"; the label colour
// stays at its white default. Every slot gets its own RTF, except that slots 6 and 7 share one
// spine text.
CoverDocument sampleDocument() {
  CoverDocument document;
  document.picture(Scene::Label) = "c:\\pics\\label.jpg";
  document.picture(Scene::Booklet) = "c:\\pics\\booklet.png";
  document.picture(Scene::Inlay) = "";
  document.colour(Scene::Booklet) = {255, 0, 0, "0x0000FF"};
  document.colour(Scene::Inlay) = {1, 2, 3, "0x030201"};
  for (int slot = 1; slot <= kSlotCount; ++slot) document.slot(slot) = "{\\rtf1 text " + std::to_string(slot) + "}";
  document.slot(6) = document.slot(7) = "Spine";
  return document;
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CoverFile, TwentyThreeLinesInTheirOrder) {
  std::string text = coverFileText(sampleDocument());
  // The colours come in booklet, inlay, label order, the numbers with a leading space, and the
  // slots in the order 8, 5, 6, 7 and then 1 to 4.
  EXPECT_EQ(text,
            "c:\\pics\\label.jpg\r\nc:\\pics\\booklet.png\r\n\r\n"
            " 255\r\n 0\r\n 0\r\n0x0000FF\r\n"
            " 1\r\n 2\r\n 3\r\n0x030201\r\n"
            " 255\r\n 255\r\n 255\r\n0xFFFFFF\r\n"
            "{\\rtf1 text 8}\r\n{\\rtf1 text 5}\r\nSpine\r\nSpine\r\n"
            "{\\rtf1 text 1}\r\n{\\rtf1 text 2}\r\n{\\rtf1 text 3}\r\n{\\rtf1 text 4}\r\n");
  CoverDocument read;
  readCoverFileText(text, read);
  EXPECT_EQ(coverFileText(read), text);
  // bgr() comes from the numbers, so red 255, green 0, blue 0 gives 0x0000FF.
  EXPECT_EQ(read.colour(Scene::Booklet).bgr(), 0x0000FFu);  // red, from the numbers
}

TEST(CoverFile, LineBreaksInsideTextsNeverShiftTheLines) {
  CoverDocument document = sampleDocument();
  // Breaks of every kind inside the texts: in the RTF slot, CRLF and CR after \par each come back
  // as one space and a lone LF is dropped, while the plain slot and the path just lose their
  // breaks. Each following line keeps its own value.
  document.slot(8) = "{\\rtf1 a\\par\r\nb\\par\rc\nd}";
  document.slot(6) = "two\nlines";
  document.picture(Scene::Inlay) = "c:\\x\r.jpg";
  CoverDocument read;
  readCoverFileText(coverFileText(document), read);
  EXPECT_EQ(read.slot(8), "{\\rtf1 a\\par b\\par cd}");
  EXPECT_EQ(read.slot(6), "twolines");
  EXPECT_EQ(read.slot(7), "Spine");
  EXPECT_EQ(read.slot(4), "{\\rtf1 text 4}");
  EXPECT_EQ(read.picture(Scene::Inlay), "c:\\x.jpg");
}

TEST(CoverFile, ShortDamagedOrForeignFilesKeepWhatTheyCannotGive) {
  CoverDocument document = sampleDocument();
  // Six lines: the label picture, two empty pictures, then the booklet's red, green and blue. "
  // 12  " reads as 12 with its spaces, "abc" as 0, and "-3.5" rounds half to even to -4. The
  // colour text and the slots lie beyond the end, so they keep the sample's values.
  readCoverFileText("new.jpg\n\n\n  12  \nabc\n-3.5\n", document);
  EXPECT_EQ(document.picture(Scene::Label), "new.jpg");
  EXPECT_EQ(document.picture(Scene::Booklet), "");
  EXPECT_EQ(document.colour(Scene::Booklet).red, 12);
  EXPECT_EQ(document.colour(Scene::Booklet).green, 0);    // "abc" is no number
  EXPECT_EQ(document.colour(Scene::Booklet).blue, -4);    // half to even
  EXPECT_EQ(document.colour(Scene::Booklet).text, "0x0000FF");  // beyond the end
  EXPECT_EQ(document.slot(3), "{\\rtf1 text 3}");
  // bgr() holds each number to 0 to 255, so a blue of -4 gives a zero blue byte.
  EXPECT_EQ(document.colour(Scene::Booklet).bgr() & 0xFF0000u, 0u);  // held to 0 ... 255 for drawing

  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
  CoverDocument other;
  // The 4096 bytes follow i * 37 + 11; the read only has to finish.
  readCoverFileText(garbage, other);  // reads, whatever comes of it
}

TEST(CoverFile, SavedWholeOrNotAtAll) {
  testsupport::TempPrefix prefix;
  fs::path file = prefix.driveC() / "cover.svc";
  ASSERT_TRUE(saveCoverFile("c:\\cover.svc", sampleDocument()));
  std::string first = fileText(file);
  EXPECT_EQ(first, coverFileText(sampleDocument()));

  CoverDocument loaded;
  // A path in capitals still finds the file saved in lower case.
  ASSERT_TRUE(loadCoverFile("C:\\COVER.SVC", loaded));
  EXPECT_EQ(coverFileText(loaded), first);
  EXPECT_FALSE(loadCoverFile("c:\\missing.svc", loaded));

  // A write that fails midway (the disk's limit reached) leaves the old file and no working file.
  CoverDocument big = sampleDocument();
  // A 1 MiB slot cannot be written under a 64 KiB limit, so the save fails midway.
  big.slot(8) = std::string(1 << 20, 'x');
  {
    testsupport::FileSizeLimit disk(64 * 1024);
    EXPECT_FALSE(saveCoverFile("c:\\cover.svc", big));
  }
  EXPECT_EQ(fileText(file), first);
  // No entry beginning with a dot may remain, so no working file is left behind.
  for (const auto& entry : fs::directory_iterator(prefix.driveC()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();

  // A read-only cover is not replaced.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  EXPECT_FALSE(saveCoverFile("c:\\cover.svc", big));
  EXPECT_EQ(fileText(file), first);
}

}  // namespace
