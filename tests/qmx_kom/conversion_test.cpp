// The stepwise conversion as the worker drives it: SoundPlay, SoundSchritt(0) until 1000, SoundSchritt(1000).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/little_endian.h"
#include "outside/qmx_kom/conversion.h"
#include "platform/library.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/mp3_bytes.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PcmWav;

using qmxkom::kConvertOk, qmxkom::kNotAudio, qmxkom::kSourceUnreadable,
    qmxkom::kTargetUnwritable, qmxkom::kWriteFailed;  // the error codes SoundGetError reports

// Each test gets a fresh prefix and a fresh binding. host() gives the path of a file on disk under
// drive C, and windows() gives the drive-C name the library is handed for that same file.
class Conversion : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix;
  // Bound by its Windows name; SetUp asserts available(), so every test stops at once when the
  // library cannot be bound.
  platform::BoundLibrary kom{"qmx_kom.dll"};

  void SetUp() override {
    ASSERT_TRUE(kom.available());
    // Resets the error code, so the value error() reads later comes from this test's own calls.
    kom.call<int32_t(int32_t)>("SoundSetError", 0);
  }
  fs::path host(const std::string& name) const { return prefix.driveC() / name; }
  // For example windows("out.wav") gives C:\out.wav, the name under which the library sees
  // host("out.wav").
  std::string windows(const std::string& name) const { return "C:\\" + name; }

  // Returns nonzero when the conversion was opened; zero means there is nothing to convert, and
  // the reason is then in error().
  int32_t play(const std::string& source, const std::string& target) {
    return kom.call<int32_t(const char*, int32_t, const char*)>("SoundPlay", windows(source).c_str(), 0,
                                                                windows(target).c_str());
  }
  // Command 0 advances one step and answers progress from 0 to 1000; command 1000 ends the
  // conversion. Both answer 1000 when no conversion is open.
  int32_t step(int32_t command = 0) { return kom.call<int32_t(int32_t)>("SoundSchritt", command); }
  int32_t error() { return kom.call<int32_t()>("SoundGetError"); }

  // Runs a whole conversion, checking after every step that progress never goes back and that the target
  // does not exist before the conversion is ended: an unfinished WAV never has the target's name.
  std::optional<PcmWav> convert(const std::string& source, int* steps = nullptr) {
    // Removed first, so a target left by an earlier case cannot satisfy the existence checks.
    fs::remove(host("out.wav"));
    // A refused open returns nullopt without stepping; the caller reads error() for the reason.
    if (play(source, "out.wav") == 0) return std::nullopt;
    int32_t last = 0;
    int count = 0;
    // The loop header sets last = p after each pass, so last always holds the previous step's
    // answer; the loop ends as soon as a step reports 1000.
    for (int32_t p = 0; p < 1000; last = p) {
      p = step();
      EXPECT_GE(p, last);
      EXPECT_LE(p, 1000);
      EXPECT_FALSE(fs::exists(host("out.wav"))) << "after step " << count;
      // Caps the run at 100000 steps, so a conversion that never reaches 1000 fails the checks
      // instead of hanging the test.
      if (++count > 100000) break;
    }
    // Only this ending command gives the finished WAV the target's name; before it the file must
    // not exist.
    EXPECT_EQ(step(1000), 1000);
    if (steps != nullptr) *steps = count;
    EXPECT_TRUE(testsupport::wavHeaderMatchesLength(host("out.wav")));
    return testsupport::readCanonicalWav(host("out.wav"));
  }
  // Every name in drive C, hidden working files included.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    // directory_iterator yields names in no set order, so they are sorted before being compared
    // with the expected lists.
    for (const auto& entry : fs::directory_iterator(prefix.driveC())) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
};

// One source format: make writes the file and reports success, and the other fields say what the
// converted WAV must hold.
struct FormatCase {
  const char* name;
  std::function<bool(const fs::path&)> make;
  size_t expectedFrames;  // at 44100 Hz
  size_t frameSlack;      // frames the length may differ (resampler edges)
  double leftHz, rightHz;  // tones expected in each channel, level 0.5 unless mixed
  double leftLevel, rightLevel;
};

// One second of frames at the output rate; cases at other rates pass their own rate's second to
// tones(), so every source lasts one second.
constexpr size_t kSecond = 44100;

