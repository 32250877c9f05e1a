// Grab and encode jobs through the dispatcher, with a CD reader control and an encoder whose behaviour
// the tests set, on the virtual clock.
#include "taskhost/jobs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>
#include <optional>

#include "outside/acd/acd.h"
#include "outside/qmxmp3enc/qmxmp3enc.h"
#include "platform/files.h"
#include "platform/windows.h"
#include "taskhost/worker.h"
#include "tests/support/temp_prefix.h"
#include "tests/taskhost/host_side.h"

namespace {

using taskhost::Worker;
using testsupport::Pairs;

// Fixture that runs a real worker against the fake CD reader control and fake encoder, loaded as
// libraries, with the host's side of the channel driven through helpers on the virtual clock.
class Jobs : public ::testing::Test {
 protected:
  // Restored in TearDown; an unset variable is saved as an empty string.
  std::string savedProgramDir = std::getenv("WAVEDESK_PROGRAM_DIR") ? std::getenv("WAVEDESK_PROGRAM_DIR") : "";
  testsupport::TempPrefix prefix;
  platform::TopLevelWindow host{taskhost::kHostWindowClass, taskhost::kHostWindowTitle};
  // Bound in SetUp only after the program directory has been pointed at FAKE_BIN_DIR.
  std::unique_ptr<platform::BoundLibrary> fakeAcd, fakeEncoder;
  taskhost::Channel channel;
  taskhost::WorkerExecutors executors;
  // Collects the texts the worker passes to the first View callback, such as "MKOMsetframe 300".
  std::vector<std::string> log;
  std::unique_ptr<Worker> worker;
  // The last order number used; sendOrder increments it first, so the first job is order 1.
  int order = 0;

  void SetUp() override {
    ::setenv("WAVEDESK_PROGRAM_DIR", FAKE_BIN_DIR, 1);
    fakeAcd = std::make_unique<platform::BoundLibrary>("acd.ocx");
    fakeEncoder = std::make_unique<platform::BoundLibrary>("qmxmp3enc.dll");
    // Stops the test at once if either fake could not be bound.
    ASSERT_TRUE(fakeAcd->available() && fakeEncoder->available());
    platform::useVirtualClock();
    // Closed before the worker is built, so the worker starts on the closed channel.
    channel.KomClose();
    worker = std::make_unique<Worker>(
        channel, executors, true, Worker::View{[this](const std::string& t) { log.push_back(t); }, nullptr, nullptr},
        [](int) {});
    executors.attach(*worker);
    worker->start();
    // The fakes are reset after the worker starts: creatable, one device with 5 tracks and first
    // value 100, and 4 encoder steps of 250 each.
    fakeAcd->call<void(int)>("FakeAcdSetCreatable", 1);
    devices({{5, 100}});
    fakeEncoder->call<void(int)>("FakeEncoderSetSteps", 4);
  }
  // The worker is destroyed while the virtual clock is still in use.
  void TearDown() override {
    worker.reset();
    platform::useRealClock();
    ::setenv("WAVEDESK_PROGRAM_DIR", savedProgramDir.c_str(), 1);
  }

  // Splits the pairs into the two parallel arrays FakeAcdSetDevices reads by index; that call also
  // reselects device 1 and clears the call log.
  void devices(const std::vector<std::pair<int, int>>& tracksAndValues) {
    std::vector<int> tracks, values;
    for (auto [t, v] : tracksAndValues) {
      tracks.push_back(t);
      values.push_back(v);
    }
    fakeAcd->call<void(int, const int*, const int*)>("FakeAcdSetDevices", static_cast<int>(tracks.size()),
                                                     tracks.data(), values.data());
  }
  // Each entry reads "id(number) " with a trailing space.
  std::string acdCalls() { return fakeAcd->call<const char*()>("FakeAcdCalls"); }
  std::string encoderCalls() { return fakeEncoder->call<const char*()>("FakeEncoderCalls"); }
  // The fake posts the event to the event loop, so it reaches the worker only while platform::run
  // or a job lets events run.
  void raise(int32_t event, int32_t value = 0) { fakeAcd->call<void(int32_t, int32_t)>("FakeAcdRaise", event, value); }

