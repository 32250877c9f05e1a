/*
 * Tests the CD audio reading library against a disc image that the prefix's ini mounts as drive e.
 * Each test gets a fresh prefix, a four-track image and an empty work folder. The constructor
 * loads the library, and the destructor stops and finishes it. A read starts with
 * mp3cdSaveTrackAsWave and is followed by polling mp3cdGetProgress until it reports 1000 or a
 * negative failure. The tests then check the WAV on disk and what is left in the work folder.
 */
#include "outside/qmxmp3cdlib/binding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/cd_image.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempPrefix;

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CdAudioLibraryTest : public ::testing::Test {
 protected:
  CdAudioLibraryTest() : prefix_("[drives]\ne = discs/album.cue, cdrom\n") {
    image_ = testsupport::writeCdImage(prefix_.root() / "discs", "album", {{150}, {300}, {10, 0, true}, {7500}});
    prefix_.writeIni("[drives]\ne = discs/album.cue, cdrom\n");
    fs::create_directories(prefix_.driveC() / "work");
    lib_.mp3cdLoadLibrary();
  }
  ~CdAudioLibraryTest() override {
    lib_.mp3cdStop();
    lib_.mp3cdFinish();
  }

  // Polls as the burn preparation does, until the read is done or has failed.
  int32_t follow() {
    int32_t p = 0;
    // At most 4000 polls, 5 ms apart, which is about 20 seconds before the last value is returned
    // as it stands.
    for (int i = 0; i < 4000; ++i) {
      p = lib_.mp3cdGetProgress();
      if (p < 0 || p >= 1000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return p;
  }

  fs::path work() const { return prefix_.driveC() / "work"; }

  TempPrefix prefix_;
  testsupport::CdImage image_;
  qmxmp3cdlib::CdAudioLibrary lib_;
};

TEST_F(CdAudioLibraryTest, ReadsTheTrackTheDriveNamesIntoACompleteWav) {
  ASSERT_TRUE(lib_.available());
  ASSERT_EQ(lib_.mp3cdSaveTrackAsWave("c:\\work\\t2.wav", "e:\\Track02.cda", 2), 1);
  EXPECT_EQ(follow(), 1000);
  const std::string wav = readAll(work() / "t2.wav");
  // The WAV is 44 header bytes followed by the track's bytes; trackBytes is zero-based, so index 1
  // is track 2.
  ASSERT_EQ(wav.size(), 44 + image_.trackBytes[1].size());
  EXPECT_EQ(wav.substr(44), image_.trackBytes[1]);
  lib_.mp3cdStop();
  lib_.mp3cdFinish();
  EXPECT_TRUE(fs::exists(work() / "t2.wav")) << "stopping after the end keeps the finished file";
  // Only t2.wav remains, with no working file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(work()), fs::directory_iterator()), 1);
}

TEST_F(CdAudioLibraryTest, AFailedOrStoppedReadLeavesNoFile) {
  struct Case {
    const char* track;
    int32_t number;
  };
  // Both reads must end with negative progress and leave the work folder empty once stopped.
  for (const Case& c : {Case{"e:\\Track09.cda", 9}, Case{"e:\\Track03.cda", 3}}) {
    lib_.mp3cdSaveTrackAsWave("c:\\work\\t.wav", c.track, c.number);
    EXPECT_LT(follow(), 0) << c.track;
    lib_.mp3cdStop();
    lib_.mp3cdFinish();
    EXPECT_TRUE(fs::is_empty(work())) << c.track;
  }
  // A stop either comes before the end, leaving nothing, or after it, leaving the whole track.
  ASSERT_EQ(lib_.mp3cdSaveTrackAsWave("c:\\work\\t.wav", "e:\\Track04.cda", 4), 1);
  lib_.mp3cdStop();
  lib_.mp3cdFinish();
  if (!fs::is_empty(work())) {
    EXPECT_EQ(readAll(work() / "t.wav").substr(44), image_.trackBytes[3]);
  }
  EXPECT_LE(std::distance(fs::directory_iterator(work()), fs::directory_iterator()), 1);

  // With no drives listed, the start returns 0 at once and progress is negative.
  prefix_.writeIni("[drives]\n");
  EXPECT_EQ(lib_.mp3cdSaveTrackAsWave("c:\\work\\t.wav", "e:\\Track02.cda", 2), 0);
  EXPECT_LT(lib_.mp3cdGetProgress(), 0) << "no CD device at all";
}

}  // namespace
