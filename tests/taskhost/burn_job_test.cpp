// The "burnaudio" job through the dispatcher, with the real engine and libraries of the program folder.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/files.h"
#include "platform/windows.h"
#include "taskhost/jobs.h"
#include "taskhost/worker.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/temp_prefix.h"
#include "tests/taskhost/host_side.h"

namespace {

namespace fs = std::filesystem;
using taskhost::Worker;
using testsupport::Pairs;

// Runs real burn orders through a worker on a virtual clock. Every test starts with two 6-second
// WAVs and a list in which a.wav (kind 4, length 1000, overlap 500) fades into b.wav.
class BurnJob : public ::testing::Test {
 protected:
  // The configuration names only a writer folder and no drives, so the prefix has no CD device.
  testsupport::TempPrefix prefix{"[writer]\nfolder = c:\\writer\\\n"};
  // Members are built in declaration order, so the prefix and the host window exist before the
  // worker and outlive it. TearDown resets the worker before switching back to the real clock.
  platform::TopLevelWindow host{taskhost::kHostWindowClass, taskhost::kHostWindowTitle};
  taskhost::Channel channel;
  taskhost::WorkerExecutors executors;
  std::unique_ptr<Worker> worker;
  // The number of the last order sent. sendOrder advances it, and
  // AJobThatCannotBurnEndsAt1000WithCode202 matches the status's order number against it.
  int order = 0;

  void SetUp() override {
    platform::useVirtualClock();
    channel.KomClose();
    worker = std::make_unique<Worker>(channel, executors, false, Worker::View{}, [](int) {});
    // The executors are attached to the worker before it starts, so the first order can already
    // reach the burn executor.
    executors.attach(*worker);
    worker->start();
    fs::create_directories(prefix.driveC() / "music");
    for (const char* name : {"a.wav", "b.wav"}) {
      auto samples = testsupport::tones(44100, 2, 6 * 44100);
      ASSERT_TRUE(testsupport::writeSndfile(prefix.driveC() / "music" / name, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                            44100, 2, samples));
    }
    testsupport::TempPrefix::touch(prefix.driveC() / "music" / "job.lst",
                                   "c:\\music\\a.wav\r\nA\r\n4\r\n1000\r\n500\r\nc:\\music\\b.wav\r\nB\r\n1\r\n0\r\n0\r\n");
  }
  void TearDown() override {
    worker.reset();
    platform::useRealClock();
  }

  void send(Pairs pairs) { testsupport::sendOrder(channel, order, std::move(pairs)); }
  std::string status(const char* key) { return testsupport::statusValue(channel, key); }
  // Runs the worker until the condition holds, for at most a minute of real time (the engine writes in
  // real time while the loop's clock is virtual).
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The virtual budget of INT64_MAX / 4 is effectively unlimited, so only the real-time deadline
    // stops the loop. Checking done() again afterwards makes a stop at the deadline count as a
    // failure.
    return platform::runUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; }, INT64_MAX / 4) &&
           done();
  }
  Pairs burn(const std::string& list, const std::string& copies = "1") {
    // Every field is sent as a string; "cdtext" set to 1 together with the title is what puts
    // TITLE "Job" into the cue sheet.
    return {{"command", "burnaudio"}, {"list", list}, {"copies", copies}, {"speed", "max"},
            {"cdtext", "1"}, {"title", "Job"}, {"simulation", "0"}};
  }
  bool written(const char* name) { return fs::exists(prefix.driveC() / "writer" / name); }
};

TEST_F(BurnJob, ReportsOneBarAndNoErrorCodeForAWrittenDisc) {
  send(burn("c:\\music\\job.lst"));
  std::vector<int> progress;
  ASSERT_TRUE(runUntil([&] {
    // Progress is recorded only while the status reads burnaudio, so values left from any earlier
    // state never enter the sorted check.
    if (status("Status") == "burnaudio") progress.push_back(std::stoi(status("Fortschritt")));
    return status("Status") == "burnaudio" && status("Fortschritt") == "1000";
  }));
  EXPECT_EQ(status("Fehlercode"), "0");
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_TRUE(written("disc001.cue"));
  EXPECT_NE(testsupport::readBytes(prefix.driveC() / "writer" / "disc001.cue").find("TITLE \"Job\""), std::string::npos);
}