  // Jobs run inside the dispatch that started them, letting events run; what a test does while a job
  // runs is scheduled ahead, to happen that many milliseconds from now.
  std::vector<std::unique_ptr<platform::Timer>> scheduled;
  // A one-shot timer: the callback reaches its own timer through a shared pointer filled in after
  // construction, since the lambda exists before the timer does, and disables it before acting.
  // Timers pile up in scheduled for the fixture's life.
  void at(int ms, std::function<void()> action) {
    auto self = std::make_shared<platform::Timer*>(nullptr);
    auto timer = std::make_unique<platform::Timer>(ms, [self, action] {
      (*self)->setEnabled(false);
      action();
    });
    *self = timer.get();
    scheduled.push_back(std::move(timer));
  }

  // Sends the order, then runs the event loop for runMs of clock time; 400 ms unless given.
  void job(Pairs pairs, int64_t runMs = 400) {
    testsupport::sendOrder(channel, order, std::move(pairs));
    platform::run(runMs);
  }
  std::string status(const char* key) { return testsupport::statusValue(channel, key); }
  // The device selected when the reading started.
  int readDevice() {
    // Example: "1(0) 4(1) 4(2) 2(0) 6(5) " gives 2, the last selection before the first reading.
    // The leading space keeps ids such as 16 or 36 from matching; 0 means no reading or no
    // selection was logged.
    std::string calls = acdCalls();
    size_t read = calls.find(" 6(");
    size_t select = calls.rfind(" 4(", read);
    // The offset of 3 skips " 4(" to the selected number.
    return read == std::string::npos || select == std::string::npos ? 0 : std::atoi(calls.c_str() + select + 3);
  }
};

TEST_F(Jobs, GrabsReadFromTheDeviceThatHoldsTheTrack) {
  // Each case sets the devices, ends the reading with a completion event, and checks which device
  // was selected when it began.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> devices;  // track count and first-track value of each device
    const char* track;
    int expected;
  } cases[] = {
      {"one device", {{5, 100}}, "Track03.cda", 1},
      {"track only on the second", {{3, 100}, {8, 200}}, "Track05.cda", 2},
      {"second has more tracks", {{8, 100}, {9, 200}}, "Track02.cda", 2},
      {"second has a smaller first value", {{8, 100}, {8, 50}}, "Track02.cda", 2},
      {"same discs", {{8, 100}, {8, 100}}, "Track02.cda", 1},
      {"only on the third", {{3, 100}, {4, 100}, {9, 100}}, "Track07.cda", 3},
      {"on none of three", {{3, 100}, {3, 100}, {3, 100}}, "Track05.cda", 1},
  };
  for (const Case& c : cases) {
    devices(c.devices);
    // Scheduled again each iteration, 300 ms from that iteration's start.
    at(300, [&] { raise(kAcdReadComplete); });
    job({{"command", "grabwav"}, {"file000", c.track}, {"file001", "c:\\t.wav"}}, 600);
    EXPECT_EQ(readDevice(), c.expected) << c.name << ": " << acdCalls();
    EXPECT_EQ(status("Fortschritt"), "1000") << c.name;
  }
}

TEST_F(Jobs, AGrabReportsItsProgressUntilTheReadingCompletes) {
  std::string calls, during, capped;
  // At 300 ms two positions arrive; the later one is the one read back at 600 ms.
  at(300, [&] {
    calls = acdCalls();
    raise(kAcdActPosition, 300);
    raise(kAcdActPosition, 301);
  });
  at(600, [&] {
    during = status("Fortschritt");
    // A position of 1200 is reported as 999: the grab never shows 1000 before its reading
    // completes.
    raise(kAcdActPosition, 1200);
  });
  at(900, [&] {
    capped = status("Fortschritt");
    raise(kAcdReadComplete);
  });
  job({{"command", "grabwav"}, {"quality", "0"}, {"file000", "Track05.cda"}, {"file001", "c:\\track05.wav"}}, 1400);
  EXPECT_NE(calls.find("34(1) 6(5)"), std::string::npos) << calls;  // quality 0: plain reading, track 5
  EXPECT_EQ(during, "301");
  EXPECT_EQ(capped, "999");
  EXPECT_EQ(status("Status"), "grabwav");
  EXPECT_EQ(status("Fortschritt"), "1000");
  EXPECT_EQ(status("Fehlercode"), "0");
  EXPECT_TRUE(platform::fileExists("c:\\track05.wav"));
  // 300 is logged as a frame while 301 is not.
  EXPECT_NE(std::find(log.begin(), log.end(), "MKOMsetframe 300"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "MKOMsetframe 301"), log.end());  // not a multiple of 3
}

