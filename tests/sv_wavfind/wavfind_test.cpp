/*
 * Tests the sv_wavfind library's two exports on WAVE files in a temporary drive folder.
 * wavInfoLoad fills a fixed record of text slots from a file's fmt, data and INFO chunks, and
 * wavInfoSave writes the record's texts back as an INFO list. Files are built byte by byte with
 * the riff, chunk and list helpers, and the expected results are whole files built the same way,
 * so any change in chunk order, padding or sizes shows. Several tests also check that a failed
 * load leaves the record as it was and that no extra file is left in the folder.
 */
#include "sv_wavfind/sv_wavfind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/library.h"
#include "tests/support/drive_folder_test.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using namespace wavfind;

// A zeroed record with slot accessors; slotOffset and kSlotSize come from the library header.
struct Record {
  char bytes[kRecordSize] = {};
  // The slot's text up to its first NUL, or all kSlotSize bytes when it holds none.
  std::string slot(int index) const { return std::string(bytes + slotOffset(index), kSlotSize).c_str(); }
  // Exactly count bytes from the slot's start, NULs included.
  std::string raw(int index, size_t count) const { return std::string(bytes + slotOffset(index), count); }
  void set(int index, std::string_view text) {
    // Clearing the whole slot first means a shorter text leaves nothing of the previous one
    // behind.
    std::fill(bytes + slotOffset(index), bytes + slotOffset(index) + kSlotSize, '\0');
    std::copy(text.begin(), text.end(), bytes + slotOffset(index));
  }
};

class WavFindTest : public testsupport::DriveFolderTest {
 protected:
  WavFindTest() : DriveFolderTest("Music") {}

};

// Ten seconds of CD audio: 44100 frames a second times 4 bytes a frame times 10.
const std::string kTenSeconds(1764000, '\x01');

TEST_F(WavFindTest, FormatChannelsRateAndLength) {
  struct Case {
    const char* name;
    std::string fmt;
    size_t dataBytes;
    const char* slots[4];
  };
  // Slots 0 to 3 hold format name, channel name, rate and whole seconds, the data bytes divided by
  // the fmt bytes per second and rounded down: 9999 / 4000 gives 2, 100 / 1152000 gives 0, and
  // zero bytes per second gives 0 with no division. An 8-byte fmt still yields tag, channels and
  // rate, and a rate of 0xFFFFFFFF prints as signed, -1.
  const Case cases[] = {
      {"cd", cdFmt(), 1764000, {"PCM AUDIO", "Stereo", "44100", "10"}},
      {"mp3 in wav", fmtRecord(85, 1, 22050, 4000), 9999, {"ISO/MPEG Layer3 Audio", "Mono", "22050", "2"}},
      {"unknown tag", fmtRecord(4, 4, 8000, 64000), 64000, {"unkown WAVE-Format", "Quadro", "8000", "1"}},
      {"six channels", fmtRecord(3, 6, 48000, 1152000), 100, {"Float WAVE", "6 channels", "48000", "0"}},
      {"no bytes per second", fmtRecord(1, 2, 44100, 0), 100, {"PCM AUDIO", "Stereo", "44100", "0"}},
      {"short fmt", fmtRecord(2, 2, 44100, 0).substr(0, 8), 100, {"Microsoft ADPCM", "Stereo", "44100", "0"}},
      {"rate as signed", fmtRecord(512, 0, 0xFFFFFFFF, 1), 3, {"Creative Labs ADPCM", "0 channels", "-1", "3"}},
  };
  for (const Case& c : cases) {
    std::string path = file("a.wav", riff("WAVE", chunk("fmt ", c.fmt) + chunk("data", std::string(c.dataBytes, 0))));
    Record record;
    ASSERT_TRUE(wavInfoLoad(path.c_str(), record.bytes)) << c.name;
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(record.slot(slot), c.slots[slot]) << c.name << " slot " << slot;
    // With no INFO list the text slots 4 to 10 stay empty.
    for (int slot = 4; slot <= 10; ++slot) EXPECT_EQ(record.slot(slot), "") << c.name;
  }
}

