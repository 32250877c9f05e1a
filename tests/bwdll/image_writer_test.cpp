#include "outside/bwdll/image_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/wav.h"
#include "outside/bwdll/bwdll.h"
#include "outside/cdrom/cdrom.h"
#include "platform/events.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using bwdll::ImageWriter;
using testsupport::TempPrefix;

// A WAV file whose data bytes count up from `seed`, so every track's bytes are its own.
std::string wavBytes(size_t dataBytes, uint8_t seed, int channels = 2, int bits = 16, int rate = 44100) {
  // The header announces exactly dataBytes of PCM in the given format. The same helper therefore
  // also makes the files the engine must refuse: mono, 24-bit, 22 kHz and empty.
  auto header = common::pcmWavHeader(static_cast<uint32_t>(dataBytes), rate, channels, bits);
  std::string bytes(header.begin(), header.end());
  // i * 7 wraps modulo 256 once cast to char; seed 1 gives 1, 8, 15, ..., so tracks with different
  // seeds differ byte for byte.
  for (size_t i = 0; i < dataBytes; ++i) bytes += static_cast<char>(seed + i * 7);
  return bytes;
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Reads the whole file in binary mode; a missing file yields an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

class ImageWriterTest : public ::testing::Test {
 protected:
  // Every test starts from this ini unless it rewrites it; capacity 74 is what freeFrames reports
  // as 74 * 60 * 75 frames.
  ImageWriterTest() : prefix_("[writer]\nfolder = c:\\writer\\\ncapacity = 74\n") {}

  fs::path writer() const { return prefix_.driveC() / "writer"; }
  fs::path music() const { return prefix_.driveC() / "music"; }

  // The blanks file holds the count of blank discs left; the engine rewrites it with a trailing
  // newline after using one.
  void setBlanks(const std::string& text) { TempPrefix::touch(writer() / "blanks", text); }
  std::string blanks() const { return readAll(writer() / "blanks"); }

  // Each line ends in CRLF, and every call overwrites the same list file. The answer is the
  // Windows-style path handed to the engine.
  std::string list(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    TempPrefix::touch(music() / "tr+cd.lst", text);
    return "c:\\music\\tr+cd.lst";
  }

  // Waits for the background pass to end (or fail); the answer is the engine's message.
  bwdll::Message finish(ImageWriter& engine) {
    // At most 2000 polls of 5 ms, about ten seconds, before the current message is returned
    // whatever it is.
    for (int i = 0; i < 2000 && engine.message() == bwdll::kNothingNew; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return engine.message();
  }

  // Lists the writer folder's entries except the blanks file, sorted, so an image's .bin and .cue
  // compare in a fixed order.
  std::vector<std::string> writerFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(writer()))
      if (entry.path().filename() != "blanks") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempPrefix prefix_;
};

TEST_F(ImageWriterTest, WritesAnAudioDiscThatTheCdLayerReadsBackByteForByte) {
  setBlanks("2\n");
  // The first track ends in the middle of a sector: it is padded with zeros to a whole one.
  const std::string first = wavBytes(3 * 2352 + 1000, 1);
  const std::string second = wavBytes(2 * 2352, 90);
  TempPrefix::touch(music() / "one.wav", first);
  TempPrefix::touch(music() / "two.wav", second);
  ImageWriter engine;
  ASSERT_TRUE(engine.writerReady());
  EXPECT_EQ(engine.diskStatus(), bwdll::kDiscWritable);
  // 74 minutes at 75 frames a second gives 333000 frames free while a blank is there.
  EXPECT_EQ(engine.freeFrames(), 74 * 60 * 75);

  // The request holds the list path, simulation off, speed 255, CD-Text on and the disc title. The
  // list pairs each source line with the title of its track.
  ASSERT_TRUE(engine.recordAudio(
      {list({"c:\\music\\one.wav", "Erster \"Titel\"", "c:\\music\\two.wav", "Second"}), false, 255, true, "My Disc"}));
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  EXPECT_EQ(engine.progress(), 1000);
  EXPECT_FALSE(engine.writingTracks());
  EXPECT_EQ(blanks(), "1\n") << "the disc took one blank";
  EXPECT_EQ(writerFiles(), (std::vector<std::string>{"disc001.bin", "disc001.cue"}));

  // Each WAV's 44-byte header is dropped. The first track's 3 * 2352 + 1000 bytes fill four
  // sectors, so 1352 zero bytes come before the second track.
  std::string expectedBin = first.substr(44) + std::string(2352 - 1000, '\0') + second.substr(44);
  EXPECT_EQ(readAll(writer() / "disc001.bin"), expectedBin);
  // Double quotes inside a title become single quotes. The second track's INDEX 01 00:00:04 is
  // frame 4, right after the first track's four sectors.
  EXPECT_EQ(readAll(writer() / "disc001.cue"),
            "TITLE \"My Disc\"\r\nFILE \"disc001.bin\" BINARY\r\n"
            "  TRACK 01 AUDIO\r\n    TITLE \"Erster 'Titel'\"\r\n    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n    TITLE \"Second\"\r\n    INDEX 01 00:00:04\r\n");

  auto toc = cdrom::readToc(writer() / "disc001.cue");
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->size(), 2u);
  std::atomic<bool> stop{false};
  // Reading track 2 back through the cue sheet must give exactly the second source's samples.
  auto outcome = cdrom::readTrack(writer() / "disc001.cue", 2, prefix_.root() / "back.wav", cdrom::Checking::Plain,
                                  stop, [](int32_t) {});
  ASSERT_EQ(outcome.result, cdrom::ReadOutcome::Complete) << outcome.message;
  EXPECT_EQ(readAll(prefix_.root() / "back.wav").substr(44), second.substr(44));
}

