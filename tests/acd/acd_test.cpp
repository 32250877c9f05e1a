// The CD reader control over CUE/BIN images made by the test, driven as the worker drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/library.h"
#include "tests/support/cd_image.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CdTrackSpec;

// Command numbers that are passed as the id argument of AcdInvoke; the tests use them as given.
enum Id { kInit = 2, kSelect = 4, kRead = 6, kDevices = 8, kTracks = 11, kStop = 14, kTrackValue = 24, kCopyMode = 34 };
// Event codes that the handler receives; a run counts as ended once the last recorded event is
// kComplete or kFailure.
enum Event { kPosition = 1, kFailure = 2, kComplete = 3 };
using Handler = void (*)(void*, int32_t, int32_t, const char*);

// One recorded handler call; the text is copied into a std::string, so it stays usable after the
// callback returns.
struct Received {
  int32_t event, value;
  std::string text;
};

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Acd : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix;
  platform::BoundLibrary acd{"acd.ocx"};
  void* control = nullptr;
  std::vector<Received> events;
  bool insideLoop = false;
  bool raisedOutsideLoop = false;

  // The context is the fixture that create passed to AcdCreate. Any call that arrives while
  // insideLoop is false sets a flag, and TearDown reports it.
  static void onEvent(void* context, int32_t event, int32_t value, const char* text) {
    auto* self = static_cast<Acd*>(context);
    if (!self->insideLoop) self->raisedOutsideLoop = true;
    self->events.push_back({event, value, text});
  }

  void SetUp() override { ASSERT_TRUE(acd.available()); }
  // Destroys any live control first, then pumps the loop for 50 ms, then fails if onEvent ever ran
  // while insideLoop was false.
  void TearDown() override {
    if (control != nullptr) destroy();
    runFor(50);
    EXPECT_FALSE(raisedOutsideLoop) << "an event reached the handler outside the event loop or after destroy";
  }
  void create() {
    // Passing this as the context is what lets the static onEvent reach the fixture's event list.
    control = acd.call<void*(Handler, void*)>("AcdCreate", &Acd::onEvent, this);
    ASSERT_NE(control, nullptr);
  }
  void destroy() {
    // Clearing control keeps TearDown from destroying the same control a second time.
    acd.call<void(void*)>("AcdDestroy", control);
    control = nullptr;
  }
  int32_t invoke(int32_t id, int32_t number = 0, const std::string& text = {}) {
    return acd.call<int32_t(void*, int32_t, int32_t, const char*)>("AcdInvoke", control, id, number, text.c_str());
  }
  // Only the last event is checked, so a run ends as soon as a kComplete or kFailure has been
  // recorded.
  bool ended() const {
    return !events.empty() && (events.back().event == kComplete || events.back().event == kFailure);
  }
  // insideLoop is set around platform::runUntil, so handler calls made while the loop pumps are
  // not flagged. The result is false if no ending event arrives within maxMs.
  bool runUntilEnd(int64_t maxMs = 60000) {
    insideLoop = true;
    bool done = platform::runUntil([&] { return ended(); }, maxMs);
    insideLoop = false;
    return done;
  }
  void runFor(int64_t ms) {
    insideLoop = true;
    platform::run(ms);
    insideLoop = false;
  }
  // The WAV's samples, after checking its header describes 44100 Hz 16-bit stereo and its exact length.
  static std::string wavData(const fs::path& file) {
    std::string bytes = fileBytes(file);
    // A file shorter than the 44-byte header gets a marker text instead of samples, so the
    // caller's comparison fails.
    if (bytes.size() < 44) return "short file";
    const std::string expected = std::string("RIFF") + "????" + "WAVEfmt ";
    uint32_t riff, data, rate;
    uint16_t channels, bits;
    // Fixed offsets of the canonical 44-byte header: the RIFF size is at 4, channels at 22, rate
    // at 24, bits at 34 and the data size at 40.
    std::memcpy(&riff, &bytes[4], 4);
    std::memcpy(&data, &bytes[40], 4);
    std::memcpy(&rate, &bytes[24], 4);
    std::memcpy(&channels, &bytes[22], 2);
    std::memcpy(&bits, &bytes[34], 2);
    // The RIFF size counts every byte after the first 8, and the data size counts every byte after
    // 44. For example, 150 sectors of 2352 bytes give a data size of 352800 and a RIFF size of
    // 352836.
    if (riff != bytes.size() - 8 || data != bytes.size() - 44 || rate != 44100 || channels != 2 || bits != 16)
      return "bad header";
    return bytes.substr(44);
  }
};