TEST_F(WavFindTest, InfoTextsAfterTheData) {
  std::string longComment(1200, 'c');
  std::string info = list("INFO", chunk("INAM", "Title") +  // odd size: the pad byte must be skipped
                                      chunk("IART", std::string("Artist\0", 7)) + list("INFO", chunk("INAM", "nested")) +
                                      chunk("ICMT", longComment) + chunk("IGNR", std::string(600, 'g')) +
                                      chunk("ISRC", "CD") + chunk("ICRD", "2024-05-01") + chunk("IXYZ", "skip"));
  // A one-byte junk chunk sits between the data and INFO and is skipped with its pad byte.
  std::string path = file("a.wav", cdWav(kTenSeconds, chunk("junk", "j") + info));
  Record record;
  ASSERT_TRUE(wavInfoLoad(path.c_str(), record.bytes));
  // The nested INFO list is not read, so its "nested" title does not replace "Title".
  EXPECT_EQ(record.slot(kTitle), "Title");
  // The IART text is copied with its own NUL, and the slot's zero fill follows it.
  EXPECT_EQ(record.raw(kArtist, 8), std::string("Artist\0\0", 8));
  // Bytes 3000 to 3999 are the comment's two slots; the 1200-byte ICMT is cut to their 1000.
  EXPECT_EQ(std::string(record.bytes + 3000, 1000), std::string(1000, 'c'));
  // A 600-byte genre fills its 500-byte slot completely, leaving no room for a NUL.
  EXPECT_EQ(record.raw(kGenre, kSlotSize), std::string(500, 'g'));
  EXPECT_EQ(record.slot(kSource), "CD");
  // Only the first four characters of ICRD are kept, so "2024-05-01" gives the year.
  EXPECT_EQ(record.slot(kDate), "2024");
}

TEST_F(WavFindTest, InfoBeforeTheDataIsNotSeen) {
  std::string path =
      file("a.wav", riff("WAVE", chunk("fmt ", cdFmt()) + list("INFO", chunk("INAM", "early")) + chunk("data", "dd")));
  Record record;
  ASSERT_TRUE(wavInfoLoad(path.c_str(), record.bytes));
  // Two data bytes are under one second, hence "0"; the title stays empty because the early INFO
  // list is ignored.
  EXPECT_EQ(record.slot(kSeconds), "0");
  EXPECT_EQ(record.slot(kTitle), "");
}

TEST_F(WavFindTest, DataSizeBeyondTheFileCountsWhatIsThere) {
  std::string path = file("a.wav", riff("WAVE", chunk("fmt ", cdFmt())) + chunkClaiming("data", 0xFFFFFFFF, kTenSeconds));
  // The form ends before the data: nothing past it counts.
  Record record;
  ASSERT_TRUE(wavInfoLoad(path.c_str(), record.bytes));
  EXPECT_EQ(record.slot(kSeconds), "");
  // Both sizes now overclaim inside one form; the length comes from the 1764000 bytes actually
  // present, giving 10 seconds.
  std::string inside = chunkClaiming("RIFF", 0xFFFFFFFF, "WAVE" + chunk("fmt ", cdFmt()) +
                                                            chunkClaiming("data", 0xFFFFFFF0, kTenSeconds));
  path = file("b.wav", inside);
  ASSERT_TRUE(wavInfoLoad(path.c_str(), record.bytes));
  EXPECT_EQ(record.slot(kSeconds), "10");
}

