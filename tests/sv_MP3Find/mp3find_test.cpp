/*
 * Exercises the three exports of the MP3 library: MP3InfoLoad copies a file's last 128 bytes when
 * they begin with "TAG" in any letter case, MP3InfoSave replaces such a tag or appends one, and
 * MP3Suchen looks for a word in a file without regard to ASCII letter case. Each case writes its
 * file into the MP3 folder of drive C and passes the library a Windows-style path to it. Load and
 * save return 0 on success, -1 when the file cannot be opened, -2 for null arguments or files too
 * short to hold a tag, and -3 when no tag is found; the search returns 1000 for a hit and 0
 * otherwise.
 */
#include "sv_MP3Find/sv_MP3Find.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/library.h"
#include "tests/support/drive_folder_test.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_prefix.h"

namespace {

// The base class creates the MP3 folder on drive C; file() writes a file there and returns its
// c:\mp3 path, and contents() reads a file back.
class Mp3FindTest : public testsupport::DriveFolderTest {
 protected:
  Mp3FindTest() : DriveFolderTest("MP3") {}
};

// A 128-byte tag with the given mark, 30 zero bytes where the title goes, and the artist starting
// at offset 33, zero-padded to the end.
std::string tagWithArtist(const std::string& mark, const std::string& artist) {
  std::string tag = mark + std::string(30, '\0') + artist;
  tag.resize(128, '\0');
  return tag;
}

TEST_F(Mp3FindTest, LoadFindsTheTagInAnyCase) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t result;
  };
  const std::string tag = tagWithArtist("TAG", "Artist");
  // Files shorter than 128 bytes give -2 before any tag is looked for, while 128 bytes that do not
  // begin with the mark give -3.
  const Case cases[] = {
      {"tagged", std::string(1000, 'a') + tag, 0},
      {"tag alone", tag, 0},
      {"lower case", std::string(5, 'a') + tagWithArtist("tag", "x"), 0},
      {"mixed case", tagWithArtist("tAg", "x"), 0},
      {"no tag", std::string(1000, 'a'), -3},
      {"128 bytes without tag", std::string(128, 'T'), -3},
      {"127 bytes", std::string(127, 'T'), -2},
      {"100 bytes", std::string(100, 'a'), -2},
      {"empty", "", -2},
  };
  for (const Case& c : cases) {
    std::string path = file("a.mp3", c.bytes);
    char buffer[128];
    std::fill(buffer, buffer + 128, '#');
    EXPECT_EQ(MP3InfoLoad(path.c_str(), buffer), c.result) << c.name;
    // On success the buffer must hold exactly the file's last 128 bytes; on any failure it must
    // keep its '#' fill, so a failing load writes nothing into it.
    std::string expected = c.result == 0 ? c.bytes.substr(c.bytes.size() - 128) : std::string(128, '#');
    EXPECT_EQ(std::string(buffer, 128), expected) << c.name;
  }
  char buffer[128];
  EXPECT_EQ(MP3InfoLoad("c:\\mp3\\missing.mp3", buffer), -1);
  // A folder fails like a missing file, with -1.
  EXPECT_EQ(MP3InfoLoad("c:\\mp3", buffer), -1);  // a folder
  EXPECT_EQ(MP3InfoLoad(nullptr, buffer), -2);
  EXPECT_EQ(MP3InfoLoad("c:\\mp3\\a.mp3", nullptr), -2);
}

TEST_F(Mp3FindTest, SaveReplacesATagOrAppendsOne) {
  const std::string tag = tagWithArtist("TAG", "New");
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // Untagged files, including empty files and files under 128 bytes, get the tag appended; a
  // tagged file has its last 128 bytes overwritten, also when its mark is lower case.
  const Case cases[] = {
      {"100 bytes", std::string(100, 'a'), std::string(100, 'a') + tag},
      {"empty", "", tag},
      {"untagged", std::string(300, 'b'), std::string(300, 'b') + tag},
      {"tagged", std::string(50, 'c') + tagWithArtist("TAG", "Old"), std::string(50, 'c') + tag},
      {"lower-case tag", tagWithArtist("tag", "Old"), tag},
  };
  for (const Case& c : cases) {
    std::string path = file("s.mp3", c.before);
    EXPECT_EQ(MP3InfoSave(path.c_str(), tag.data()), 0) << c.name;
    EXPECT_EQ(contents("s.mp3"), c.after) << c.name;
  }
  std::string path = file("ro.mp3", "x");
  ::chmod((prefix_.driveC() / "MP3" / "ro.mp3").c_str(), 0444);
  EXPECT_EQ(MP3InfoSave(path.c_str(), tag.data()), -1);
  EXPECT_EQ(contents("ro.mp3"), "x");
  EXPECT_EQ(MP3InfoSave("c:\\mp3\\missing.mp3", tag.data()), -1);
  // A save to a missing file must fail without creating it.
  EXPECT_FALSE(std::filesystem::exists(prefix_.driveC() / "MP3" / "missing.mp3"));
  EXPECT_EQ(MP3InfoSave("c:\\mp3", tag.data()), -1);
  EXPECT_EQ(MP3InfoSave(path.c_str(), nullptr), -2);
}