TEST_F(Acd, ReadsEveryTrackByteExactInBothCopyModes) {
  // Track 2 has a pregap: it starts at its INDEX 01, and the gap belongs to the end of track 1.
  auto image = testsupport::writeCdImage(prefix.root() / "discs", "album",
                                         {{.sectors = 80}, {.sectors = 150, .pregapSectors = 30}, {.sectors = 7}});
  prefix.writeIni("[drives]\ne = discs/album.cue, cdrom\n");
  create();
  invoke(kInit);
  ASSERT_EQ(invoke(kDevices), 1);
  invoke(kSelect, 1);
  ASSERT_EQ(invoke(kTracks), 3);
  // Track 2 yields 150, its sectors from INDEX 01 without the 30-sector pregap. A number past the
  // last track yields 0.
  EXPECT_EQ(invoke(kTrackValue, 2), 150);
  EXPECT_EQ(invoke(kTrackValue, 4), 0);
  // Each copy mode is set and echoed back, then all three tracks are read under it.
  for (int mode : {1, 2}) {
    EXPECT_EQ(invoke(kCopyMode, mode), mode);
    for (int track = 1; track <= 3; ++track) {
      SCOPED_TRACE(testing::Message() << "copy mode " << mode << ", track " << track);
      // Clearing the list makes ended() and the checks below see only this read.
      events.clear();
      const std::string target = "c:\\Track0" + std::to_string(track) + ".wav";
      ASSERT_EQ(invoke(kRead, track, target), 0);
      EXPECT_TRUE(events.empty()) << "events come through the loop, not from inside the call";
      ASSERT_TRUE(runUntilEnd());
      EXPECT_EQ(events.back().event, kComplete) << events.back().text;
      int32_t last = -1;
      // Every event before the last must be a position with a strictly rising value, and the last
      // position must be 1000.
      for (size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].event, kPosition);
        EXPECT_GT(events[i].value, last);
        last = events[i].value;
      }
      EXPECT_EQ(last, 1000);
      // hostPath maps the c: target to the real file. trackBytes is zero-based, hence track - 1.
      EXPECT_TRUE(wavData(platform::hostPath(target)) == image.trackBytes[track - 1]);
    }
  }
}

// Only drives marked cdrom and backed by a cue file count. Folder f and plain drive d are skipped,
// so device 1 is e with 2 tracks, device 2 is g with 5, and device 3 has none.
TEST_F(Acd, DevicesAreTheCdDrivesInLetterOrder) {
  testsupport::writeCdImage(prefix.root() / "discs", "five", std::vector<CdTrackSpec>(5));
  testsupport::writeCdImage(prefix.root() / "discs", "two", std::vector<CdTrackSpec>(2));
  fs::create_directories(prefix.root() / "datacd");
  prefix.writeIni(
      "[drives]\n"
      "g = discs/five.cue, cdrom\n"
      "e = discs/two.cue, cdrom\n"
      "f = datacd, cdrom\n"  // a folder: a data disc for the file system, not a device to read audio from
      "d = discs/two.cue\n");  // a fixed drive
  create();
  ASSERT_EQ(invoke(kDevices), 2);
  invoke(kSelect, 1);
  EXPECT_EQ(invoke(kTracks), 2);
  invoke(kSelect, 2);
  EXPECT_EQ(invoke(kTracks), 5);
  invoke(kSelect, 3);
  EXPECT_EQ(invoke(kTracks), 0);
}