TEST_F(WavFindTest, WhatIsNotAWaveFileIsLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    bool waveForm;  // saving only needs the form
  };
  // Load fails on every case and touches neither the title nor the format slot; save also fails
  // where the form is not WAVE, including a RIFX header, and leaves the bytes as they were.
  const Case cases[] = {
      {"empty", "", false},
      {"127 bytes", std::string(127, 'x'), false},
      {"other form", riff("AVI ", chunk("fmt ", cdFmt())), false},
      {"big endian", "RIFX" + riff("WAVE", chunk("fmt ", cdFmt())).substr(4), false},
      {"no fmt", riff("WAVE", chunk("data", "dd")), true},
      {"fmt cut off", riff("WAVE", chunk("fmt ", cdFmt())).substr(0, 22), true},
  };
  for (const Case& c : cases) {
    std::string path = file("bad.wav", c.bytes);
    Record record;
    record.set(kTitle, "keep");
    EXPECT_FALSE(wavInfoLoad(path.c_str(), record.bytes)) << c.name;
    EXPECT_EQ(record.slot(kTitle), "keep") << c.name;
    EXPECT_EQ(record.slot(kFormatName), "") << c.name;
    if (c.waveForm) continue;
    EXPECT_FALSE(wavInfoSave(path.c_str(), record.bytes)) << c.name;
    EXPECT_EQ(contents("bad.wav"), c.bytes) << c.name;
  }
  // A directory named like a WAVE file, a missing file and a null path all fail.
  TempPrefix::touch(prefix_.driveC() / "Music" / "folder.wav" / "x");
  Record record;
  EXPECT_FALSE(wavInfoLoad("c:\\music\\folder.wav", record.bytes));
  EXPECT_FALSE(wavInfoSave("c:\\music\\folder.wav", record.bytes));
  EXPECT_FALSE(wavInfoLoad("c:\\music\\missing.wav", record.bytes));
  EXPECT_FALSE(wavInfoLoad(nullptr, record.bytes));
  // No working file is left beside the ones the test created.
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"bad.wav", "folder.wav"}));
}

// A record with all six text slots filled, which a save writes in the chunk order the tests
// expect.
Record newTexts(const char* title) {
  Record record;
  record.set(kTitle, title);
  record.set(kArtist, "Artist");
  record.set(kComment, "Comment");
  record.set(kGenre, "Genre");
  record.set(kSource, "Src");
  record.set(kDate, "1999");
  return record;
}

TEST_F(WavFindTest, SaveAppendsAListThenReplacesItInPlace) {
  std::string samples(1001, '\x05');  // odd data: the pad byte is kept
  std::string before = riff("WAVE", chunk("fmt ", cdFmt()) + chunk("data", samples) + list("adtl", chunk("labl", "x")));
  std::string path = file("Song.wav", before);
  Record first = newTexts("First");
  // The path differs from the file's name only in case and still finds Song.wav; the first save
  // appends the INFO list after every existing chunk, the adtl list included.
  ASSERT_TRUE(wavInfoSave("C:\\MUSIC\\SONG.WAV", first.bytes));
  std::string appended = list("INFO", chunk("INAM", "First") + chunk("IART", "Artist") + chunk("ICMT", "Comment") +
                                          chunk("IGNR", "Genre") + chunk("ISRC", "Src") +
                                          chunk("ICRD", "1999"));
  EXPECT_EQ(contents("Song.wav"),
            riff("WAVE", chunk("fmt ", cdFmt()) + chunk("data", samples) + list("adtl", chunk("labl", "x")) + appended));

  Record second = newTexts("Second title");
  second.set(kArtist, "");
  // An empty artist is written as an empty IART chunk rather than dropped, and the list keeps its
  // place after adtl.
  ASSERT_TRUE(wavInfoSave(path.c_str(), second.bytes));
  // In place: nothing is added.
  std::string replaced = list("INFO", chunk("INAM", "Second title") + chunk("IART", "") + chunk("ICMT", "Comment") +
                                          chunk("IGNR", "Genre") + chunk("ISRC", "Src") +
                                          chunk("ICRD", "1999"));
  EXPECT_EQ(contents("Song.wav"),
            riff("WAVE", chunk("fmt ", cdFmt()) + chunk("data", samples) + list("adtl", chunk("labl", "x")) + replaced));
  EXPECT_EQ(folderNames(), std::vector<std::string>{"Song.wav"});

  Record loaded;
  ASSERT_TRUE(wavInfoLoad(path.c_str(), loaded.bytes));
  EXPECT_EQ(loaded.slot(kTitle), "Second title");
  EXPECT_EQ(loaded.slot(kComment), "Comment");
  // 1001 data bytes are less than one second of CD audio, so the seconds slot reads "0".
  EXPECT_EQ(loaded.slot(kSeconds), "0");
}

