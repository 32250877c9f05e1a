// The MP3 encoder library as the worker binds it, checked by decoding its files back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <fstream>
#include <thread>

#include "outside/qmxmp3enc/qmxmp3enc.h"
#include "platform/library.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binds the encoder and also the conversion library, which decodes each MP3 back to WAV for
// checking. SetUp loads the encoder and TearDown unloads it around every test.
class Encoder : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix;
  platform::BoundLibrary enc{"qmxmp3enc.dll"};
  platform::BoundLibrary kom{"qmx_kom.dll"};

  void SetUp() override {
    ASSERT_TRUE(enc.available());
    ASSERT_TRUE(kom.available());
    enc.call<int32_t()>("mp3encLoadEncoder");
  }
  void TearDown() override { enc.call<int32_t()>("mp3encUnloadEncoder"); }

  fs::path host(const std::string& name) const { return prefix.driveC() / name; }
  // The drive-C name the libraries are given for the file host() names.
  static std::string windows(const std::string& name) { return "c:\\" + name; }

  int32_t progress() { return enc.call<int32_t()>("mp3encGetProgress"); }
  // rate is the bit rate in kbit/s; the stream form follows a source file that is still being
  // written.
  void start(const std::string& source, const std::string& target, int32_t rate, bool stream = false) {
    enc.call<int32_t(const char*, const char*, int32_t)>(stream ? "mp3encStartStream" : "mp3encStartFile",
                                                         windows(source).c_str(), windows(target).c_str(), rate);
  }
  // Polls as the worker does until the encoder reports an end (1000 or nothing to do); checks that
  // progress never goes back on the way.
  int32_t waitForEnd() {
    // Returns on 1000 or on any negative value; after 60 seconds it records a failure and returns
    // the last progress seen.
    int32_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const int32_t p = progress();
      if (p < 0 || p == 1000) return p;
      EXPECT_GE(p, last);
      last = p;
      std::this_thread::sleep_for(2ms);
    }
    ADD_FAILURE() << "the encode never ended";
    return last;
  }
  std::optional<testsupport::PcmWav> decode(const std::string& mp3) {
    using Play = int32_t(const char*, int32_t, const char*);
    // Same stepping as the conversion tests: step until 1000, then the ending command gives
    // back.wav its name.
    if (kom.call<Play>("SoundPlay", windows(mp3).c_str(), 0, windows("back.wav").c_str()) == 0) return std::nullopt;
    while (kom.call<int32_t(int32_t)>("SoundSchritt", 0) < 1000) {
    }
    kom.call<int32_t(int32_t)>("SoundSchritt", 1000);
    return testsupport::readCanonicalWav(host("back.wav"));
  }
};

TEST_F(Encoder, EncodesAtTheRateAndQualityAskedAndDecodesBackToTheSameLength) {
  constexpr size_t kFrames = 3 * 44100;
  struct Case {
    int rate, channels;
    int32_t kbps, quality, expectedKbps;
  } cases[] = {
      {44100, 2, 128, 0, 128},
      {44100, 2, 192, 1, 192},
      {44100, 1, 64, 1, 64},
      {44100, 2, 0, 0, 128},    // no rate given
      {44100, 2, 999, 0, 128},  // no such rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kbps << " kbit/s, quality " << c.quality << ", " << c.channels << " ch");
    ASSERT_TRUE(testsupport::writeSndfile(host("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, c.channels,
                                          testsupport::tones(c.rate, c.channels, kFrames)));
    enc.call<int32_t(int32_t)>("mp3encSetQuality", c.quality);
    start("in.wav", "out.mp3", c.kbps);
    ASSERT_EQ(waitForEnd(), 1000);
    const std::string mp3 = testsupport::readBytes(host("out.mp3"));
    ASSERT_GT(mp3.size(), 1000u);
    // An MPEG frame starts with a 0xFF sync byte, so an ID3v2 tag at the front would fail this
    // check.
    EXPECT_EQ(static_cast<unsigned char>(mp3[0]), 0xFF) << "no tag before the first frame";
    // An ID3v1 tag occupies the last 128 bytes and starts with TAG.
    EXPECT_NE(mp3.compare(mp3.size() - 128, 3, "TAG"), 0) << "no tag after the last frame";
    const double seconds = double(kFrames) / c.rate;
    // Average bit rate from the file size: for example, 48000 bytes over 3 seconds give 48000 * 8
    // / 1000 / 3 = 128 kbit/s, and 10 percent either way is allowed.
    EXPECT_NEAR(double(mp3.size()) * 8 / 1000 / seconds, c.expectedKbps, c.expectedKbps * 0.1);
    auto back = decode("out.mp3");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frames(), kFrames);
    EXPECT_NEAR(testsupport::toneLevel(*back, 0, 441, 4410), 0.5, 0.04);
    // A mono source must come back with the same 441 Hz tone in both decoded channels.
    EXPECT_NEAR(testsupport::toneLevel(*back, 1, c.channels == 2 ? 882 : 441, 4410), 0.5, 0.04);
  }
}

