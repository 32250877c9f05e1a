// The worker program and the job client as separate processes, talking through the channel of a prefix.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/windows.h"
#include "taskhost/messages.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/cd_image.h"
#include "tests/support/temp_prefix.h"

namespace {

struct CommandRun {
  int status;
  std::string output;
};

CommandRun run(const std::string& command) {
  CommandRun result{-1, {}};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) result.output += buffer.data();
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class Processes : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix;
  std::string jobctl = std::string(WAVEDESK_BIN_DIR) + "/jobctl";

  void SetUp() override { ::setenv("WAVEDESK_PREFIX", prefix.root().c_str(), 1); }
  void TearDown() override {
    if (platform::instanceRunning("taskhost")) run(jobctl + " end");
    ::unsetenv("WAVEDESK_PREFIX");
  }
};

TEST_F(Processes, TheJobClientStartsStopsAndEndsAWorker) {
  CommandRun stop = run(jobctl + " send command stop");
  EXPECT_EQ(stop.status, 0) << stop.output;
  EXPECT_NE(stop.output.find("stop 0"), std::string::npos) << stop.output;
  EXPECT_TRUE(platform::instanceRunning("taskhost"));

  CommandRun status = run(jobctl + " status");
  EXPECT_EQ(status.status, 0) << status.output;
  EXPECT_NE(status.output.find("Status: stop\nFortschritt: 0\n"), std::string::npos) << status.output;

  // A second worker in the same prefix ends at once.
  EXPECT_EQ(run(std::string(WAVEDESK_BIN_DIR) + "/taskhost").status, 0);

  CommandRun end = run(jobctl + " end");
  EXPECT_EQ(end.status, 0) << end.output;
  EXPECT_FALSE(platform::instanceRunning("taskhost"));
  platform::BoundLibrary kom("qmx_kom.dll");
  kom.call<int32_t()>("KomClose");
  std::string slot(31000, ' ');
  EXPECT_EQ((kom.call<int32_t(char*, int32_t)>("KomGetString", slot.data(), 0)), 6000);
  EXPECT_EQ(slot.substr(0, 6001), std::string(6001, '\0'));
}

TEST_F(Processes, TheJobClientTellsWhenNoStatusWillCome) {
  CommandRun quiet = run(jobctl + " send command play file000 x.mp3");
  EXPECT_EQ(quiet.status, 0) << quiet.output;
  EXPECT_NE(quiet.output.find("no status"), std::string::npos) << quiet.output;
  EXPECT_EQ(run(jobctl + " bogus").status, 2);
}

// The watchdog in real time: the only test that waits for it (the virtual clock covers its counts).
TEST_F(Processes, AWorkerWhoseHostWentAwayStopsAndThenEnds) {
  auto hostWindow = std::make_unique<platform::TopLevelWindow>("window 0", "Sonvia Wavedesk");
  ASSERT_EQ(run(jobctl + " send command stop").status, 0);
  ::usleep(2'500'000);  // the worker's first checks see the window
  hostWindow.reset();
  auto gone = std::chrono::steady_clock::now();
  platform::BoundLibrary kom("qmx_kom.dll");
  kom.call<int32_t()>("KomClose");
  double stoppedAfter = -1, endedAfter = -1;
  while (endedAfter < 0) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
    if (seconds > 30) break;
    std::string status(6000, '\0');
    kom.call<int32_t(char*, int32_t)>("KomGetString", status.data(), 1);
    if (stoppedAfter < 0 && status.find("\rAuftragsnummer\r2232213\r") != std::string::npos) stoppedAfter = seconds;
    if (!platform::instanceRunning("taskhost")) endedAfter = seconds;
    ::usleep(50'000);
  }
  EXPECT_GE(stoppedAfter, 2.0);
  EXPECT_LE(stoppedAfter, 6.0);  // about 3 s; the margin is for a loaded machine
  EXPECT_GE(endedAfter, 11.0);
  EXPECT_LE(endedAfter, 20.0);  // about 13 s
}

TEST_F(Processes, EncodeAndDecodeBackThroughTheWorker) {
  auto samples = testsupport::tones(44100, 2, 44100 * 3);
  ASSERT_TRUE(testsupport::writeSndfile(prefix.driveC() / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples));
  CommandRun encode = run(jobctl + " encode c:\\tone.wav c:\\tone.mp3 --bitrate 192");
  EXPECT_EQ(encode.status, 0) << encode.output;
  EXPECT_NE(encode.output.find("encode 1000"), std::string::npos) << encode.output;
  CommandRun decode = run(jobctl + " decode c:\\tone.mp3 c:\\back.wav");
  EXPECT_EQ(decode.status, 0) << decode.output;
  auto back = testsupport::readCanonicalWav(prefix.driveC() / "back.wav");
  ASSERT_TRUE(back);
  EXPECT_NEAR(static_cast<double>(back->frames()), 44100.0 * 3, 1152.0 * 2);  // within a frame or two of padding
  EXPECT_GT(testsupport::toneLevel(*back, 0, 441.0), 0.3);
  EXPECT_GT(testsupport::toneLevel(*back, 1, 882.0), 0.3);
}