// The comment spans slots 6 and 7 and is one ICMT chunk on disk, however it was stored before.
TEST_F(WavFindTest, TheCommentIsOneChunkHoldingAllOfIt) {
  // 750 bytes: longer than one 500-byte slot, so it spans both comment slots.
  const std::string longComment = std::string(500, 'a') + std::string(250, 'b');
  const std::string fullSlots(1000, 'c');  // no NUL: the comment ends with its two slots
  struct Case {
    const char* name;
    std::string info;  // the file's INFO list before the save
    std::string comment;
    std::string written;
  } cases[] = {
      {"short, appended", "", "Comment", "Comment"},
      {"long, appended", "", longComment, longComment},
      {"full, appended", "", fullSlots, fullSlots},
      {"long, over two old chunks", list("INFO", chunk("ICMT", "old") + chunk("ICMT", "tail")), longComment, longComment},
  };
  for (const Case& c : cases) {
    std::string path = file("c.wav", cdWav("abcd", c.info));
    Record record = newTexts("T");
    // Clears both comment slots, from kComment up to kGenre, before copying the case's comment in.
    std::fill(record.bytes + slotOffset(kComment), record.bytes + slotOffset(kGenre), '\0');
    std::copy(c.comment.begin(), c.comment.end(), record.bytes + slotOffset(kComment));
    ASSERT_TRUE(wavInfoSave(path.c_str(), record.bytes)) << c.name;
    std::string saved = contents("c.wav");
    size_t first = saved.find("ICMT");
    ASSERT_NE(first, std::string::npos) << c.name;
    // Exactly one ICMT must appear, also when the old list held two.
    EXPECT_EQ(saved.find("ICMT", first + 1), std::string::npos) << c.name << ": a second ICMT";
    // Only the chunk header and text are compared, which leaves out any pad byte.
    EXPECT_EQ(saved.substr(first, 8 + c.written.size()), chunk("ICMT", c.written).substr(0, 8 + c.written.size())) << c.name;
    Record loaded;
    ASSERT_TRUE(wavInfoLoad(path.c_str(), loaded.bytes)) << c.name;
    EXPECT_EQ(loaded.raw(kComment, c.written.size()), c.written) << c.name;
    // The genre slot right after the comment slots must be unaffected.
    EXPECT_EQ(loaded.slot(kGenre), "Genre") << c.name;
  }
}

TEST_F(WavFindTest, SaveKeepsOtherSubChunksAndAddsMissingSlots) {
  std::string info = list("INFO", chunk("ISFT", "tool") + chunk("INAM", "Old") + chunk("ICOP", "(c)"));
  std::string path = file("a.wav", cdWav("abcd", info));
  Record record = newTexts("New");
  ASSERT_TRUE(wavInfoSave(path.c_str(), record.bytes));
  // The unknown ISFT and ICOP stay where they were, INAM is rewritten in its place, and the
  // missing texts are appended in the fixed order IART, ICMT, IGNR, ISRC, ICRD.
  std::string expected = list("INFO", chunk("ISFT", "tool") + chunk("INAM", "New") + chunk("ICOP", "(c)") +
                                          chunk("IART", "Artist") + chunk("ICMT", "Comment") +
                                          chunk("IGNR", "Genre") + chunk("ISRC", "Src") + chunk("ICRD", "1999"));
  EXPECT_EQ(contents("a.wav"), cdWav("abcd", expected));
}

TEST_F(WavFindTest, AFailedSaveChangesNothing) {
  std::string before = cdWav("abcd");
  std::string path = file("locked.wav", before);
  ::chmod((prefix_.driveC() / "Music" / "locked.wav").c_str(), 0444);
  Record record = newTexts("x");
  // A read-only file makes the save fail before any byte changes.
  EXPECT_FALSE(wavInfoSave(path.c_str(), record.bytes));
  EXPECT_EQ(contents("locked.wav"), before);
  EXPECT_FALSE(wavInfoSave("c:\\music\\missing.wav", record.bytes));
  // A null record is refused too.
  EXPECT_FALSE(wavInfoSave(path.c_str(), nullptr));
  EXPECT_EQ(folderNames(), std::vector<std::string>{"locked.wav"});
}