// Each case writes one second of a known tone per channel, so length and per-channel level can be
// checked after conversion. Mono sources must come out in both channels, so both sides expect 441
// Hz. Slack is 0 where the rate stays 44100 and 2 where it changes, as for 22050, 48000 or 96000
// Hz sources.
std::vector<FormatCase> formatCases() {
  using testsupport::tones;
  using testsupport::writeMp3;
  using testsupport::writeSndfile;
  return {
      {"wav16_stereo", [](const fs::path& f) { return writeSndfile(f, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tones(44100, 2, kSecond)); },
       kSecond, 0, 441, 882, 0.5, 0.5},
      {"wav16_mono_doubled", [](const fs::path& f) { return writeSndfile(f, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, tones(44100, 1, kSecond)); },
       kSecond, 0, 441, 441, 0.5, 0.5},
      {"wav24_stereo", [](const fs::path& f) { return writeSndfile(f, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, tones(44100, 2, kSecond)); },
       kSecond, 0, 441, 882, 0.5, 0.5},
      {"wav_float_48k", [](const fs::path& f) { return writeSndfile(f, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, tones(48000, 2, 48000)); },
       kSecond, 2, 441, 882, 0.5, 0.5},
      {"wav8_22k_mono", [](const fs::path& f) { return writeSndfile(f, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1, tones(22050, 1, 22050)); },
       kSecond, 2, 441, 441, 0.5, 0.5},
      {"flac_96k", [](const fs::path& f) { return writeSndfile(f, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2, tones(96000, 2, 96000)); },
       kSecond, 2, 441, 882, 0.5, 0.5},
      {"aiff16", [](const fs::path& f) { return writeSndfile(f, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, tones(44100, 2, kSecond)); },
       kSecond, 0, 441, 882, 0.5, 0.5},
      // Four channels at 441, 882, 1323, 1764 Hz: the last two reach both sides at half weight, scaled by 1/2.
      {"wav_quad_mixed", [](const fs::path& f) { return writeSndfile(f, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 4, tones(44100, 4, kSecond, 441, 0.4)); },
       kSecond, 0, 441, 882, 0.2, 0.2},
      // LAME's header frame lets the decoder trim its padding: the length comes back exact.
      {"mp3_44k_stereo", [](const fs::path& f) { return writeMp3(f, 44100, 2, tones(44100, 2, kSecond)); },
       kSecond, 0, 441, 882, 0.5, 0.5},
      {"mp3_48k_mono", [](const fs::path& f) { return writeMp3(f, 48000, 1, tones(48000, 1, 48000), 96); },
       kSecond, 2, 441, 441, 0.5, 0.5},
      {"mp3_with_id3v2", [](const fs::path& f) {
         // Writes a plain MP3 first, then rewrites the file with an ID3v2 tag and one text frame
         // in front of it, so the converter must get past the tag to find the audio.
         if (!writeMp3(f, 44100, 2, tones(44100, 2, kSecond))) return false;
         std::string body = testsupport::readBytes(f);
         std::string tag("ID3\x03\x00\x00\x00\x00\x00\x20", 10);
         std::string frame("TIT2\x00\x00\x00\x16\x00\x00\x00" "A title for the test\x00", 32);
         // The temporary stream truncates the file on opening and is closed at the end of this
         // statement, before the file is read.
         std::ofstream(f, std::ios::binary) << tag << frame << body;
         return true;
       },
       kSecond, 0, 441, 882, 0.5, 0.5},
  };
}

TEST_F(Conversion, EveryFormatBecomes44kStereo16BitWithItsSignal) {
  // Every case reuses source.bin: make overwrites it, and convert() removes out.wav between cases.
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make(host("source.bin")));
    auto wav = convert("source.bin");
    ASSERT_TRUE(wav);
    EXPECT_EQ(error(), kConvertOk);
    EXPECT_EQ(wav->rate, 44100);
    EXPECT_EQ(wav->channels, 2);
    // With slack 0 the count must be exactly 44100; with slack 2, a 48 kHz source may give
    // anything from 44098 to 44102 frames.
    EXPECT_NEAR(double(wav->frames()), double(c.expectedFrames), double(c.frameSlack));
    // Measured past the first frames, where an encoder's or resampler's onset settles.
    EXPECT_NEAR(testsupport::toneLevel(*wav, 0, c.leftHz, 4410), c.leftLevel, 0.04);
    EXPECT_NEAR(testsupport::toneLevel(*wav, 1, c.rightHz, 4410), c.rightLevel, 0.04);
  }
}