TEST_F(ImageWriterTest, EachCopyIsADiscOfItsOwnUnderTheLowestFreeNumber) {
  // A file named disc001 takes number 1 even though it is no image, so the two copies become
  // disc002 and disc003.
  TempPrefix::touch(writer() / "disc001.txt", "a note of the user's");
  TempPrefix::touch(music() / "one.wav", wavBytes(2352, 3));
  const std::string burnList = list({"c:\\music\\one.wav"});
  ImageWriter engine;
  for (int copy = 0; copy < 2; ++copy) {
    // With CD-Text off and an empty title, the cue sheet has no TITLE line at all.
    ASSERT_TRUE(engine.recordAudio({burnList, false, 255, false, ""}));
    ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  }
  EXPECT_EQ(writerFiles(),
            (std::vector<std::string>{"disc001.txt", "disc002.bin", "disc002.cue", "disc003.bin", "disc003.cue"}));
  EXPECT_EQ(readAll(writer() / "disc002.cue").find("TITLE"), std::string::npos) << "no CD-Text asked";
  EXPECT_FALSE(fs::exists(writer() / "blanks")) << "no blanks file: an endless supply, nothing counted";
}

TEST_F(ImageWriterTest, RefusesToStartAndLeavesNoImageNorTakesABlank) {
  TempPrefix::touch(music() / "good.wav", wavBytes(2352, 1));
  TempPrefix::touch(music() / "mono.wav", wavBytes(2352, 1, 1));
  TempPrefix::touch(music() / "24bit.wav", wavBytes(3 * 2352, 1, 2, 24));
  TempPrefix::touch(music() / "22k.wav", wavBytes(2352, 1, 2, 16, 22050));
  TempPrefix::touch(music() / "empty.wav", wavBytes(0, 1));
  TempPrefix::touch(music() / "text.wav", "not a wave file at all");
  {
    // 75 minutes of audio, held sparsely: more than a 74-minute disc takes.
    const uint32_t bytes = 75u * 60 * 44100 * 4;
    auto header = common::pcmWavHeader(bytes);
    std::ofstream(music() / "long.wav", std::ios::binary).write(reinterpret_cast<const char*>(header.data()), 44);
    // resize_file extends the file sparsely, so its 793800000 data bytes cost little disk. Header
    // and size agree, so the file fails only by lasting 75 minutes.
    fs::resize_file(music() / "long.wav", 44 + bytes);
  }
  struct Case {
    std::vector<std::string> lines;
    std::string blanks;
  };
  // The first case fails for want of a blank. Every other case has five blanks and fails for its
  // list: empty, a missing second file, mono, 24-bit, 22050 Hz, no data, not a WAV, or too long
  // for the disc.
  const Case cases[] = {
      {{"c:\\music\\good.wav"}, "0"},
      {{}, "5"},
      {{"c:\\music\\good.wav", "c:\\music\\missing.wav"}, "5"},
      {{"c:\\music\\mono.wav"}, "5"},
      {{"c:\\music\\24bit.wav"}, "5"},
      {{"c:\\music\\22k.wav"}, "5"},
      {{"c:\\music\\empty.wav"}, "5"},
      {{"c:\\music\\text.wav"}, "5"},
      {{"c:\\music\\long.wav"}, "5"},
  };
  ImageWriter engine;
  for (const Case& c : cases) {
    setBlanks(c.blanks);
    // After each refusal the blanks count must be unchanged and the writer folder empty.
    EXPECT_FALSE(engine.recordAudio({list(c.lines), false, 255, false, ""})) << c.lines.size();
    EXPECT_EQ(blanks(), c.blanks);
    EXPECT_EQ(writerFiles(), std::vector<std::string>{});
  }
  // With zero blanks there is no disc and no free space.
  setBlanks("0");
  EXPECT_EQ(engine.diskStatus(), bwdll::kNoDisc);
  EXPECT_EQ(engine.freeFrames(), 0);
  setBlanks("1");
  EXPECT_EQ(engine.diskStatus(), bwdll::kDiscWritable) << "a blank added is seen at the next call";
}

TEST_F(ImageWriterTest, APrefixWithoutWriterHasNone) {
  // An ini without a [writer] section leaves the engine with no writer device.
  prefix_.writeIni("[drives]\n");
  ImageWriter engine;
  EXPECT_FALSE(engine.writerReady());
  EXPECT_EQ(engine.deviceCount(), 0);
  EXPECT_EQ(engine.diskStatus(), bwdll::kNoDisc);
}