// A tag appended to a full disk fails without leaving part of it at the end of the music: with no room
// at all, and with room for part of the tag (a short write). A tag replaced in place needs no room.
TEST_F(Mp3FindTest, SaveOnAFullDiskLeavesTheFileAsItWas) {
  const std::string tag = tagWithArtist("TAG", "New");
  const std::string untagged(3000, 'm');
  const std::string tagged = untagged + tagWithArtist("TAG", "Old");
  struct Case {
    const char* name;
    std::string before;
    rlim_t room;
    int32_t result;
    std::string after;
  };
  // room is the file size limit for the save: 3000 bytes allows nothing beyond the untagged file,
  // 3050 allows 50 of the 128 tag bytes, and a tagged file does not grow at all.
  const Case cases[] = {{"no room", untagged, 3000, -1, untagged},
                        {"room for part of the tag", untagged, 3050, -1, untagged},
                        {"a tag replaced in place", tagged, tagged.size(), 0, untagged + tag}};
  for (const Case& c : cases) {
    std::string path = file("s.mp3", c.before);
    {
      testsupport::FileSizeLimit disk(c.room);
      EXPECT_EQ(MP3InfoSave(path.c_str(), tag.data()), c.result) << c.name;
    }
    EXPECT_EQ(contents("s.mp3"), c.after) << c.name;
  }
}

TEST_F(Mp3FindTest, SearchLooksAtTheFirstAndLastWindows) {
  std::string big(20000, '.');
  // Copies the 20000-dot file and overwrites it with text starting at offset at.
  auto with = [&](size_t at, const std::string& text) { return std::string(big).replace(at, text.size(), text); };
  struct Case {
    const char* name;
    std::string bytes;
    std::string word;
    int32_t result;
  };
  // Only the start and the end of a file are searched: a six-letter needle ending at byte 6096 is
  // found and one ending at byte 6099 is not; at the end, one starting 6096 bytes before the end
  // is found and one starting 6097 bytes before is not. Bytes other than ASCII letters must match
  // exactly, and a 303-character word still matches 300 characters because only its first 300
  // count.
  const Case cases[] = {
      {"empty word, empty file", "", "", 1000},
      {"word in an empty file", "", "a", 0},
      {"word longer than the file", "abc", "abcdef", 0},
      {"whole file", "abc", "ABC", 1000},
      {"artist in capitals", std::string(4000, 'x') + tagWithArtist("TAG", "Queen Band"), "queen band", 1000},
      {"first window", with(6090, "needle"), "NEEDLE", 1000},
      {"across the first window's end", with(6093, "needle"), "needle", 0},
      {"middle only", with(10000, "needle"), "needle", 0},
      {"last window", with(20000 - 6096, "needle"), "needle", 1000},
      {"across the last window's start", with(20000 - 6097, "needle"), "needle", 0},
      {"other bytes must be equal", "a-b", "A_B", 0},
      {"only ASCII letters fold", "caf\xE9", "CAF\xC9", 0},
      {"zero bytes in the file", std::string("a\0b", 3), std::string("A"), 1000},
      {"word cut to 300 characters", std::string(300, 'w'), std::string(300, 'W') + "zzz", 1000},
  };
  for (const Case& c : cases) {
    std::string path = file("f.mp3", c.bytes);
    EXPECT_EQ(MP3Suchen(path.c_str(), c.word.c_str()), c.result) << c.name;
  }
  EXPECT_EQ(MP3Suchen("c:\\mp3\\missing.mp3", ""), -1);
  EXPECT_EQ(MP3Suchen("c:\\mp3", "x"), -1);
  // Null arguments give -2, like in the load and save cases.
  EXPECT_EQ(MP3Suchen(nullptr, "x"), -2);
  EXPECT_EQ(MP3Suchen("c:\\mp3\\f.mp3", nullptr), -2);
}

// Callers bind the library by its Windows name, as the suite binds its DLLs.
TEST(Mp3FindBinding, ExportsAreFoundByName) {
  ::setenv("WAVEDESK_PROGRAM_DIR", WAVEDESK_BIN_DIR, 1);
  // With the program directory set just above, the library is found under its Windows file name,
  // and every export looked up by name must be the same function this binary links against.
  platform::BoundLibrary library("sv_MP3Find.dll");
  ASSERT_TRUE(library.available());
  EXPECT_EQ(library.function<int32_t(const char*, char*)>("MP3InfoLoad"), &MP3InfoLoad);
  EXPECT_EQ(library.function<int32_t(const char*, const char*)>("MP3InfoSave"), &MP3InfoSave);
  EXPECT_EQ(library.function<int32_t(const char*, const char*)>("MP3Suchen"), &MP3Suchen);
}

}  // namespace
