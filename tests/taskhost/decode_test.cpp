// The decode job with the real conversion library, on the virtual clock: conversion steps run inside the
// job's own loop, so every run is the same.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/basic.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/windows.h"
#include "taskhost/jobs.h"
#include "taskhost/worker.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/temp_prefix.h"
#include "tests/taskhost/host_side.h"

namespace {

using taskhost::Worker;

// Keeps the progress of every status the worker writes.
class RecordingChannel : public taskhost::Channel {
 public:
  std::vector<int32_t> progress;
  void KomSetString(std::string_view text, int32_t slot) override {
    auto pairs = taskhost::parseMessage(text);
    if (slot == 1 && pairs.size() > 1 && pairs[0].second == "decode") progress.push_back(std::stoi(pairs[1].second));
    Channel::KomSetString(text, slot);
  }
};

class DecodeJob : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix;
  platform::TopLevelWindow host{taskhost::kHostWindowClass, taskhost::kHostWindowTitle};
  RecordingChannel channel;
  taskhost::WorkerExecutors executors;
  std::function<void(const std::string&)> onLog;
  std::unique_ptr<Worker> worker;
  int order = 0;

  void SetUp() override {
    platform::useVirtualClock();
    channel.KomClose();
    worker = std::make_unique<Worker>(channel, executors, true,
                                      Worker::View{[this](const std::string& t) {
                                                     if (onLog) onLog(t);
                                                   },
                                                   nullptr, nullptr},
                                      [](int) {});
    executors.attach(*worker);
    worker->start();
  }
  void TearDown() override {
    worker.reset();
    platform::useRealClock();
  }

  void tone(const char* name, double seconds) { ASSERT_TRUE(testsupport::writeCdTone(prefix.driveC() / name, seconds)); }
  void decode(std::vector<std::string> files, int64_t runMs = 1000) {
    testsupport::Pairs pairs{{"command", "decode"}};
    for (size_t i = 0; i < files.size(); ++i) pairs.push_back({"file" + common::zeroPadded(static_cast<long long>(i), 3), files[i]});
    testsupport::sendOrder(channel, order, std::move(pairs));
    platform::run(runMs);
  }
  std::optional<testsupport::PcmWav> wav(const char* name) { return testsupport::readCanonicalWav(prefix.driveC() / name); }
  std::string status(const char* key) { return testsupport::statusValue(channel, key); }
  // Every name in drive C, hidden working files included.
  std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(prefix.driveC())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DecodeJob, PairsAreDecodedAndAnUnpairedSourceIsSkipped) {
  tone("a.wav", 1.0);
  tone("b.wav", 0.5);
  decode({"c:\\a.wav", "c:\\a-out.wav", "c:\\b.wav"});
  EXPECT_EQ(worker->status().state, "decode");
  EXPECT_EQ(worker->status().convertProgress, 1000);
  auto out = wav("a-out.wav");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->frames(), 44100u);
  EXPECT_FALSE(platform::fileExists("c:\\b-out.wav"));
}

TEST_F(DecodeJob, NothingToDoStillEndsAt1000) {
  ASSERT_TRUE(platform::writeFile("c:\\empty.mp3", ""));
  ASSERT_TRUE(platform::writeFile("c:\\kept.wav", "the user's file"));
  decode({"c:\\empty.mp3", "c:\\kept.wav"});
  EXPECT_EQ(worker->status().convertProgress, 1000);
  EXPECT_EQ(platform::readFile("c:\\kept.wav"), "the user's file");  // a 0-byte source touches no target
  decode({"", "c:\\x.wav"});
  EXPECT_EQ(worker->status().convertProgress, 1000);
}

TEST_F(DecodeJob, AFinishedDecodeIsNotRepeated) {
  tone("a.wav", 0.2);
  decode({"c:\\a.wav", "c:\\a-out.wav"});
  ASSERT_TRUE(platform::deleteFile("c:\\a-out.wav"));
  channel.KomSetString(taskhost::buildMessage({{"Auftragsnummer", std::to_string(order)}, {"command", "decode"},
                                               {"file000", "c:\\a.wav"}, {"file001", "c:\\a-out.wav"}}),
                       0);
  platform::run(1000);
  EXPECT_FALSE(platform::fileExists("c:\\a-out.wav"));
}

// A file stopped in the middle never gets its target's name: a file the user had there stays as it was,
// and no unfinished WAV is left anywhere. Pairs finished before the stop keep their WAV files.
TEST_F(DecodeJob, AStopInTheMiddleOfAFileLeavesItsTargetAsItWasAndKeepsFinishedPairs) {
  tone("a.wav", 0.5);
  tone("b.wav", 30.0);
  ASSERT_TRUE(platform::writeFile("c:\\b-out.wav", "the user's file"));
  onLog = [&](const std::string& line) {
    if (line.rfind("decode2 c:\\b.wav", 0) == 0)
      channel.KomSetString(taskhost::buildMessage({{"Auftragsnummer", "999"}, {"command", "stop"}}), 0);
  };
  decode({"c:\\a.wav", "c:\\a-out.wav", "c:\\b.wav", "c:\\b-out.wav"});
  EXPECT_TRUE(wav("a-out.wav"));
  EXPECT_EQ(platform::readFile("c:\\b-out.wav"), "the user's file");
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"a-out.wav", "a.wav", "b-out.wav", "b.wav", "windows"}));
  EXPECT_EQ(worker->status().state, "stop");
  EXPECT_EQ(worker->status().convertProgress, 1000);
}

