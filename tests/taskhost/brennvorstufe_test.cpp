// The burn component with the real engine (image writer), crossfade mixer, WAV information, conversion
// and CD libraries from the program folder. The component's timers run on the virtual clock; the engine
// writes in its own thread in real time.
#include "taskhost/brennvorstufe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "common/wav.h"
#include "platform/files.h"
#include "outside/cdrom/cdrom.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/burn_component.h"
#include "tests/support/cd_image.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using taskhost::brennvorstufe;
using testsupport::TempPrefix;

// The configuration every Burn test starts from: a writer folder on drive C, and drive E shown as
// a CD drive backed by the cue sheet discs/album.cue under the prefix root, which
// GrabsCdTracksTheDriveShowsAsFiles writes. Cases that need another setup replace it through
// prefix_.writeIni.
constexpr char kIni[] =
    "[writer]\nfolder = c:\\writer\\\n"
    "[drives]\ne = discs/album.cue, cdrom\n";

// Reads the whole file as bytes, so BIN images and WAV files compare exactly and not as text.
std::string readAll(const fs::path& file) { return testsupport::readBytes(file); }

class Burn : public testsupport::BurnComponentTest {
 protected:
  // The music folder must exist before wav(), mp3() and list() write into it, so the fixture
  // creates it once for every test.
  Burn() : BurnComponentTest(kIni) { fs::create_directories(music()); }

  // Host path of what the lists call c:\music; the component reads the list entries by their
  // Windows names, and c: maps to the prefix's drive C.
  fs::path music() const { return prefix_.driveC() / "music"; }

  // seconds of a tone as a 16-bit (or other width) 44100 Hz stereo WAV
  void wav(const std::string& name, double seconds, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, int channels = 2) {
    // The frame count is seconds times 44100, truncated: 8 s gives 352800 frames. A failed ASSERT
    // here only leaves this helper, and the calling test goes on.
    auto samples = testsupport::tones(44100, channels, static_cast<size_t>(seconds * 44100));
    ASSERT_TRUE(testsupport::writeSndfile(music() / name, format, 44100, channels, samples));
  }
  void mp3(const std::string& name, double seconds) {
    // Always stereo at 44100 Hz. Because the samples are stored as MP3, the component must decode
    // this file before it can burn it.
    auto samples = testsupport::tones(44100, 2, static_cast<size_t>(seconds * 44100), 660);
    ASSERT_TRUE(testsupport::writeMp3(music() / name, 44100, 2, samples));
  }

  // One record of a burn list. Defaults are kind 1, length 0 and overlap 0. The crossfade tests
  // give kind 4, length 2000 or 1000 and overlap 500 to a track that fades into the next one, and
  // leave the last track at the defaults.
  struct Entry {
    Entry(std::string p, std::string t = {}, int k = 1, int l = 0, int o = 0)
        : path(std::move(p)), title(std::move(t)), kind(k), length(l), overlap(o) {}
    std::string path;
    std::string title;
    int kind;
    int length;
    int overlap;
  };
  // Writes five CRLF-terminated lines per entry, in field order, into music/job.lst. Each call
  // rewrites that same file, so only the most recent list survives.
  std::string list(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& e : entries)
      text += e.path + "\r\n" + e.title + "\r\n" + std::to_string(e.kind) + "\r\n" + std::to_string(e.length) +
              "\r\n" + std::to_string(e.overlap) + "\r\n";
    TempPrefix::touch(music() / "job.lst", text);
    // The Windows name of the file just written, in the form the component expects in lstfile.
    return "c:\\music\\job.lst";
  }
};

