// INFO texts written by wavInfoSave as other programs read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "sv_wavfind/sv_wavfind.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/tool_output.h"

namespace {

using namespace testsupport;

// Saves four texts into a one-second CD file and reads them back with ffprobe, skipping the test
// when the tool is absent.
TEST(WavFindInterop, FfprobeShowsTheSavedTexts) {
  if (!toolInstalled("ffprobe")) GTEST_SKIP() << "ffprobe is not installed (make deps installs ffmpeg)";
  TempPrefix prefix;
  auto file = prefix.driveC() / "song.wav";
  // 176400 bytes of 16-bit stereo at 44100 Hz are 44100 sample frames, which ffprobe must still
  // report as duration_ts after the save.
  TempPrefix::touch(file, cdWav(std::string(176400, '\x11')));
  // Zeroed, so every slot that strcpy fills below ends in a NUL.
  char record[wavfind::kRecordSize] = {};
  auto set = [&](int slot, const char* text) { std::strcpy(record + wavfind::slotOffset(slot), text); };
  set(wavfind::kTitle, "Night Drive");
  set(wavfind::kArtist, "The Examples");
  set(wavfind::kGenre, "Synthpop");
  // Longer than one slot, so the comment runs on into the next one and must still come back whole.
  std::string comment = std::string(520, 'x') + " end of a long comment";
  std::strcpy(record + wavfind::slotOffset(wavfind::kComment), comment.c_str());
  ASSERT_TRUE(wavInfoSave("c:\\song.wav", record));
  std::string path = shellQuoted(file.string());
  EXPECT_EQ(toolOutput("ffprobe -v error -show_entries format_tags=title,artist,genre -of default=nw=1 " + path),
            "TAG:title=Night Drive\nTAG:artist=The Examples\nTAG:genre=Synthpop\n");
  EXPECT_EQ(toolOutput("ffprobe -v error -show_entries format_tags=comment -of default=nw=1 " + path),
            "TAG:comment=" + comment + "\n");
  EXPECT_EQ(toolOutput("ffprobe -v error -show_entries stream=duration_ts -of default=nw=1 " + path),
            "duration_ts=44100\n");
  // sox is optional; when it is present it must count the same samples.
  if (toolInstalled("sox")) {
    EXPECT_EQ(toolOutput("sox --i -s " + path), "44100\n");
  }
}

}  // namespace
