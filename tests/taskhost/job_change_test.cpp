// A new job of another kind arriving while a job runs, with the real conversion, encoder and CD reader
// libraries on the virtual clock. The new job is seen inside a step of the running one, which must stop
// there without leaving its target half written or a working file behind; the new job runs to its end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/events.h"
#include "platform/files.h"
#include "platform/windows.h"
#include "taskhost/jobs.h"
#include "taskhost/worker.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/cd_image.h"
#include "tests/support/temp_prefix.h"
#include "tests/taskhost/host_side.h"

namespace {

using taskhost::Worker;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Writes the next job into the command slot as soon as the running job reports itself at work.
class SwitchingChannel : public taskhost::Channel {
 public:
  std::string runningState;  // the state of the job to interrupt
  std::string nextJob;       // the message written then
  std::optional<int> progressWhenSwitched;

  void KomSetString(std::string_view text, int32_t slot) override {
    Channel::KomSetString(text, slot);
    if (slot != 1 || nextJob.empty()) return;
    auto pairs = taskhost::parseMessage(text);
    if (pairs.size() < 2 || pairs[0].second != runningState) return;
    progressWhenSwitched = std::stoi(pairs[1].second);
    Channel::KomSetString(nextJob, 0);
    nextJob.clear();
  }
};

class JobChange : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix;
  platform::TopLevelWindow host{taskhost::kHostWindowClass, taskhost::kHostWindowTitle};
  SwitchingChannel channel;
  taskhost::WorkerExecutors executors;
  std::unique_ptr<Worker> worker;
  testsupport::CdImage disc;

  void SetUp() override {
    ::setenv("WAVEDESK_PROGRAM_DIR", WAVEDESK_BIN_DIR, 1);
    // Track 1 lasts a second, track 2 thirty.
    disc = testsupport::writeCdImage(prefix.root() / "discs", "album", {{75}, {30 * 75}});
    prefix.writeIni("[drives]\nd = discs/album.cue, cdrom\n");
    platform::useVirtualClock();
    channel.KomClose();
    worker = std::make_unique<Worker>(channel, executors, true, Worker::View{}, [](int) {});
    executors.attach(*worker);
    worker->start();
  }
  void TearDown() override {
    worker.reset();
    platform::useRealClock();
  }

  void tone(const char* name, double seconds) { ASSERT_TRUE(testsupport::writeCdTone(prefix.driveC() / name, seconds)); }
  std::string status(const char* key) { return testsupport::statusValue(channel, key); }
  std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(prefix.driveC())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct Kind {
  const char* command;
  Pairs files;
  const char* target;  // in drive C
};

// The long jobs that are interrupted, and the short ones that interrupt them.
const Kind kLong[] = {{"decode", {{"file000", "c:\\long.wav"}, {"file001", "c:\\first.wav"}}, "first.wav"},
                      {"encode", {{"file000", "c:\\long.wav"}, {"file001", "c:\\first.mp3"}}, "first.mp3"},
                      {"grabwav", {{"file000", "Track02.cda"}, {"file001", "c:\\first.wav"}}, "first.wav"}};
const Kind kShort[] = {{"decode", {{"file000", "c:\\short.wav"}, {"file001", "c:\\second.wav"}}, "second.wav"},
                       {"encode", {{"file000", "c:\\short.wav"}, {"file001", "c:\\second.mp3"}}, "second.mp3"},
                       {"grabwav", {{"file000", "Track01.cda"}, {"file001", "c:\\second.wav"}}, "second.wav"}};

std::string message(const Kind& kind, int order) {
  Pairs pairs{{"Auftragsnummer", std::to_string(order)}, {"command", kind.command}};
  pairs.insert(pairs.end(), kind.files.begin(), kind.files.end());
  return taskhost::buildMessage(pairs);
}

TEST_F(JobChange, ANewJobOfAnotherKindStopsTheRunningOneCleanlyAndRunsToItsEnd) {
  tone("long.wav", 30.0);
  tone("short.wav", 1.0);
  int order = 0;
  for (const Kind& first : kLong) {
    for (const Kind& second : kShort) {
      if (std::string_view(first.command) == second.command) continue;
      SCOPED_TRACE(std::string(second.command) + " during " + first.command);
      for (const char* name : {"first.wav", "first.mp3", "second.wav", "second.mp3"})
        std::filesystem::remove(prefix.driveC() / name);
      // A decode or an encode replaces its target only once finished, so the user's file stays; a grab
      // takes its target over when the reading begins.
      const bool grab = std::string_view(first.command) == "grabwav";
      if (!grab) testsupport::TempPrefix::touch(prefix.driveC() / first.target, "the user's file");
      channel.runningState = first.command;
      const int firstOrder = ++order, secondOrder = ++order;
      channel.nextJob = message(second, secondOrder);
      channel.progressWhenSwitched.reset();
      channel.KomSetString(message(first, firstOrder), 0);
      platform::run(5000);

      ASSERT_TRUE(channel.progressWhenSwitched);
      EXPECT_LT(*channel.progressWhenSwitched, 1000) << "the first job was not caught running";
      EXPECT_EQ(status("Status"), second.command);
      EXPECT_EQ(status("Fortschritt"), "1000");
      EXPECT_EQ(status("Fehlercode"), "0");
      EXPECT_EQ(worker->statusDepth(), 0);
      if (!grab) {
        EXPECT_EQ(testsupport::readBytes(prefix.driveC() / first.target), "the user's file");
      }
      std::vector<std::string> expected = {"long.wav", "second.mp3", "short.wav", "windows"};
      if (std::string_view(second.command) != "encode") expected[1] = "second.wav";
      if (!grab) expected.push_back(first.target);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(folderNames(), expected) << "a half-written target or a working file stayed";

      // The second job's work is whole.
      if (std::string_view(second.command) == "decode") {
        auto decoded = testsupport::readCanonicalWav(prefix.driveC() / "second.wav");
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->frames(), 44100u);
      } else if (std::string_view(second.command) == "grabwav") {
        const std::string wav = testsupport::readBytes(prefix.driveC() / "second.wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_TRUE(wav.substr(44) == disc.trackBytes[0]) << "the track's samples, exactly";
      } else {
        // A second of 128 kbit/s MP3 is about 16 KB.
        EXPECT_GT(platform::fileLength("c:\\second.mp3").value_or(0), 12'000u);
      }
    }
  }
}

}  // namespace