TEST_F(ImageWriterTest, StopRemovesTheUnfinishedImageAndUsesUpTheDisc) {
  setBlanks("3");
  TempPrefix::touch(music() / "ten.wav", wavBytes(10 * 176400, 1));  // ten seconds: at 1x the pass is slow
  ImageWriter engine;
  // Speed 1 paces ten seconds of audio to about ten seconds, so the pass is still running when
  // stop is called.
  ASSERT_TRUE(engine.recordAudio({list({"c:\\music\\ten.wav"}), false, 1, false, ""}));
  EXPECT_TRUE(engine.writingTracks());
  // Once stop returns the pass no longer writes. The half-written image is gone, but the blank
  // stays taken: 3 becomes 2.
  engine.stop();
  EXPECT_FALSE(engine.writingTracks());
  EXPECT_NE(engine.message(), bwdll::kPassFinished);
  EXPECT_EQ(writerFiles(), std::vector<std::string>{});
  EXPECT_EQ(blanks(), "2\n");
}

TEST_F(ImageWriterTest, ASourceThatShrinksWhileWrittenFailsThePassWithoutImage) {
  setBlanks("3");
  TempPrefix::touch(music() / "one.wav", wavBytes(2 * 176400, 1));
  TempPrefix::touch(music() / "two.wav", wavBytes(2352 * 10, 1));
  ImageWriter engine;
  ASSERT_TRUE(engine.recordAudio({list({"c:\\music\\one.wav", "c:\\music\\two.wav"}), false, 1, false, ""}));
  // 100 bytes is less than two.wav's header plus its data. When the pass reaches track 2, its
  // source no longer holds what was checked at the start.
  fs::resize_file(music() / "two.wav", 100);  // while the first track still takes two seconds
  EXPECT_EQ(finish(engine), bwdll::kEngineFailed);
  EXPECT_EQ(writerFiles(), std::vector<std::string>{});
  EXPECT_EQ(blanks(), "2\n") << "a disc that failed midway is used up";
}

TEST_F(ImageWriterTest, APassThatEndsRaisesTheSignalAndAStoppedOneDoesNot) {
  TempPrefix::touch(music() / "one.wav", wavBytes(2352, 3));
  TempPrefix::touch(music() / "ten.wav", wavBytes(10 * 176400, 3));
  int ends = 0;
  // The callback counts each delivery of the pass-ended signal while events are pumped.
  platform::Signal passEnded(bwdll::kPassEndedSignal, [&] { ++ends; });
  ImageWriter engine;
  ASSERT_TRUE(engine.recordAudio({list({"c:\\music\\one.wav"}), false, 255, false, ""}));
  // Events are pumped until the first pass's signal arrives or the 20'000 limit runs out.
  EXPECT_TRUE(platform::runUntil([&] { return ends == 1; }, 20'000));
  EXPECT_EQ(engine.message(), bwdll::kPassFinished);
  // Refused at the start: no pass, no signal.
  ASSERT_FALSE(engine.recordAudio({list({"c:\\music\\gone.wav", "c:\\music\\one.wav"}), false, 255, false, ""}));
  ASSERT_TRUE(engine.recordAudio({list({"c:\\music\\ten.wav"}), false, 1, false, ""}));
  engine.stop();
  // One pump after stop gives any pending signal its chance to arrive; the count must still be 1.
  platform::doEvents();
  EXPECT_EQ(ends, 1);
}

TEST_F(ImageWriterTest, SimulationRunsThePassButWritesNothing) {
  setBlanks("1");
  TempPrefix::touch(music() / "one.wav", wavBytes(2352 * 3, 1));
  ImageWriter engine;
  // The second field set to true asks for a simulation. Progress still reaches 1000, but no image
  // appears and the blanks file keeps "1" untouched, without a newline.
  ASSERT_TRUE(engine.recordAudio({list({"c:\\music\\one.wav"}), true, 255, false, ""}));
  ASSERT_EQ(finish(engine), bwdll::kPassFinished);
  EXPECT_EQ(engine.progress(), 1000);
  EXPECT_EQ(writerFiles(), std::vector<std::string>{});
  EXPECT_EQ(blanks(), "1");
}

TEST(ImageWriterPacing, SpeedNWritesNTimesAudioSpeed) {
  // The time is bytes over 176400 a second (44100 Hz, two 16-bit channels) divided by the speed:
  // 1411200 bytes at 4x take 2000 ms. Speeds 255 and 0 both mean no pacing.
  EXPECT_EQ(bwdll::pacedMilliseconds(176400, 1), 1000);
  EXPECT_EQ(bwdll::pacedMilliseconds(176400 * 8, 4), 2000);
  EXPECT_EQ(bwdll::pacedMilliseconds(176400 * 100, 255), 0);
  EXPECT_EQ(bwdll::pacedMilliseconds(176400 * 100, 0), 0);
}

}  // namespace