TEST_F(Jobs, AStoppedGrabLeavesNoPartialFile) {
  bool partial = false;
  at(300, [&] {
    // The fake reader writes its target when the reading starts, so the file already exists when
    // the stop arrives.
    partial = platform::fileExists("c:\\t.wav");
    channel.KomSetString(taskhost::buildMessage({{"Auftragsnummer", "77"}, {"command", "stop"}}), 0);
  });
  job({{"command", "grabwav"}, {"file000", "Track01.cda"}, {"file001", "c:\\t.wav"}}, 800);
  EXPECT_TRUE(partial);
  EXPECT_FALSE(platform::fileExists("c:\\t.wav"));
  EXPECT_EQ(status("Status"), "stop");
  // A stopped grab still leaves the worker's conversion progress at 1000.
  EXPECT_EQ(worker->status().convertProgress, 1000);
  EXPECT_NE(acdCalls().find("14(0)"), std::string::npos);  // the reading was stopped
}

// Each case must end with kErrorNoTrack and leave the earlier target untouched.
TEST_F(Jobs, GrabsThatCannotReadEndWithAnErrorCode) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> devices;
    bool creatable;
  } cases[] = {{"track beyond the disc", {{3, 100}}, true},
               {"no disc", {{0, 0}}, true},
               {"more than 101 tracks", {{102, 1}}, true},
               {"no reader control", {{5, 100}}, false}};
  ASSERT_TRUE(platform::writeFile("c:\\t.wav", "the user's file"));
  for (const Case& c : cases) {
    devices(c.devices);
    fakeAcd->call<void(int)>("FakeAcdSetCreatable", c.creatable ? 1 : 0);
    // Unloading the grab form makes the next grab create the reader control anew, which the fake
    // now refuses.
    if (!c.creatable) executors.modules().grab.unloadForm();
    job({{"command", "grabwav"}, {"file000", "Track05.cda"}, {"file001", "c:\\t.wav"}});
    EXPECT_EQ(status("Fortschritt"), "1000") << c.name;
    EXPECT_EQ(status("Fehlercode"), std::to_string(taskhost::kErrorNoTrack)) << c.name;
    EXPECT_EQ(platform::readFile("c:\\t.wav"), "the user's file") << c.name;  // nothing replaced it
  }
  // Checked after the last case, the one without a reader control.
  EXPECT_EQ(executors.modules().grab.cdFormState(), -1);
}

TEST_F(Jobs, AFailedGrabEndsLikeACompletedOneWithAnErrorCode) {
  ASSERT_TRUE(platform::writeFile("c:\\t.wav", "old"));
  // Read-only, to show the grab replaces a target whatever its attributes.
  ASSERT_TRUE(platform::setAttributes("c:\\t.wav", platform::kAttrReadOnly));
  std::optional<std::string> replaced;
  at(300, [&] {
    replaced = platform::readFile("c:\\t.wav");
    // Failure 7 arrives after the reading has already written its partial data.
    raise(kAcdFailure, 7);
  });
  job({{"command", "grabwav"}, {"file000", "Track02.cda"}, {"file001", "c:\\t.wav"}}, 800);
  EXPECT_EQ(replaced, "RIFF partial");  // a read-only target is replaced
  EXPECT_EQ(status("Fortschritt"), "1000");
  EXPECT_EQ(status("Fehlercode"), std::to_string(taskhost::kErrorGrabFailed));
}

TEST_F(Jobs, EncodesDriveTheEncoderToItsEnd) {
  ASSERT_TRUE(platform::writeFile("c:\\in.wav", "pcm"));
  job({{"command", "encode"}, {"quality", "1"}, {"speed", "192"}, {"file000", "c:\\in.wav"}, {"file001", "c:\\out.mp3"}}, 3000);
  // The encoder is stopped before it is loaded; speed 192 reaches the encoder as the rate.
  EXPECT_NE(encoderCalls().find("stop load quality1 start(c:\\in.wav,c:\\out.mp3,192) "), std::string::npos)
      << encoderCalls();
  EXPECT_EQ(status("Status"), "encode");
  EXPECT_EQ(status("Fortschritt"), "1000");
  EXPECT_EQ(status("Fehlercode"), "0");
  // The fake encoder copies its source, so the target holds the source's bytes.
  EXPECT_EQ(platform::readFile("c:\\out.mp3"), "pcm");

  job({{"command", "encode"}, {"quality", "0"}, {"speed", "0"}, {"file000", "c:\\in.wav"}, {"file001", "c:\\out.mp3"}}, 3000);
  // A speed of 0 is sent to the encoder as 128.
  EXPECT_NE(encoderCalls().find("quality0 start(c:\\in.wav,c:\\out.mp3,128)"), std::string::npos) << encoderCalls();
}