// A read that cannot begin leaves the target as it was; one whose target is the disc itself (the image, its
// data file, a link to it) is refused before anything is written.
TEST_F(Acd, BadDiscsAndTracksEndWithAFailureEvent) {
  // The cue names a data file under another name that is never written, so this disc cannot be
  // read.
  testsupport::writeCdImage(prefix.root() / "discs", "lost", {{}, {}}, "elsewhere.bin");
  auto mixed = testsupport::writeCdImage(prefix.root() / "discs", "mixed", {{.sectors = 40, .data = true}, {.sectors = 40}});
  // Drive d comes before e, so device 1 is the mixed disc, whose track 1 is data, and device 2 is
  // the disc without its bin.
  prefix.writeIni("[drives]\nd = discs/mixed.cue, cdrom\ne = discs/lost.cue, cdrom\n");
  // The case table names the link as c:\LINK.BIN, so the refusal must see through both the letter
  // case and the link.
  fs::create_symlink(mixed.bin, prefix.driveC() / "link.bin");
  // The disc's bytes are kept so the test can show afterwards that no case wrote into them.
  const std::string bin = fileBytes(mixed.bin), cue = fileBytes(mixed.cue);
  create();
  struct Case {
    const char* name;
    int device, track;
    std::string target;
    int32_t code;
  } cases[] = {
      {"track beyond the disc", 1, 3, "c:\\out.wav", 2},
      {"data track", 1, 1, "c:\\out.wav", 3},
      {"cue whose bin is missing", 2, 1, "c:\\out.wav", 1},
      {"no such device", 3, 1, "c:\\out.wav", 1},
      {"target folder missing", 1, 2, "c:\\nowhere\\out.wav", 4},
      {"target is the data file", 1, 2, mixed.bin.string(), 6},
      {"target is the cue sheet", 1, 2, mixed.cue.string(), 6},
      {"target is a link to the data file", 1, 2, "c:\\LINK.BIN", 6},
  };
  // A file already in place with known bytes; every failing read must leave it exactly as it was.
  testsupport::TempPrefix::touch(prefix.driveC() / "out.wav", "the user's file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    invoke(kSelect, c.device);
    invoke(kRead, c.track, c.target);
    ASSERT_TRUE(runUntilEnd());
    EXPECT_EQ(events.back().event, kFailure);
    EXPECT_EQ(events.back().value, c.code);
    EXPECT_FALSE(events.back().text.empty()) << events.size() << " events, last value " << events.back().value;
    EXPECT_EQ(fileBytes(prefix.driveC() / "out.wav"), "the user's file");
  }
  EXPECT_EQ(fileBytes(mixed.bin), bin);
  EXPECT_EQ(fileBytes(mixed.cue), cue);
  // Device 2 is the cue whose bin is missing.
  invoke(kSelect, 2);
  EXPECT_EQ(invoke(kTracks), 0) << "a cue without its bin is no readable disc";
}

// A disk that fills up during the read: the unfinished WAV, whose header does not yet give its size, is
// removed rather than left looking like an empty recording.
TEST_F(Acd, AReadOntoAFullDiskRemovesWhatItWrote) {
  // 75 sectors per second for 10 seconds gives 750 sectors, about 1.7 MB, well past the 256 KiB
  // limit below.
  testsupport::writeCdImage(prefix.root() / "discs", "album", {{.sectors = 75 * 10}});
  prefix.writeIni("[drives]\ne = discs/album.cue, cdrom\n");
  create();
  testsupport::FileSizeLimit disk(256 << 10);  // writes beyond 256 KiB fail as on a full disk
  invoke(kSelect, 1);
  invoke(kRead, 1, "c:\\track.wav");
  ASSERT_TRUE(runUntilEnd());
  EXPECT_EQ(events.back().event, kFailure);
  EXPECT_EQ(events.back().value, 4);
  EXPECT_FALSE(fs::exists(prefix.driveC() / "track.wav"));
}

TEST_F(Acd, StopAndDestroyEndTheReadWithNoFurtherEvents) {
  testsupport::writeCdImage(prefix.root() / "discs", "long", {{.sectors = 75 * 60}});
  prefix.writeIni("[drives]\ne = discs/long.cue, cdrom\n");
  for (bool byDestroy : {false, true}) {
    SCOPED_TRACE(byDestroy ? "destroy" : "stop");
    create();
    events.clear();
    invoke(kCopyMode, 2);
    invoke(kRead, 1, "c:\\long.wav");
    // The loop is pumped directly until the first event arrives, so the read is known to be
    // running before it is ended.
    insideLoop = true;
    platform::runUntil([&] { return !events.empty(); }, 60000);
    insideLoop = false;
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.back().event, kPosition);
    if (byDestroy) {
      destroy();
    } else {
      EXPECT_EQ(invoke(kStop), 0);
    }
    // No event may follow the stop or destroy, even after another 100 ms of pumping.
    const size_t seen = events.size();
    runFor(100);
    EXPECT_EQ(events.size(), seen);
    if (!byDestroy) destroy();
    // The remove succeeds only if the WAV exists and can be deleted once the read has ended.
    EXPECT_TRUE(fs::remove(platform::hostPath("c:\\long.wav"))) << "the file is not held open after the stop";
  }
}

}  // namespace