TEST_F(Processes, GrabsReadTracksOfADiscImageExactly) {
  auto image = testsupport::writeCdImage(prefix.root() / "discs", "album", {{150}, {200}, {90}});
  prefix.writeIni("[drives]\nd = discs/album.cue, cdrom\n");
  CommandRun grab = run(jobctl + " grab 2 c:\\track2.wav");
  EXPECT_EQ(grab.status, 0) << grab.output;
  std::string wav = testsupport::readBytes(prefix.driveC() / "track2.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_TRUE(wav.substr(44) == image.trackBytes[1]) << "the track's samples, exactly";

  CommandRun beyond = run(jobctl + " grab 7 c:\\track7.wav");
  EXPECT_EQ(beyond.status, 1) << beyond.output;
  EXPECT_NE(beyond.output.find("error code 103"), std::string::npos) << beyond.output;  // the reader fails the read

  // A target that is the disc's own data file is refused before anything is touched.
  const std::string bin = testsupport::readBytes(image.bin);
  CommandRun onImage = run(jobctl + " grab 1 " + image.bin.string());
  EXPECT_EQ(onImage.status, 1) << onImage.output;
  EXPECT_NE(onImage.output.find("error code 105"), std::string::npos) << onImage.output;
  EXPECT_TRUE(testsupport::readBytes(image.bin) == bin) << "the disc image is kept";

  CommandRun mp3 = run(jobctl + " grab 3 c:\\track3.mp3 --mp3");
  EXPECT_EQ(mp3.status, 0) << mp3.output;
  EXPECT_GT(platform::fileLength("c:\\track3.mp3").value_or(0), 1000u);
}

// A source that is a pipe is refused at once: the worker never waits on a read that may not return, so
// the next orders are still answered.
TEST_F(Processes, AnEncodeOfAPipeIsRefusedAndTheWorkerStaysResponsive) {
  ASSERT_EQ(::mkfifo((prefix.driveC() / "pipe.wav").c_str(), 0644), 0);
  CommandRun encode = run("timeout 30 " + jobctl + " send command encode file000 c:\\pipe.wav file001 c:\\pipe.mp3");
  EXPECT_EQ(encode.status, 1) << encode.output;
  EXPECT_NE(encode.output.find("error code 106"), std::string::npos) << encode.output;
  CommandRun stop = run("timeout 30 " + jobctl + " stop");
  EXPECT_EQ(stop.status, 0) << stop.output;
}

// A worker killed in the middle of a job cannot clean up after itself; what it wrote must still never
// stand at the target's name. The user's earlier file stays.
TEST_F(Processes, AWorkerKilledMidJobLeavesTheTargetAsItWas) {
  // A 48 kHz source is resampled, and the high-quality encode is slow enough, to be caught midway.
  ASSERT_TRUE(testsupport::writeSndfile(prefix.driveC() / "long48.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
                                        testsupport::tones(48000, 2, 48000 * 300)));
  ASSERT_TRUE(testsupport::writeSndfile(prefix.driveC() / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                        testsupport::tones(44100, 2, 44100 * 300)));
  struct Case {
    const char* job;
    const char* state;
    const char* target;
  } cases[] = {{" decode c:\\long48.wav c:\\out.wav", "decode", "out.wav"},
               {" encode c:\\long.wav c:\\out.mp3 --quality 1", "encode", "out.mp3"}};
  platform::BoundLibrary kom("qmx_kom.dll");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    testsupport::TempPrefix::touch(prefix.driveC() / c.target, "the user's file");
    ASSERT_EQ(std::system((jobctl + c.job + " > /dev/null 2>&1 &").c_str()), 0);
    pid_t worker = 0;
    for (int i = 0; i < 3000 && worker == 0; ++i) {
      ::usleep(10'000);
      kom.call<int32_t()>("KomClose");
      std::string slot(6000, '\0');
      kom.call<int32_t(char*, int32_t)>("KomGetString", slot.data(), 1);
      std::map<std::string, std::string> status;
      for (auto& [key, value] : taskhost::parseMessage(slot.c_str())) status[key] = value;
      const int progress = std::atoi(status["Fortschritt"].c_str());
      if (status["Status"] == c.state && progress > 0 && progress < 1000) worker = std::atoi(status["ProcessID"].c_str());
    }
    ASSERT_GT(worker, 0) << "the job was not seen running";
    ASSERT_EQ(::kill(worker, SIGKILL), 0);
    for (int i = 0; i < 500 && platform::instanceRunning("taskhost"); ++i) ::usleep(10'000);
    EXPECT_EQ(testsupport::readBytes(prefix.driveC() / c.target), "the user's file");
  }
  // The next job writing the same file clears away what the killed one left.
  ASSERT_TRUE(testsupport::writeSndfile(prefix.driveC() / "short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                        testsupport::tones(44100, 2, 4410)));
  CommandRun again = run(jobctl + " encode c:\\short.wav c:\\out.mp3");
  EXPECT_EQ(again.status, 0) << again.output;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(prefix.driveC()))
    if (entry.path().filename().string().rfind(".~out.mp3.", 0) == 0) left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