TEST_F(Jobs, AnEncodeWithoutSourceEndsAfterWaitingForIt) {
  // On the virtual clock the job's waits move time forward, so a 200 ms run still shows the full
  // wait.
  int64_t before = platform::nowMs();
  job({{"command", "encode"}, {"file000", "c:\\missing.wav"}, {"file001", "c:\\out.mp3"}}, 200);
  EXPECT_GE(platform::nowMs() - before, 2100);  // 21 waits of 100 ms
  EXPECT_EQ(status("Fortschritt"), "1000");
  EXPECT_EQ(status("Fehlercode"), std::to_string(taskhost::kErrorSourceMissing));
  EXPECT_FALSE(platform::fileExists("c:\\out.mp3"));
}

// Real time: the source appears while the controller waits for it (it lets nothing else run meanwhile).
TEST_F(Jobs, AnEncodeWaitsAboutTwoSecondsForItsSource) {
  // Real clock, since a real thread writes the source while the job waits.
  platform::useRealClock();
  // A source appearing after 1500 ms is encoded; one after 3000 ms is too late.
  for (auto [delayMs, encoded] : {std::pair{1500, true}, std::pair{3000, false}}) {
    std::thread writer([delayMs = delayMs] {  // clang 14 cannot capture a structured binding
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      platform::writeFile("c:\\late.wav", "pcm");
    });
    job({{"command", "encode"}, {"file000", "c:\\late.wav"}, {"file001", "c:\\late.mp3"}}, 250);  // the job runs inside
    writer.join();
    EXPECT_EQ(platform::fileExists("c:\\late.mp3"), encoded) << delayMs << " ms";
    EXPECT_EQ(status("Fehlercode"), encoded ? "0" : std::to_string(taskhost::kErrorSourceMissing)) << delayMs << " ms";
    // Both files are deleted so the second case starts without them.
    platform::deleteFile("c:\\late.wav");
    platform::deleteFile("c:\\late.mp3");
  }
}

// The encoder writes beside the target: while it runs and after a stop the target's name holds what it
// held before, and nothing unfinished is left.
TEST_F(Jobs, AStoppedEncodeLeavesTheTargetAsItWas) {
  // 1000 steps of 1 each, so the encode is still at work when the stop arrives at 1000 ms.
  fakeEncoder->call<void(int)>("FakeEncoderSetSteps", 1000);
  ASSERT_TRUE(platform::writeFile("c:\\in.wav", "pcm"));
  ASSERT_TRUE(platform::writeFile("c:\\out.mp3", "the user's file"));
  std::optional<std::string> during;
  int progress = 0;
  at(1000, [&] {
    // The fake writes to ".~out.mp3" beside the target, so the target's name still holds the
    // user's file mid-encode.
    during = platform::readFile("c:\\out.mp3");
    progress = std::stoi(status("Fortschritt"));
    channel.KomSetString(taskhost::buildMessage({{"Auftragsnummer", "77"}, {"command", "stop"}}), 0);
  });
  job({{"command", "encode"}, {"file000", "c:\\in.wav"}, {"file001", "c:\\out.mp3"}}, 1600);
  EXPECT_EQ(during, "the user's file");
  EXPECT_GT(progress, 0);
  EXPECT_LT(progress, 1000);
  EXPECT_EQ(platform::readFile("c:\\out.mp3"), "the user's file");
  // The hidden listing would also show the working file ".~out.mp3" had the stop not removed it.
  EXPECT_EQ(platform::listDirectory("c:\\*.*", platform::kAttrHidden).size(), 2u);  // in.wav, out.mp3
  EXPECT_EQ(status("Status"), "stop");
  EXPECT_EQ(worker->status().convertProgress, 1000);
}

