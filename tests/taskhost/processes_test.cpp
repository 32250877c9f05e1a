// The worker program and the job client as separate processes, talking through the channel of a prefix.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/library.h"
#include "platform/windows.h"
#include "taskhost/messages/messages.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/cd_image.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/tool_output.h"

namespace {

using testsupport::TempPrefix;

using testsupport::CommandRun;

// Runs a command line; what it prints on standard error goes with its output unless redirected.
CommandRun run(const std::string& command, const char* errors = " 2>&1") {
  return testsupport::runCommand(command + errors);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Stands where the worker would: holds its instance lock, so jobctl starts none, and reads and writes the
// slots as the test says. What jobctl does when the worker is slow, gone or another client interferes is
// then exact.
class StandInWorker {
 public:
  StandInWorker() : instance_(std::make_unique<platform::SingleInstance>("taskhost")) { kom_.call<int32_t()>("KomClose"); }
  bool holds() const { return instance_->first(); }
  void leave() { instance_.reset(); }

  std::string commandSlot() {
    std::string buffer(31000, '\0');
    kom_.call<int32_t(char*, int32_t)>("KomGetString", buffer.data(), 0);
    return buffer.c_str();
  }
  // Waits up to 10 s for a command message that passes the test; its text, or empty.
  std::string awaitCommand(const std::function<bool(const std::string&)>& wanted) {
    for (int i = 0; i < 1000; ++i, ::usleep(10'000))
      if (std::string text = commandSlot(); wanted(text)) return text;
    return {};
  }
  void writeCommand(const std::vector<std::pair<std::string, std::string>>& pairs) {
    kom_.call<int32_t(const char*, int32_t)>("KomSetString", taskhost::buildMessage(pairs).c_str(), 0);
  }
  void report(const std::string& order, const char* state, int progress) {
    std::string status = taskhost::buildMessage({{"Status", state}, {"Fortschritt", std::to_string(progress)},
                                                 {"Spielzeit", "0"}, {"Auftragsnummer", order}, {"Statusnummer", "1"},
                                                 {"Fehlercode", "0"}, {"ProcessID", "1"}});
    kom_.call<int32_t(const char*, int32_t)>("KomSetString", status.c_str(), 1);
  }

 private:
  std::unique_ptr<platform::SingleInstance> instance_;
  platform::BoundLibrary kom_{"qmx_kom.dll"};
};

std::string orderIn(const std::string& message) {
  for (const auto& [key, value] : taskhost::parseMessage(message))
    if (key == "Auftragsnummer") return value;
  return {};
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

// Mistakes in the command line are named in one line before the usage; nothing is sent.
TEST_F(Processes, UsageMistakesSayWhatWasWrong) {
  TempPrefix::touch(prefix.driveC() / "a.wav", "RIFF");
  struct Case {
    std::string arguments;
    const char* said;
  } cases[] = {
      {"", "no command"},
      {"bogus", "unknown command bogus"},
      {"decode 'c:\\a.wav'", "pairs of source and target"},
      {"encode 'c:\\a.wav' 'c:\\a.mp3' --bitrate abc", "--bitrate takes kbit/s from 8 to 320, not abc"},
      {"encode 'c:\\a.wav' 'c:\\a.mp3' --bitrate 999", "not 999"},
      {"encode 'c:\\a.wav' 'c:\\a.mp3' --quality 2", "--quality takes 0 or 1"},
      {"encode 'c:\\a.wav' 'c:\\a.mp3' --bitrate", "--bitrate needs a value"},
      {"grab x 'c:\\t.wav'", "the track is a number from 1 to 99"},
      {"stop now", "stop takes nothing more"},
      {"--prefix " + (prefix.driveC() / "a.wav").string() + " status", "is not a folder"},
      {"--wait 0 stop", "--wait takes seconds"},
      {"decode 'c:\\日本.mp3' 'c:\\x.wav'", "c:\\日本.mp3: a character Windows-1252 does not have"},
  };
  for (const Case& c : cases) {
    CommandRun mistake = run(jobctl + " " + c.arguments);
    EXPECT_EQ(mistake.status, 2) << c.arguments;
    std::string firstLine = mistake.output.substr(0, mistake.output.find('\n'));
    EXPECT_EQ(firstLine.rfind("jobctl: ", 0), 0u) << c.arguments << "\n" << mistake.output;
    EXPECT_NE(firstLine.find(c.said), std::string::npos) << c.arguments << "\n" << mistake.output;
    EXPECT_NE(mistake.output.find("\nusage: jobctl"), std::string::npos) << c.arguments;
  }
  CommandRun help = run(jobctl + " --help", " 2>/dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: jobctl", 0), 0u) << help.output;
  EXPECT_FALSE(platform::instanceRunning("taskhost"));
}

// A source the worker would skip without a word is named before anything is sent.
TEST_F(Processes, SourcesThatAreNoFilesAreRefusedBeforeSending) {
  TempPrefix::touch(prefix.driveC() / "empty.mp3", "");
  std::filesystem::create_directories(prefix.driveC() / "folder.mp3");
  TempPrefix::touch(prefix.driveC() / "keep.wav", "kept");
  struct Case {
    const char* arguments;
    const char* said;
  } cases[] = {
      {"decode 'c:\\missing.mp3' 'c:\\keep.wav'", "c:\\missing.mp3: no such file"},
      {"decode 'c:\\keep.wav' 'c:\\a.wav' 'c:\\empty.mp3' 'c:\\b.wav'", "c:\\empty.mp3: an empty file"},
      {"decode 'c:\\folder.mp3' 'c:\\keep.wav'", "c:\\folder.mp3: a folder, not a file"},
      {"encode 'c:\\missing.wav' 'c:\\x.mp3'", "c:\\missing.wav: no such file"},
  };
  for (const Case& c : cases) {
    CommandRun refused = run(jobctl + " " + c.arguments);
    EXPECT_EQ(refused.status, 1) << c.arguments;
    EXPECT_EQ(refused.output, std::string("jobctl: ") + c.said + "\n") << c.arguments;
  }
  EXPECT_FALSE(platform::instanceRunning("taskhost")) << "nothing was sent";
  EXPECT_EQ(testsupport::readBytes(prefix.driveC() / "keep.wav"), "kept");
}

// Terminals speak UTF-8; the worker takes drive paths in Windows-1252.
TEST_F(Processes, DrivePathsTypedInUtf8ReachTheirFiles) {
  auto samples = testsupport::tones(44100, 2, 44100 / 2);
  std::filesystem::create_directories(prefix.driveC() / "Música");
  ASSERT_TRUE(testsupport::writeSndfile(prefix.driveC() / "Música" / "tono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                        44100, 2, samples));
  CommandRun decode = run(jobctl + " decode 'c:\\música\\tono.wav' 'c:\\Música\\Canción.wav'");
  EXPECT_EQ(decode.status, 0) << decode.output;
  auto back = testsupport::readCanonicalWav(prefix.driveC() / "Música" / "Canción.wav");
  ASSERT_TRUE(back) << decode.output;
  EXPECT_EQ(back->frames(), samples.size() / 2);
}

// Until the worker acknowledges a job, jobctl keeps it waiting in slot 0 and a worker there to read it.
TEST_F(Processes, AJobIsNeverLostBeforeTheWorkerTakesIt) {
  auto samples = testsupport::tones(44100, 2, 44100 / 2);
  ASSERT_TRUE(testsupport::writeSndfile(prefix.driveC() / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples));
  auto isDecode = [](const std::string& text) { return text.find("\rdecode\r") != std::string::npos; };

  // The watchdog's own stop lands on the job: jobctl writes the job again.
  auto worker = std::make_unique<StandInWorker>();
  ASSERT_TRUE(worker->holds());
  auto client = std::async(std::launch::async, [&] { return run(jobctl + " decode c:\\tone.wav c:\\back.wav"); });
  std::string job = worker->awaitCommand(isDecode);
  ASSERT_FALSE(job.empty());
  worker->writeCommand({{"Auftragsnummer", "2232213"}, {"command", "stop"}});
  EXPECT_EQ(worker->awaitCommand([&](const std::string& text) { return text == job; }), job);

  // The worker ends before reading it: jobctl starts a fresh one, which does the job.
  worker->leave();
  CommandRun done = client.get();
  EXPECT_EQ(done.status, 0) << done.output;
  EXPECT_TRUE(testsupport::readCanonicalWav(prefix.driveC() / "back.wav")) << done.output;
  run(jobctl + " end");

  // Another client's job takes its place before the worker read it: said at once.
  worker = std::make_unique<StandInWorker>();
  ASSERT_TRUE(worker->holds());
  auto replaced = std::async(std::launch::async, [&] { return run(jobctl + " decode c:\\tone.wav c:\\back.wav"); });
  ASSERT_FALSE(worker->awaitCommand(isDecode).empty());
  auto replacedAt = std::chrono::steady_clock::now();
  worker->writeCommand({{"Auftragsnummer", "555"}, {"command", "decode"}});
  CommandRun late = replaced.get();
  EXPECT_LT(secondsSince(replacedAt), 2.0);
  EXPECT_EQ(late.status, 1) << late.output;
  EXPECT_NE(late.output.find("another job replaced this one before the worker took it"), std::string::npos)
      << late.output;
}

// Two clients at once: one job runs, the other client hears at once that its job was replaced.
TEST_F(Processes, TwoClientsAtOnceBothHearWhatHappened) {
  auto samples = testsupport::tones(44100, 2, 44100 * 20);  // long enough that the first job is still running
  ASSERT_TRUE(testsupport::writeSndfile(prefix.driveC() / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples));
  ASSERT_EQ(run(jobctl + " send command stop").status, 0);
  auto start = std::chrono::steady_clock::now();
  auto first = std::async(std::launch::async, [&] { return run(jobctl + " decode c:\\tone.wav c:\\one.wav"); });
  auto second = std::async(std::launch::async, [&] { return run(jobctl + " decode c:\\tone.wav c:\\two.wav"); });
  CommandRun a = first.get(), b = second.get();
  EXPECT_LT(secondsSince(start), 8.0);
  EXPECT_EQ(a.status + b.status, 1) << a.output << "\n---\n" << b.output;
  EXPECT_NE((a.status == 1 ? a : b).output.find("replaced"), std::string::npos) << a.output << "\n---\n" << b.output;
}

// How a followed job ended is told as it happened.
TEST_F(Processes, AStoppedJobIsReportedAsStopped) {
  TempPrefix::touch(prefix.driveC() / "a.mp3", "not really audio, but a file");
  StandInWorker worker;
  ASSERT_TRUE(worker.holds());
  auto client = std::async(std::launch::async, [&] { return run(jobctl + " decode c:\\a.mp3 c:\\a.wav"); });
  std::string job = worker.awaitCommand([](const std::string& text) { return text.find("decode") != std::string::npos; });
  worker.report(orderIn(job), "decode", 100);
  ::usleep(200'000);
  worker.writeCommand({{"Auftragsnummer", "4711"}, {"command", "stop"}});
  worker.report("4711", "decode", 0);  // the acknowledgement names the state before the stop
  CommandRun stopped = client.get();
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.output.find("jobctl: the job was stopped"), std::string::npos) << stopped.output;
}

// A job the worker starts but never moves (the CD copy, until it is built) is not waited for for ever.
TEST_F(Processes, AJobWithoutProgressIsNotWaitedForForEver) {
  // A copy whose read pass is done waits for a blank that never comes: its progress stays where it is.
  testsupport::writeCdImage(prefix.root() / "discs", "src", {{150}});
  TempPrefix::touch(prefix.driveC() / "writer" / "blanks", "0");
  prefix.writeIni("[writer]\nfolder = c:\\writer\\\n[drives]\ne = discs/src.cue, cdrom\n");
  CommandRun burn = run("timeout 30 " + jobctl + " --wait 2 send command cdcopy");
  EXPECT_EQ(burn.status, 1) << burn.output;
  EXPECT_NE(burn.output.find("no progress for 2 s"), std::string::npos) << burn.output;
}

}  // namespace

namespace {

// The audio burn through jobctl and the worker, with a writer whose second blank comes late.
TEST_F(Processes, BurnAudioSaysWhenItWaitsForABlankAndWhereTheDiscsLanded) {
  prefix.writeIni("[writer]\nfolder = c:\\writer\\\n");
  const std::filesystem::path music = prefix.driveC() / "music";
  std::filesystem::create_directories(music);
  auto samples = testsupport::tones(44100, 2, 5 * 44100);
  ASSERT_TRUE(testsupport::writeSndfile(music / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples));
  TempPrefix::touch(music / "a.lst", "c:\\music\\a.wav\r\nA\r\n1\r\n0\r\n0\r\n");
  TempPrefix::touch(prefix.driveC() / "writer" / "blanks", "1");

  EXPECT_EQ(run(jobctl + " burnaudio c:\\\\music\\\\a.lst --copies 0").status, 2);
  auto client = std::async(std::launch::async, [&] {
    return run(jobctl + " burnaudio 'c:\\music\\a.lst' --copies 2 --cdtext --title Mix");
  });
  platform::BoundLibrary kom("qmx_kom.dll");
  kom.call<int32_t()>("KomClose");  // the slots of this test's prefix, not of one an earlier test mapped
  bool waited = false;
  for (int i = 0; i < 3000 && !waited; ++i, ::usleep(10'000)) {
    std::string status(6000, '\0');
    kom.call<int32_t(char*, int32_t)>("KomGetString", status.data(), 1);
    for (const auto& [key, value] : taskhost::parseMessage(status.c_str()))
      if (key == "Fehlercode" && value == "204") waited = true;
  }
  ASSERT_TRUE(waited);
  TempPrefix::touch(prefix.driveC() / "writer" / "blanks", "1");
  CommandRun burn = client.get();
  EXPECT_EQ(burn.status, 0) << burn.output;
  EXPECT_NE(burn.output.find("waiting for a blank disc"), std::string::npos) << burn.output;
  EXPECT_NE(burn.output.find("disc written: " + (prefix.driveC() / "writer" / "disc002.cue").string()),
            std::string::npos)
      << burn.output;
}

}  // namespace