// A new decode job takes the same state inside the running one's steps; the old one must still see that
// it was replaced, and not take the new conversion's end for its own.
TEST_F(DecodeJob, ADecodeReplacedByAnotherLeavesNoUnfinishedTarget) {
  tone("b.wav", 30.0);
  tone("c.wav", 1.0);
  onLog = [&](const std::string& line) {
    if (line.rfind("decode2 c:\\b.wav", 0) == 0)
      channel.KomSetString(taskhost::buildMessage({{"Auftragsnummer", "999"}, {"command", "decode"},
                                                   {"file000", "c:\\c.wav"}, {"file001", "c:\\c-out.wav"}}),
                           0);
  };
  decode({"c:\\b.wav", "c:\\b-out.wav"}, 3000);
  EXPECT_FALSE(platform::fileExists("c:\\b-out.wav"));
  auto c = wav("c-out.wav");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->frames(), 44100u);
  EXPECT_EQ(folderNames(), (std::vector<std::string>{"b.wav", "c-out.wav", "c.wav", "windows"}));
  EXPECT_EQ(worker->statusDepth(), 0);  // nothing left nested
}

// Whatever name, case or link leads from the target to the source, the source is refused as its own
// target before anything is deleted.
TEST_F(DecodeJob, ATargetThatIsItsOwnSourceIsRefusedAndTheSourceKept) {
  tone("a.wav", 0.2);
  const std::string original = testsupport::readBytes(prefix.driveC() / "a.wav");
  std::filesystem::create_symlink(prefix.driveC() / "a.wav", prefix.driveC() / "link.wav");
  std::filesystem::create_hard_link(prefix.driveC() / "a.wav", prefix.driveC() / "hard.wav");
  for (const char* target : {"c:\\a.wav", "C:\\A.WAV", "c:\\link.wav", "c:\\hard.wav"}) {
    decode({"c:\\a.wav", target});
    EXPECT_EQ(status("Fehlercode"), std::to_string(taskhost::kErrorTargetIsSource)) << target;
    EXPECT_EQ(worker->status().convertProgress, 1000) << target;
    EXPECT_EQ(testsupport::readBytes(prefix.driveC() / "a.wav"), original) << target;
  }
}

// A source that cannot be decoded, found only once the job runs, leaves the target as it was; one that is
// no plain file is refused without being opened (a pipe without a writer would hold the worker for ever).
TEST_F(DecodeJob, ASourceThatCannotBeDecodedLeavesTheTargetAsItWas) {
  ASSERT_TRUE(platform::writeFile("c:\\garbage.mp3", std::string(5000, 'g')));
  ASSERT_EQ(::mkfifo((prefix.driveC() / "pipe.mp3").c_str(), 0644), 0);
  struct Case {
    const char* source;
    int error;  // the conversion library's code
  } cases[] = {{"c:\\garbage.mp3", 2}, {"c:\\pipe.mp3", 1}, {"c:\\windows", 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::writeFile("c:\\keep.wav", "the user's file"));
    decode({c.source, "c:\\keep.wav"});
    EXPECT_EQ(status("Fehlercode"), std::to_string(c.error)) << c.source;
    EXPECT_EQ(worker->status().convertProgress, 1000) << c.source;
    EXPECT_EQ(platform::readFile("c:\\keep.wav"), "the user's file") << c.source;
  }
}

TEST_F(DecodeJob, ProgressRisesSmoothlyAndNeverGoesBack) {
  tone("a.wav", 20.0);
  decode({"c:\\a.wav", "c:\\a-out.wav"});
  const std::vector<int32_t>& seen = channel.progress;
  ASSERT_GT(seen.size(), 20u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i] - seen[i - 1], 100) << "a jump at " << i;
  EXPECT_EQ(seen.back(), 1000);
}

// The conversion library's fatal answer (2000) to a new file, given by a test library: the worker ends at
// once, as it must when the library cannot go on, and tells the host so with "?" in the status slot.
TEST(DecodeWithAFailingLibrary, TheFatalAnswerEndsTheWorker) {
  const char* before = std::getenv("WAVEDESK_PROGRAM_DIR");
  const std::string savedProgramDir = before != nullptr ? before : "";
  ::setenv("WAVEDESK_PROGRAM_DIR", FAKE_KOM_DIR, 1);
  {
    testsupport::TempPrefix prefix;
    platform::TopLevelWindow host{taskhost::kHostWindowClass, taskhost::kHostWindowTitle};
    platform::useVirtualClock();
    platform::BoundLibrary fakeKom("qmx_kom.dll");
    ASSERT_TRUE(fakeKom.available());
    taskhost::Channel channel;
    channel.KomClose();
    taskhost::WorkerExecutors executors;
    std::optional<int> exitCode;
    Worker worker(channel, executors, true, Worker::View{}, [&](int code) { exitCode = code; });
    executors.attach(worker);
    worker.start();
    ASSERT_TRUE(platform::writeFile("c:\\a.wav", "sound"));
    channel.KomSetString(taskhost::buildMessage({{"Auftragsnummer", "1"}, {"command", "decode"},
                                                 {"file000", "c:\\a.wav"}, {"file001", "c:\\a-out.wav"}}),
                         0);
    platform::run(1000);
    EXPECT_EQ(fakeKom.call<int32_t()>("FakeKomPlays"), 1);
    EXPECT_TRUE(exitCode);
    EXPECT_TRUE(worker.ended());
    std::string status(6000, '\x01');
    ASSERT_GE(channel.KomGetString(status.data(), 1), 0);
    EXPECT_EQ(status.substr(0, 101), std::string("?") + std::string(100, '\0'));
  }
  platform::useRealClock();
  ::setenv("WAVEDESK_PROGRAM_DIR", savedProgramDir.c_str(), 1);
}

}  // namespace