// A disk that fills while the new file is written (ten seconds of audio, room for about one): the save
// fails, the file keeps every byte it had, and no working file is left beside it.
TEST_F(WavFindTest, AFullDiskLeavesTheFileAsItWas) {
  const std::string path = file("song.wav", cdWav(kTenSeconds));
  const std::string before = contents("song.wav");
  Record record;
  record.set(kTitle, "Night Drive");
  {
    // Caps file size at 200000 bytes while in scope, far below the 1764000-byte audio; the cap
    // ends with the block.
    FileSizeLimit disk(200'000);
    EXPECT_FALSE(wavInfoSave(path.c_str(), record.bytes));
  }
  EXPECT_TRUE(contents("song.wav") == before) << "the file was changed";
  EXPECT_EQ(folderNames(), std::vector<std::string>{"song.wav"});
}

TEST_F(WavFindTest, ASizeBeyondTheFileIsSavedAsWhatIsThere) {
  // The RIFF size is 0xFFFFFFFF, and the data chunk claims 0x7FFFFFFF but holds only 3 bytes.
  std::string path = file("cut.wav", riff("WAVE", chunk("fmt ", cdFmt())).substr(0, 4) + le32(0xFFFFFFFF) + "WAVE" +
                                         chunk("fmt ", cdFmt()) + chunkClaiming("data", 0x7FFFFFFF, "abc"));
  Record record = newTexts("T");
  ASSERT_TRUE(wavInfoSave(path.c_str(), record.bytes));
  std::string text = contents("cut.wav");
  // The first 48 bytes are the 12-byte RIFF header, the 24-byte fmt chunk, the 8-byte data header,
  // 3 samples and a pad byte, so the data size is saved as 3 and padded; the RIFF size field,
  // bytes 4 to 7, is copied from the result and not checked.
  EXPECT_EQ(text.substr(0, 48), riff("WAVE", chunk("fmt ", cdFmt()) + chunk("data", "abc")).substr(0, 48).replace(4, 4, text.substr(4, 4)));
  Record loaded;
  ASSERT_TRUE(wavInfoLoad(path.c_str(), loaded.bytes));
  EXPECT_EQ(loaded.slot(kTitle), "T");
}

TEST_F(WavFindTest, BytesAfterTheFormAreKept) {
  // A 128-byte block starting with "TAG" that lies outside the RIFF form.
  std::string tag = "TAG" + std::string(125, 't');
  std::string path = file("tagged.wav", cdWav("abcd") + tag);
  Record record = newTexts("T");
  ASSERT_TRUE(wavInfoSave(path.c_str(), record.bytes));
  std::string info = list("INFO", chunk("INAM", "T") + chunk("IART", "Artist") + chunk("ICMT", "Comment") +
                                      chunk("IGNR", "Genre") + chunk("ISRC", "Src") +
                                      chunk("ICRD", "1999"));
  // The INFO list goes inside the form, and the trailing block stays after it unchanged.
  EXPECT_EQ(contents("tagged.wav"), cdWav("abcd", info) + tag);
}

// The library has its own copy of the platform layer; it follows the prefix the process uses, also when
// that prefix's drives change.
TEST_F(WavFindTest, FollowsTheProcessPrefix) {
  fs::path music = prefix_.root() / "music-d";
  TempPrefix::touch(music / "A.wav", cdWav(kTenSeconds));
  Record record;
  // d: is not mapped until the ini names a folder for it, and the loaded library sees the new
  // mapping without being loaded again.
  EXPECT_FALSE(wavInfoLoad("d:\\a.wav", record.bytes));
  prefix_.writeIni("[drives]\nd = " + music.string() + "\n");
  ASSERT_TRUE(wavInfoLoad("d:\\a.wav", record.bytes));
  EXPECT_EQ(record.slot(kSeconds), "10");
}

// Callers bind the library by its Windows name, as the suite binds its DLLs.
TEST(WavFindBinding, ExportsAreFoundByName) {
  ::setenv("WAVEDESK_PROGRAM_DIR", WAVEDESK_BIN_DIR, 1);
  // With WAVEDESK_PROGRAM_DIR set to the build's binary folder, the library is bound by its
  // Windows file name, and each export must resolve to the same function the test links against.
  platform::BoundLibrary library("sv_wavfind.dll");
  ASSERT_TRUE(library.available());
  EXPECT_EQ(library.function<bool(const char*, char*)>("wavInfoLoad"), &wavInfoLoad);
  EXPECT_EQ(library.function<bool(const char*, const char*)>("wavInfoSave"), &wavInfoSave);
}

}  // namespace