TEST_F(BurnJob, TheEndIsReportedAsSoonAsTheComponentIsThroughNotAtTheNextTick) {
  send(burn("c:\\music\\job.lst"));
  ASSERT_TRUE(runUntil([&] {
    auto* component = executors.burn().component();
    // The component's own end: its bar at 1000 (while the engine writes, its status may read 1 already).
    return component != nullptr && component->promille() == "1000" && component->status() == "1";
  }));
  const int64_t end = platform::nowMs();
  // doEvents must not advance the virtual clock. The end must therefore already be in the status,
  // not waiting for the next tick.
  platform::doEvents();  // what was posted meanwhile, and timers due at this very moment only
  EXPECT_EQ(platform::nowMs(), end);
  EXPECT_EQ(status("Fortschritt"), "1000");
  EXPECT_EQ(status("Status"), "burnaudio");
}

TEST_F(BurnJob, WaitsForABlankWithCode204AndAStopCancelsIt) {
  // One blank and two copies: the first disc is written, then the job waits for a second blank and
  // reports code 204.
  testsupport::TempPrefix::touch(prefix.driveC() / "writer" / "blanks", "1");
  send(burn("c:\\music\\job.lst", "2"));
  ASSERT_TRUE(runUntil([&] { return status("Fehlercode") == "204"; }));
  EXPECT_EQ(status("Status"), "burnaudio");
  EXPECT_LT(std::stoi(status("Fortschritt")), 1000);
  send({{"command", "stop"}});
  ASSERT_TRUE(runUntil([&] { return status("Status") == "stop"; }));
  // The stop leaves the first disc written and the second never started, and the component removes
  // its working folder.
  EXPECT_TRUE(written("disc001.cue"));
  EXPECT_FALSE(written("disc002.cue"));
  auto* component = executors.burn().component();
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->status(), "2");
  EXPECT_FALSE(component->running());
  EXPECT_FALSE(platform::folderExists(component->state().tempFolder));
}

TEST_F(BurnJob, AJobThatCannotBurnEndsAt1000WithCode202) {
  // A missing list ends the job at once with code 202.
  send(burn("c:\\music\\no such list.lst"));
  ASSERT_TRUE(runUntil([&] { return status("Status") == "burnaudio" && status("Fortschritt") == "1000"; }));
  EXPECT_EQ(status("Fehlercode"), "202");
  // A new job starts from 0 with no error code.
  send(burn("c:\\music\\job.lst"));
  // The job waits for the new order number, so the 1000 left over from the failed job is not
  // mistaken for the new job's end.
  ASSERT_TRUE(runUntil([&] { return status("Auftragsnummer") == std::to_string(order) && status("Status") == "burnaudio"; }));
  EXPECT_EQ(status("Fehlercode"), "0");
  ASSERT_TRUE(runUntil([&] { return status("Fortschritt") == "1000"; }));
  EXPECT_EQ(status("Fehlercode"), "0");
}

}  // namespace

namespace {

// Reopening the namespace keeps the BurnJob fixture usable. The data disc, the copy without a
// device and the data disc without a list run one after another on the same worker.
TEST_F(BurnJob, DataDiscAndCopyJobsRunThroughTheDispatcher) {
  testsupport::TempPrefix::touch(prefix.driveC() / "files" / "a.txt", "alpha");
  // One CRLF-terminated source line and one target folder line.
  testsupport::TempPrefix::touch(prefix.driveC() / "files" / "iso.lst", "c:\\files\\a.txt\r\n\\Docs\r\n");
  send({{"command", "burniso"}, {"list", "c:\\files\\iso.lst"}, {"copies", "1"}, {"onthefly", "0"},
        {"speed", "max"}, {"title", "Docs"}, {"simulation", "0"}});
  ASSERT_TRUE(runUntil([&] { return status("Status") == "burniso" && status("Fortschritt") == "1000"; }));
  EXPECT_EQ(status("Fehlercode"), "0");
  EXPECT_TRUE(written("disc001.iso"));
  // No CD device in this prefix: the copy's read pass is refused.
  send({{"command", "cdcopy"}, {"copies", "1"}});
  ASSERT_TRUE(runUntil([&] { return status("Status") == "cdcopy" && status("Fortschritt") == "1000"; }));
  EXPECT_EQ(status("Fehlercode"), "202");
  // A data disc job without its list ends at once.
  send({{"command", "burniso"}, {"list", "c:\\files\\none.lst"}});
  ASSERT_TRUE(runUntil([&] { return status("Status") == "burniso" && status("Fortschritt") == "1000"; }));
  EXPECT_EQ(status("Fehlercode"), "202");
}

}  // namespace