// Refused at once, before the encoder is started and before the target is touched.
TEST_F(Jobs, EncodesRefuseFilesTheyCannotUse) {
  ASSERT_TRUE(platform::writeFile("c:\\in.wav", "pcm"));
  // A named pipe, as a source that exists but cannot be read as a file.
  ASSERT_EQ(::mkfifo((prefix.driveC() / "pipe.wav").c_str(), 0644), 0);
  struct Case {
    const char* source;
    const char* target;
    int32_t error;
  } cases[] = {
      {"c:\\in.wav", "C:\\IN.WAV", taskhost::kErrorTargetIsSource},  // the source in other letter case
      {"c:\\pipe.wav", "c:\\out.mp3", taskhost::kErrorSourceUnreadable},
      {"c:\\windows", "c:\\out.mp3", taskhost::kErrorSourceUnreadable},
  };
  for (const Case& c : cases) {
    // Clears the encoder log each case, so the "start(" check sees only this case's calls.
    fakeEncoder->call<void(int)>("FakeEncoderSetSteps", 4);
    int64_t before = platform::nowMs();
    job({{"command", "encode"}, {"file000", c.source}, {"file001", c.target}});
    EXPECT_LT(platform::nowMs() - before, 1000) << c.source << ": no wait for a source that is there";
    EXPECT_EQ(status("Fortschritt"), "1000") << c.source;
    EXPECT_EQ(status("Fehlercode"), std::to_string(c.error)) << c.source;
    EXPECT_EQ(encoderCalls().find("start("), std::string::npos) << c.source << ": " << encoderCalls();
  }
  EXPECT_EQ(platform::readFile("c:\\in.wav"), "pcm");
  EXPECT_FALSE(platform::fileExists("c:\\out.mp3"));
}

// A failed encode leaves an earlier target in place, so the job learns of the failure from the encoder,
// not from the target's presence.
TEST_F(Jobs, EncodeFailuresReportTheEncodersReason) {
  ASSERT_TRUE(platform::writeFile("c:\\in.wav", "pcm"));
  ASSERT_TRUE(platform::writeFile("c:\\out.mp3", "the user's file"));
  const std::pair<int32_t, int32_t> cases[] = {{kMp3encSourceUnreadable, taskhost::kErrorSourceUnreadable},
                                               {kMp3encUnsupportedFormat, taskhost::kErrorUnsupportedFormat},
                                               {kMp3encTargetUnwritable, taskhost::kErrorTargetUnwritable},
                                               {kMp3encWriteFailed, taskhost::kErrorDiskFull}};
  for (auto [reason, code] : cases) {
    fakeEncoder->call<void(int)>("FakeEncoderSetSteps", 4);
    // Must follow FakeEncoderSetSteps, which resets the failure reason to 0. The fake fails after
    // its last step, deletes its working file and then answers mp3encGetError with this reason.
    fakeEncoder->call<void(int)>("FakeEncoderFailWith", reason);
    job({{"command", "encode"}, {"file000", "c:\\in.wav"}, {"file001", "c:\\out.mp3"}}, 1000);
    EXPECT_EQ(status("Fortschritt"), "1000") << reason;
    EXPECT_EQ(status("Fehlercode"), std::to_string(code)) << reason;
    EXPECT_EQ(platform::readFile("c:\\out.mp3"), "the user's file") << reason;
  }
}

// The grab fills the first half of the progress: a reading position of 600 is reported as 300.
TEST_F(Jobs, Mp3GrabsEncodeTheTrackAndRemoveTheirWav) {
  std::string half;
  at(300, [&] { raise(kAcdActPosition, 600); });
  at(600, [&] {
    half = status("Fortschritt");
    raise(kAcdReadComplete);
  });
  job({{"command", "grabmp3"}, {"speed", "160"}, {"file000", "Track04.cda"}, {"file001", "c:\\t.mp3"}}, 4000);
  EXPECT_EQ(half, "300");  // the grab is the first half of the job
  EXPECT_EQ(status("Status"), "grabmp3");
  EXPECT_EQ(status("Fortschritt"), "1000");
  // The fake reader writes "RIFF partial" into the worker's temporary wav and the fake encoder
  // copies it, so the MP3 holds those bytes.
  EXPECT_EQ(platform::readFile("c:\\t.mp3"), "RIFF partial");
  // The temporary wav is removed once the encode has finished.
  EXPECT_FALSE(platform::fileExists(worker->tempFile()));
  EXPECT_NE(encoderCalls().find("start(" + worker->tempFile() + ",c:\\t.mp3,160)"), std::string::npos) << encoderCalls();
}

}  // namespace