// Three 8-second sources, the first two crossfading into the next, are burnt twice. The writer
// starts with blanks set to 1, so the second copy can only go on after putInABlankWhenWaiting
// supplies another blank and sets waited.
TEST_F(Burn, BurnsCrossfadedCopiesWithCdTextAndWaitsForABlankBetweenThem) {
  wav("one.wav", 8);
  mp3("two.mp3", 8);
  wav("three.wav", 8);
  TempPrefix::touch(writer() / "blanks", "1");
  component_->lstfile = list({{"c:\\music\\one.wav", "One", 4, 2000, 500},
                              {"c:\\music\\two.mp3", "Two", 4, 2000, 500},
                              {"c:\\music\\three.wav", "Three"}});
  component_->kopien = "2";
  component_->cdtext = true;
  component_->cdtitel = "Mix";
  bool waited = false;
  putInABlankWhenWaiting(waited);
  component_->audio_Click();
  // Nothing below is meaningful unless runJob reports that the job came to an end.
  ASSERT_TRUE(runJob());
  EXPECT_EQ(component_->status(), "1");
  EXPECT_EQ(component_->errorCode(), 0);
  EXPECT_TRUE(waited) << "the second copy waited for a blank";
  // Each copy produces its own bin/cue pair, numbered in the order the copies were written.
  EXPECT_EQ(discs(), (std::vector<std::string>{"disc001.bin", "disc001.cue", "disc002.bin", "disc002.cue"}));
  // Both copies are written from the same prepared audio, so their BIN files must match byte for
  // byte.
  EXPECT_EQ(readAll(writer() / "disc001.bin"), readAll(writer() / "disc002.bin"));
  const std::string cue = readAll(writer() / "disc001.cue");
  EXPECT_NE(cue.find("TITLE \"Mix\""), std::string::npos);
  EXPECT_NE(cue.find("TITLE \"Three\""), std::string::npos);
  EXPECT_FALSE(fs::exists(working())) << "the working folder is removed at the end";
  EXPECT_EQ(reports_, std::vector<std::string>{"1000 1 working folder there"})
      << "the host learns of the end once, before the working files are removed";

  // The cue sheet written for the first copy is read back as a table of contents, one entry per
  // track.
  auto toc = cdrom::readToc(writer() / "disc001.cue");
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->size(), 3u);
  // Sectors are counted from 0, so the total is the last sector plus one. The expected value is 3
  // × 8 s = 24 s, minus 2 s for each of the two overlaps, giving 20 s. At 75 sectors a second that
  // is 1500 sectors; the tolerance of 4 allows for rounding at the joins.
  const int64_t sectors = toc->back().lastSector + 1;
  EXPECT_NEAR(sectors, 20 * 75, 4) << "24 s of sources, two transitions each mixing 2 s of both tracks";

  // One bar from 0 to 1000: the preparation up to 150, the two passes above it, never going back.
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.front(), 0);
  EXPECT_EQ(shown_.back(), 1000);
  EXPECT_NE(std::find(shown_.begin(), shown_.end(), 150), shown_.end());
  // find returns the first 150, so only the part of the bar from the writing passes onward has to
  // be non-decreasing. The preparation steps before it are checked only by the first and last
  // values.
  auto writing = std::find(shown_.begin(), shown_.end(), 150);
  EXPECT_TRUE(std::is_sorted(writing, shown_.end()));
}