// Every failure says why, and none touches what was at the target's name. A pipe is refused without being
// opened: opening it would wait for a writer, and the stop that follows would wait for ever too.
TEST_F(Encoder, FailuresSayWhyAndLeaveTheTargetAsItWas) {
  EXPECT_LT(progress(), 0) << "before any start";
  testsupport::TempPrefix::touch(host("text.wav"), "not a sound at all");
  // A named pipe as source: opening it for reading would block until a writer appears.
  ASSERT_EQ(::mkfifo(host("pipe.wav").c_str(), 0644), 0);
  ASSERT_TRUE(testsupport::writeSndfile(host("six.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6,
                                        testsupport::tones(44100, 6, 4410)));
  ASSERT_TRUE(testsupport::writeSndfile(host("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                        testsupport::tones(44100, 2, 4410)));
  const std::string original = testsupport::readBytes(host("in.wav"));
  testsupport::TempPrefix::touch(host("locked.mp3"), "read-only");
  fs::permissions(host("locked.mp3"), fs::perms::owner_read);
  struct Case {
    const char* source;
    const char* target;
    int32_t error;
  } cases[] = {
      {"missing.wav", "out.mp3", kMp3encSourceUnreadable},
      {"text.wav", "out.mp3", kMp3encSourceUnreadable},
      {"pipe.wav", "out.mp3", kMp3encSourceUnreadable},
      {"windows", "out.mp3", kMp3encSourceUnreadable},
      {"six.wav", "out.mp3", kMp3encUnsupportedFormat},
      {"in.wav", "nowhere\\out.mp3", kMp3encTargetUnwritable},
      {"in.wav", "locked.mp3", kMp3encTargetUnwritable},
      {"in.wav", "IN.WAV", kMp3encTargetIsSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + std::string(" -> ") + c.target);
    // Recreated before each case, so every failure is checked against the same user content.
    testsupport::TempPrefix::touch(host("out.mp3"), "the user's file");
    start(c.source, c.target, 128);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Waits up to 5 seconds for the failure; a source that blocks would keep progress between 0
    // and 999.
    while (progress() >= 0 && progress() < 1000 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    // When the encode is still running, opening the pipe for writing without blocking releases a
    // reader stuck on it, so the test can go on.
    if (progress() >= 0 && progress() < 1000) {
      ADD_FAILURE() << "the encode waits on its source";
      ::close(::open(host("pipe.wav").c_str(), O_WRONLY | O_NONBLOCK));  // lets a reader waiting on the pipe go
    }
    EXPECT_LT(waitForEnd(), 0);
    EXPECT_EQ(enc.call<int32_t()>("mp3encGetError"), c.error);
    EXPECT_EQ(testsupport::readBytes(host("out.mp3")), "the user's file");
  }
  EXPECT_EQ(testsupport::readBytes(host("in.wav")), original) << "a source named as its own target is kept";
  EXPECT_EQ(testsupport::readBytes(host("locked.mp3")), "read-only");
}

// A disk that fills up midway: the reason is given, the target is as it was, nothing unfinished is left.
TEST_F(Encoder, AFullDiskLeavesTheTargetAsItWas) {
  ASSERT_TRUE(testsupport::writeSndfile(host("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                        testsupport::tones(44100, 2, 60 * 44100)));
  testsupport::TempPrefix::touch(host("out.mp3"), "the user's file");
  {
    testsupport::FileSizeLimit disk(256 << 10);  // writes beyond 256 KiB fail as on a full disk
    start("in.wav", "out.mp3", 128);
    // The encode starts and fails inside the block, while the limit holds.
    EXPECT_LT(waitForEnd(), 0);
  }
  EXPECT_EQ(enc.call<int32_t()>("mp3encGetError"), kMp3encWriteFailed);
  EXPECT_EQ(testsupport::readBytes(host("out.mp3")), "the user's file");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(prefix.driveC())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // Only the source, the untouched target and the prefix's windows folder remain.
  EXPECT_EQ(names, (std::vector<std::string>{"in.wav", "out.mp3", "windows"}));
}

// The unfinished MP3 never has the target's name: while it is written and after a stop, the name holds
// what it held before.
TEST_F(Encoder, StopMidwayLeavesTheTargetAsItWasButKeepsAFinishedOne) {
  ASSERT_TRUE(testsupport::writeSndfile(host("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                        testsupport::tones(44100, 2, 120 * 44100)));
  testsupport::TempPrefix::touch(host("out.mp3"), "the user's file");
  start("long.wav", "out.mp3", 128);
  // Waits up to 30 seconds for some progress; 120 seconds of audio keep the encode from finishing
  // before the stop.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (progress() < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_LT(progress(), 1000) << "the encode finished before it could be stopped";
  EXPECT_EQ(testsupport::readBytes(host("out.mp3")), "the user's file");
  enc.call<int32_t()>("mp3encStop");
  // After a stop, progress is negative as before any start, and the error stays Ok.
  EXPECT_LT(progress(), 0);
  EXPECT_EQ(enc.call<int32_t()>("mp3encGetError"), kMp3encOk) << "a stop is no failure";
  EXPECT_EQ(testsupport::readBytes(host("out.mp3")), "the user's file");
  fs::remove(host("out.mp3"));

  ASSERT_TRUE(testsupport::writeSndfile(host("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                        testsupport::tones(44100, 2, 44100)));
  start("short.wav", "out.mp3", 128);
  ASSERT_EQ(waitForEnd(), 1000);
  // A stop after a finished encode keeps the file it produced.
  enc.call<int32_t()>("mp3encStop");
  EXPECT_TRUE(fs::exists(host("out.mp3")));
}

TEST_F(Encoder, StreamFollowsAGrowingWavUntilItsWriterFinishes) {
  constexpr size_t kFrames = 2 * 44100;
  ASSERT_TRUE(testsupport::writeSndfile(host("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                        testsupport::tones(44100, 2, kFrames)));
  const std::string whole = testsupport::readBytes(host("whole.wav"));
  ASSERT_EQ(whole.size(), 44 + kFrames * 4);
  struct Case {
    const char* name;
    bool finishWithHeader;  // else the stream is declared ended
  } cases[] = {{"header gets its size", true}, {"stream declared ended", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The header plus half the data: 88200 frames at 4 bytes each make 352800 data bytes, of which
    // 176400 are kept.
    std::string growing = whole.substr(0, 44 + kFrames * 2);
    // The data size at offset 40 and the RIFF size at offset 4 are zeroed, so the file gives no
    // length until the writer finishes.
    growing.replace(40, 4, std::string(4, '\0'));  // the writer has not finished
    growing.replace(4, 4, std::string(4, '\0'));
    testsupport::TempPrefix::touch(host("grow.wav"), growing);
    start("grow.wav", "out.mp3", 128, true);
    // Gives the stream time to encode what exists so far.
    std::this_thread::sleep_for(100ms);
    EXPECT_GE(progress(), 0);
    EXPECT_LT(progress(), 1000) << "a stream does not end while its writer is still at work";
    {
      // Appends the second half; the stream is closed at the end of the scope, before the wait.
      std::fstream file(host("grow.wav"), std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(0, std::ios::end);
      file << whole.substr(44 + kFrames * 2);
      if (c.finishWithHeader) {
        // Rewriting the 44-byte header puts the real sizes in; in the other case, mp3encStopStream
        // declares the end.
        file.seekp(0);
        file << whole.substr(0, 44);
      }
    }
    if (!c.finishWithHeader) enc.call<int32_t()>("mp3encStopStream");
    ASSERT_EQ(waitForEnd(), 1000);
    auto back = decode("out.mp3");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frames(), kFrames);
  }
}

}  // namespace