TEST_F(Conversion, SixteenBitSourcesAreCopiedSampleForSample) {
  // One thousand frames of mono tone; each expected 16-bit sample is source[i] times 32767,
  // rounded. A value of 0.5 gives 16383.5, which lrint rounds to 16384.
  auto source = testsupport::tones(44100, 1, 1000);
  ASSERT_TRUE(testsupport::writeSndfile(host("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, source));
  auto wav = convert("mono.wav");
  ASSERT_TRUE(wav);
  ASSERT_EQ(wav->frames(), 1000u);
  for (size_t i = 0; i < 1000; ++i) {
    const auto expected = static_cast<int16_t>(std::lrint(source[i] * 32767.0));
    // Allows one step of rounding difference; the next check shows mono is copied unchanged into
    // both channels.
    ASSERT_NEAR(wav->samples[2 * i], expected, 1) << i;
    ASSERT_EQ(wav->samples[2 * i], wav->samples[2 * i + 1]) << i;
  }
}

// At 44100 Hz our samples are those of the reference decoder, mpg123 (installed by make deps), mono doubled.
TEST_F(Conversion, Mp3SamplesMatchTheReferenceDecoder) {
  // Fails rather than skips when mpg123 is absent, since every case needs its output.
  ASSERT_EQ(std::system("command -v mpg123 >/dev/null 2>&1"), 0) << "mpg123 is missing: make deps installs it";
  // Five seconds of stereo, captured by reference by the cases below.
  const auto stereo = testsupport::tones(44100, 2, 5 * kSecond);
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> make;
  } cases[] = {
      {"cbr", [&](const fs::path& f) { return testsupport::writeMp3(f, 44100, 2, stereo, 192); }},
      {"vbr", [&](const fs::path& f) { return testsupport::writeMp3(f, 44100, 2, stereo, 128, 2); }},
      {"mono", [&](const fs::path& f) { return testsupport::writeMp3(f, 44100, 1, testsupport::tones(44100, 1, kSecond), 64); }},
      {"tags at both ends", [&](const fs::path& f) {
         if (!testsupport::writeMp3(f, 44100, 2, stereo)) return false;
         const std::string bytes = testsupport::readBytes(f);
         std::ofstream(f, std::ios::binary | std::ios::trunc)
             << testsupport::id3v2(64) << bytes << testsupport::id3v1("Title", "Artist", "Album", "2001", "", 1);
         return true;
       }},
      {"truncated", [&](const fs::path& f) {
         if (!testsupport::writeMp3(f, 44100, 2, stereo)) return false;
         std::string bytes = testsupport::readBytes(f);
         // Cuts the stream at two thirds of its length plus 11 bytes; both decoders must then
         // agree on what remains.
         std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() * 2 / 3 + 11);
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make(host("in.mp3")));
    // mpg123 writes its decoded samples as a WAV at ref.wav; both paths are single-quoted for the
    // shell.
    const std::string command = "mpg123 -q -w '" + host("ref.wav").string() + "' '" + host("in.mp3").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    SF_INFO info{};
    SNDFILE* ref = sf_open(host("ref.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(ref, nullptr);
    // The reference may be mono, so its interleaved buffer holds frames times channels values.
    std::vector<int16_t> expected(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(ref, expected.data(), info.frames);
    sf_close(ref);
    auto ours = convert("in.mp3");
    ASSERT_TRUE(ours);
    // The lengths must match exactly before the samples are compared one by one.
    ASSERT_EQ(ours->frames(), static_cast<size_t>(info.frames));
    size_t differing = 0;
    for (size_t i = 0; i < ours->frames(); ++i)
      for (int ch = 0; ch < 2; ++ch)
        differing += ours->samples[2 * i + ch] != expected[i * info.channels + (info.channels == 2 ? ch : 0)];
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(Conversion, ProgressMovesInManySmallSteps) {
  // Thirty seconds, so a conversion that did its work in a few large steps would take fewer than
  // 100.
  ASSERT_TRUE(testsupport::writeMp3(host("long.mp3"), 44100, 2, testsupport::tones(44100, 2, 30 * kSecond)));
  int steps = 0;
  auto wav = convert("long.mp3", &steps);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->frames(), 30 * kSecond);
  EXPECT_GE(steps, 100);
}

// Ended early, by a stop or by the next conversion opening, the WAV is removed and the target keeps what
// it held.
TEST_F(Conversion, EndedEarlyLeavesTheTargetAsItWasAndTheNextConversionWorks) {
  ASSERT_TRUE(testsupport::writeMp3(host("long.mp3"), 44100, 2, testsupport::tones(44100, 2, 20 * kSecond)));
  // The target holds content that each early end below must leave untouched.
  testsupport::TempPrefix::touch(host("out.wav"), "the user's file");
  ASSERT_NE(play("long.mp3", "out.wav"), 0);
  // Twenty seconds of audio do not finish within five steps, so each answer stays below 1000.
  for (int i = 0; i < 5; ++i) EXPECT_LT(step(), 1000);
  EXPECT_EQ(step(1000), 1000);
  EXPECT_EQ(step(), 1000) << "nothing is open after the stop";
  EXPECT_EQ(testsupport::readBytes(host("out.wav")), "the user's file");
  ASSERT_NE(play("long.mp3", "out.wav"), 0);
  EXPECT_LT(step(), 1000);
  // Opening a second conversion ends the first one as a stop would: its unfinished WAV goes, and
  // out.wav keeps the user's text.
  ASSERT_NE(play("long.mp3", "other.wav"), 0);  // replaces the open conversion
  EXPECT_EQ(step(1000), 1000);
  EXPECT_EQ(testsupport::readBytes(host("out.wav")), "the user's file");
  // Only the source, the untouched target and the windows folder remain; neither other.wav nor any
  // working file is left.
  EXPECT_EQ(names(), (std::vector<std::string>{"long.mp3", "out.wav", "windows"}));
  // After both early ends the library still converts the whole file, this time replacing out.wav.
  auto whole = convert("long.mp3");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->frames(), 20 * kSecond);
}

TEST_F(Conversion, SourcesThatAreNotAudioAnswerNothingToConvert) {
  auto lowRateWav = [&] {
    testsupport::writeSndfile(host("low.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 500, 1, testsupport::tones(500, 1, 500, 50));
    return testsupport::readBytes(host("low.wav"));
  };
  // Whatever its samples hold (here MPEG frames), a WAV that says nothing usable about them is no audio.
  auto damagedFmt = [&] {
    testsupport::writeMp3(host("half.mp3"), 44100, 2, testsupport::tones(44100, 2, kSecond / 2));
    const std::string frames = testsupport::readBytes(host("half.mp3"));
    const std::string fmt("fmt \xF0\xFF\xFF\xFF\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00", 24);
    // Builds the RIFF file by hand. The data size field sits at offset 32 of the body: 4 bytes for
    // WAVE, 24 for the fmt chunk and 4 for the data tag. The RIFF size then covers the whole body.
    std::string body = "WAVE" + fmt + "data" + std::string(4, '\0') + frames;
    common::writeLe32(reinterpret_cast<uint8_t*>(body.data()) + 32, static_cast<uint32_t>(frames.size()));
    std::string size(4, '\0');
    common::writeLe32(reinterpret_cast<uint8_t*>(size.data()), static_cast<uint32_t>(body.size()));
    return "RIFF" + size + body;
  };
  std::string noise(20000, '\0');
  unsigned state = 12345;
  // A fixed seed and a linear congruential step give the same 20000 bytes on every run; each byte
  // takes bits 24 and up of the state.
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: the file is missing
    int32_t error;
  } cases[] = {
      {"missing", std::nullopt, kSourceUnreadable},
      {"empty", std::string(), kNotAudio},
      {"text", std::string("These are the notes of a song, not its sound.\r\n", 48), kNotAudio},
      {"noise", noise, kNotAudio},
      {"riff_without_data", std::string("RIFF\x04\x00\x00\x00WAVE", 12), kNotAudio},
      // A WAV whose "fmt " chunk claims 0xFFFFFFF0 bytes, 0 channels and 0 Hz: no frame search may turn its
      // samples into sound.
      {"wav_with_damaged_fmt", damagedFmt(), kNotAudio},
      {"rate_of_500_hz", lowRateWav(), kNotAudio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are removed, so the missing case really has no source and an earlier output
    // cannot pass the check.
    fs::remove(host("in.mp3"));
    fs::remove(host("out.wav"));
    if (c.content) testsupport::TempPrefix::touch(host("in.mp3"), *c.content);
    // The error is reset per case, so each expectation sees only this case's reason.
    kom.call<int32_t(int32_t)>("SoundSetError", 0);
    EXPECT_EQ(play("in.mp3", "out.wav"), 0);
    EXPECT_EQ(error(), c.error);
    EXPECT_FALSE(fs::exists(host("out.wav")));
    // A refused open leaves no conversion open, so a step answers 1000 at once.
    EXPECT_EQ(step(), 1000);
  }
}

TEST_F(Conversion, TargetsThatCannotBeWrittenAnswerNothingToConvert) {
  ASSERT_TRUE(testsupport::writeSndfile(host("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, testsupport::tones(44100, 2, 100)));
  const std::string original = testsupport::readBytes(host("a.wav"));
  fs::create_symlink(host("a.wav"), host("link.wav"));
  testsupport::TempPrefix::touch(host("locked.wav"), "read-only");
  fs::permissions(host("locked.wav"), fs::perms::owner_read);
  // Targets are a path into a missing folder, the source's own name in other case, a symlink to
  // the source, a read-only file and the windows folder. Each must be refused at the open.
  for (const char* target : {"nowhere\\out.wav", "A.WAV", "link.wav", "locked.wav", "windows"}) {
    SCOPED_TRACE(target);
    kom.call<int32_t(int32_t)>("SoundSetError", 0);
    EXPECT_EQ(play("a.wav", target), 0);
    EXPECT_EQ(error(), kTargetUnwritable);
  }
  EXPECT_EQ(testsupport::readBytes(host("a.wav")), original) << "a source named as its own target is kept";
  EXPECT_EQ(testsupport::readBytes(host("locked.wav")), "read-only");
}

// A disk that fills up midway: the target is as it was and no unfinished WAV is left.
TEST_F(Conversion, AFullDiskLeavesTheTargetAsItWas) {
  ASSERT_TRUE(testsupport::writeSndfile(host("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                        testsupport::tones(44100, 2, 10 * kSecond)));
  testsupport::TempPrefix::touch(host("out.wav"), "the user's file");
  ASSERT_NE(play("a.wav", "out.wav"), 0);
  {
    testsupport::FileSizeLimit disk(1 << 20);  // writes beyond 1 MiB fail as on a full disk
    // step() in the condition does the work, so the loop body is empty; it runs until the write
    // fails or the end is reported, at most 100000 times.
    for (int i = 0; i < 100000 && step() < 1000; ++i) {
    }
    // The ending command is given while the limit still holds; the limit lifts when disk leaves
    // the block.
    EXPECT_EQ(step(1000), 1000);
  }
  EXPECT_EQ(error(), kWriteFailed);
  EXPECT_EQ(testsupport::readBytes(host("out.wav")), "the user's file");
  // No unfinished or working file is left beside the untouched target.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.wav", "out.wav", "windows"}));
}

TEST_F(Conversion, DamagedMp3DecodesWhatCanBeDecoded) {
  ASSERT_TRUE(testsupport::writeMp3(host("whole.mp3"), 44100, 2, testsupport::tones(44100, 2, 10 * kSecond)));
  const std::string whole = testsupport::readBytes(host("whole.mp3"));
  // Half the file plus 77 bytes keeps about five of the ten seconds, inside the 4 to 6 second
  // bounds below.
  std::string truncated = whole.substr(0, whole.size() / 2 + 77);
  std::string holed = whole;
  // Overwrites 3000 bytes a third of the way in with 0xAA; the converter must skip past them and
  // keep nearly all ten seconds.
  std::fill(holed.begin() + holed.size() / 3, holed.begin() + holed.size() / 3 + 3000, '\xAA');
  struct Case {
    const char* name;
    std::string bytes;
    size_t minFrames, maxFrames;
  } cases[] = {
      {"truncated", truncated, 4 * kSecond, 6 * kSecond},
      {"garbage_inside", holed, 9 * kSecond, 10 * kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempPrefix::touch(host("bad.mp3"), c.bytes);
    auto wav = convert("bad.mp3");
    ASSERT_TRUE(wav);
    EXPECT_GE(wav->frames(), c.minFrames);
    EXPECT_LE(wav->frames(), c.maxFrames);
    // Before the damage the tone is intact (past it, skipped frames shift its phase).
    EXPECT_NEAR(testsupport::toneLevel(*wav, 0, 441, 4410, 3 * kSecond), 0.5, 0.04);
  }
}

TEST_F(Conversion, TruncatedWavKeepsTheSamplesItHas) {
  ASSERT_TRUE(testsupport::writeSndfile(host("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, testsupport::tones(44100, 2, kSecond)));
  const std::string whole = testsupport::readBytes(host("whole.wav"));
  // 44 header bytes, 1000 whole stereo 16-bit frames of 4 bytes each, and 3 bytes of a partial
  // frame: 4047 bytes in all. Only the 1000 whole frames are expected back.
  testsupport::TempPrefix::touch(host("cut.wav"), whole.substr(0, 44 + 4 * 1000 + 3));
  auto wav = convert("cut.wav");
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->frames(), 1000u);
}

}  // namespace