TEST_F(Burn, PreparationConvertsWhatTheEngineCannotTakeAndCountsItsSteps) {
  wav("cd.wav", 5);
  wav("deep.wav", 5, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  wav("mono.wav", 5, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1);
  mp3("song.mp3", 5);
  // Here only the 16-bit stereo WAV is accepted as it is. A 24-bit WAV, a mono WAV and an MP3 all
  // need conversion first.
  EXPECT_TRUE(component_->isSuitable("c:\\music\\cd.wav"));
  EXPECT_FALSE(component_->isSuitable("c:\\music\\deep.wav")) << "24-bit samples are converted, not burnt";
  EXPECT_FALSE(component_->isSuitable("c:\\music\\mono.wav"));
  EXPECT_FALSE(component_->isSuitable("c:\\music\\song.mp3"));

  std::vector<std::string> files, titles;
  // An http entry (in mixed case) and a missing file are dropped from the list, leaving four
  // entries with titles A to D.
  component_->prepare(list({{"c:\\music\\cd.wav", "A", 4, 1000, 500},
                            {"HtTp://radio/stream", "web"},
                            {"c:\\music\\deep.wav", "B", 4, 1000, 500},
                            {"c:\\music\\missing.wav", "gone"},
                            {"c:\\music\\song.mp3", "C"},
                            {"c:\\music\\mono.wav", "D"}}),
                      files, titles);
  // Two conversions for deep and song and mono, three entries in one fade run: 150 / 6 = 25.
  EXPECT_EQ(component_->state().stepShare, 25);
  const std::string w = component_->state().tempFolder;
  // The three entries of the fade run come out as temp1 to temp3, and the mono file, converted on
  // its own, as tempcon4. The numbers count surviving entries, so the dropped ones leave no gap.
  EXPECT_EQ(files, (std::vector<std::string>{w + "\\temp1.wav", w + "\\temp2.wav", w + "\\temp3.wav",
                                             w + "\\tempcon4.wav"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"A", "B", "C", "D"}));
  // Preparation ends exactly at 150 per mille, the start of the writing passes.
  EXPECT_EQ(component_->promille(), "150");
  for (const std::string& file : files) {
    // Only the first 4096 bytes are parsed, which is enough for the header. Every output, whatever
    // its source, must be 16-bit stereo.
    const std::string head = readAll(platform::hostPath(file)).substr(0, 4096);
    auto layout = common::parseWavLayout(std::span(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
    ASSERT_TRUE(layout) << file;
    EXPECT_EQ(layout->channels, 2);
    EXPECT_EQ(layout->bits, 16);
  }
  component_->cleanup();
  EXPECT_FALSE(fs::exists(working()));
  EXPECT_TRUE(fs::exists(music() / "deep.wav")) << "sources are never touched";
}

TEST_F(Burn, GrabsCdTracksTheDriveShowsAsFiles) {
  // The disc image has three tracks, and the true flag on the third makes it a data track.
  auto image = testsupport::writeCdImage(prefix_.root() / "discs", "album", {{75}, {450}, {30, 0, true}});
  // The drive now lists its audio tracks as .cda files. The lister is reset with nullptr at the
  // end of the test so that later tests see no track files.
  cdrom::showTracksAsFiles();
  EXPECT_EQ(platform::readFile("e:\\track02.CDA")->size(), 44u) << "a descriptor, never audio";
  EXPECT_FALSE(platform::fileExists("e:\\Track03.cda")) << "a data track shows no file";
  std::vector<std::string> files, titles;
  // Track 9 does not exist on a three-track disc and is dropped. The one remaining grab takes the
  // whole preparation share of 150 as its step.
  component_->prepare(list({{"e:\\Track02.cda", "Grabbed"}, {"e:\\Track09.cda", "not on the disc"}}), files, titles);
  ASSERT_EQ(files, std::vector<std::string>{component_->state().tempFolder + "\\tempcon1.wav"});
  EXPECT_EQ(component_->state().stepShare, 150);
  const std::string wav = readAll(working() / "tempcon1.wav");
  // The grabbed WAV is a 44-byte header followed by exactly the raw bytes of the second track
  // (index 1).
  ASSERT_EQ(wav.size(), 44 + image.trackBytes[1].size());
  EXPECT_EQ(wav.substr(44), image.trackBytes[1]);
  platform::setAudioTrackLister(nullptr);
}

TEST_F(Burn, JobsThatCannotBurnEndFailedAndLeaveNothingBehind) {
  wav("short.wav", 4);  // 705600 bytes of samples: too short for the burn list
  // Two million copies of one byte, not a valid audio file.
  TempPrefix::touch(music() / "noise.mp3", std::string(2'000'000, '\x5a'));  // no audio any decoder takes
  std::string thousands;
  // Ten thousand entries for the same short file, each with a kind that is not a number, a length
  // of -1 and an empty overlap line.
  for (int i = 0; i < 10'000; ++i) thousands += "c:\\music\\short.wav\r\nT\r\nx\r\n-1\r\n\r\n";
  TempPrefix::touch(music() / "thousands.lst", thousands);
  struct Case {
    const char* name;
    std::string ini;
    std::string list;
    std::string blanks;
    std::string platz;
    const char* status;
    bool keepsWorkingFolder;
  };
  // The error code is always 200 plus the status, so status 2 reports 202 and status 5 reports
  // 205. Only the case without a writer is allowed to leave the working folder in place.
  const Case cases[] = {
      {"no writer", "[drives]\n", list({{"c:\\music\\short.wav"}}), "", "0", "2", true},
      {"no list file", kIni, "c:\\music\\none.lst", "", "0", "2", false},
      {"every entry dropped", kIni, list({{"c:\\music\\short.wav"}, {"c:\\music\\missing.wav"}}), "", "0", "2", false},
      {"disc short of room", kIni, list({{"c:\\music\\short.wav"}}), "", "5000", "5", false},
      {"a source that is no audio", kIni, list({{"c:\\music\\noise.mp3"}}), "", "0", "2", false},
      {"ten thousand short entries", kIni, "c:\\music\\thousands.lst", "", "0", "2", false},
  };
  for (const Case& c : cases) {
    // Each case rewrites the configuration and clears the recorded bar, so nothing carries over
    // from the case before it.
    prefix_.writeIni(c.ini);
    component_->lstfile = c.list;
    component_->Platz = c.platz;
    shown_.clear();
    component_->audio_Click();
    ASSERT_TRUE(runJob()) << c.name;
    EXPECT_EQ(component_->status(), c.status) << c.name;
    EXPECT_EQ(component_->errorCode(), 200 + std::stoi(c.status)) << c.name;
    EXPECT_EQ(discs(), std::vector<std::string>{}) << c.name;
    if (!c.keepsWorkingFolder) {
      EXPECT_FALSE(fs::exists(working())) << c.name;
    }
    // Even a failed job must leave the component idle, so the next case can start a new job.
    EXPECT_FALSE(component_->running()) << c.name;
  }
}

TEST_F(Burn, AnEngineThatRefusesKeepsTheWorkingFolder) {
  wav("one.wav", 5);
  // With no blanks in the writer the engine refuses to write, and the job ends with status 2.
  TempPrefix::touch(writer() / "blanks", "0");
  component_->lstfile = list({{"c:\\music\\one.wav"}});
  component_->audio_Click();
  ASSERT_TRUE(runJob());
  EXPECT_EQ(component_->status(), "2");
  // After a refusal the working folder stays behind, along with the engine's list, which holds the
  // source's Windows path on one CRLF line.
  EXPECT_TRUE(fs::exists(working() / "tr+cd.lst"));
  EXPECT_EQ(readAll(working() / "tr+cd.lst"), "c:\\music\\one.wav\r\n");
}

TEST_F(Burn, CancelDuringPreparationStopsTheConversionAndStartsNoEngine) {
  // Sixty seconds of MP3 takes several conversion steps, so the cancel arrives while the
  // conversion is still running.
  mp3("long.mp3", 60);
  component_->lstfile = list({{"c:\\music\\long.mp3", "Long"}});
  onStatus_ = [&] {
    if (component_->running()) component_->cancel_Click();
  };
  component_->audio_Click();
  ASSERT_TRUE(runJob());
  // Cleared so that later status calls made during platform::run cannot cancel a second time.
  onStatus_ = nullptr;
  EXPECT_EQ(component_->status(), "2");
  EXPECT_EQ(statusCalls_, 1) << "the conversion stops within one step of the cancel";
  EXPECT_FALSE(component_->running());
  // A further second of virtual time shows that nothing is started after the cancel.
  platform::run(1000);
  EXPECT_EQ(discs(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(working()));
}

TEST_F(Burn, CancelBeforeThePreparationBeganKeepsItFromBeginning) {
  wav("one.wav", 5);
  component_->lstfile = list({{"c:\\music\\one.wav"}});
  // The cancel comes before the loop has run at all, so the preparation never begins. The bar
  // still ends at 1000 with status 2.
  component_->audio_Click();
  component_->cancel_Click();
  platform::run(1000);
  EXPECT_EQ(component_->status(), "2");
  EXPECT_EQ(component_->promille(), "1000");
  EXPECT_EQ(discs(), std::vector<std::string>{});
}

TEST_F(Burn, CleanupRemovesTheWorkingTreeButNeverFollowsALinkOutOfIt) {
  const fs::path outside = prefix_.root() / "precious";
  TempPrefix::touch(outside / "keep.txt", "mine");
  TempPrefix::touch(working() / "a" / "b" / "c" / "deep.wav");
  TempPrefix::touch(working() / "ro.wav");
  // A read-only file must still be removed along with its folder.
  fs::permissions(working() / "ro.wav", fs::perms::owner_read);
  // A folder link and a file link both point outside the working tree. Cleanup must remove the
  // links themselves and leave their targets alone.
  fs::create_directory_symlink(outside, working() / "a" / "link");
  fs::create_symlink(outside / "keep.txt", working() / "file_link");
  component_->cleanup();
  EXPECT_FALSE(fs::exists(working()));
  EXPECT_EQ(readAll(outside / "keep.txt"), "mine");
  const auto& dirs = component_->state().dirList;
  // The tree holds at least a, a\b and a\b\c.
  ASSERT_GE(dirs.size(), 3u);
  EXPECT_LT(std::find(dirs.begin(), dirs.end(), component_->state().tempFolder + "\\a"),
            std::find(dirs.begin(), dirs.end(), component_->state().tempFolder + "\\a\\b\\c"))
      << "found top down, so removed deepest first";
}

TEST(BurnMonitor, SpreadsThePassesOverTheBar) {
  struct Case {
    int16_t mode;
    double p, c, k;
    int32_t shown;
  };
  // The expected values fit this rule. For audio, the bar is 150 + 850 × ((k − 1) + p/1000) / c;
  // at the 2nd of 2 passes with p = 500 that is 150 + 850 × 1.5 / 2 = 787.5, expected as 788. A
  // copy has no preparation share and splits the bar into c + 1 parts, with the read pass at k =
  // 0; so k = 1 with p = 1000 gives 2/3, expected as 667.
  const Case cases[] = {
      {taskhost::kModeAudio, 0, 1, 1, 150},     {taskhost::kModeAudio, 1000, 1, 1, 1000},
      {taskhost::kModeAudio, 500, 2, 2, 788},   {taskhost::kModeIso, 500, 2, 1, 362},
      {taskhost::kModeCopy, 1000, 2, 0, 333},   {taskhost::kModeCopy, 1000, 2, 1, 667},
      {taskhost::kModeCopy, 0, 2, 2, 667},
  };
  for (const Case& c : cases)
    EXPECT_EQ(brennvorstufe::monitorProgress(c.mode, c.p, c.c, c.k), c.shown) << c.mode << " " << c.p << " " << c.k;
}

TEST(BurnWorkingFolder, MovesToDriveCWhenTheTemporaryFolderIsShortOfRoom) {
  // The temp folder is on drive t, which has 100M; drive c has 500M.
  TempPrefix prefix(
      "[drives]\nt = tdrive, fixed, 100M\nc = drive_c, fixed, 500M\n[folders]\ntemp = t:\\\n");
  fs::create_directories(prefix.root() / "tdrive");
  taskhost::Channel channel;
  brennvorstufe component(channel, {});
  // The short temp drive pushes the working folder onto drive C.
  EXPECT_EQ(component.GetTempName(1), "c:\\qmx_mp01");
  // GetFree reports drive t's 100M as 100.
  EXPECT_EQ(component.GetFree("t:\\"), 100);
  // The name for index 2 is already taken by a file that cannot be deleted, so GetTempName has to
  // pass it by.
  TempPrefix::touch(prefix.driveC() / "qmx_mp02", "a file of that name");
  fs::permissions(prefix.driveC() / "qmx_mp02", fs::perms::owner_read);
  EXPECT_EQ(component.GetTempName(2), "c:\\qmx_mpa04") << "a file that cannot be deleted is passed by";
}

}  // namespace
