// The worker's form logic on the virtual clock, with the real channel library in a prefix of its own.
#include "taskhost/worker.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>

#include "platform/files.h"
#include "platform/windows.h"
#include "taskhost/console.h"
#include "tests/support/temp_prefix.h"

namespace {

using taskhost::Worker;

// Records what the worker writes into the slots, then writes it for real.
class RecordingChannel : public taskhost::Channel {
 public:
  // Every text written to slot 1, in order; tests read index 0 as the acknowledgement that
  // precedes a job and back() as the newest report.
  std::vector<std::string> statusWrites;
  std::function<void(const std::string&)> afterCommandRead;  // sees what the worker read from slot 0
  // Slot 1 writes are recorded before being passed on, so the list also holds a write that the
  // real channel then refuses.
  void KomSetString(std::string_view text, int32_t slot) override {
    if (slot == 1) statusWrites.emplace_back(text);
    Channel::KomSetString(text, slot);
  }
  // The base read runs first, and the hook sees only a slot 0 read that returned a length of zero
  // or more. It therefore runs after the worker has read slot 0 and before the worker acts on it,
  // which lets a test write into that gap.
  int32_t KomGetString(char* buffer, int32_t slot) override {
    int32_t length = Channel::KomGetString(buffer, slot);
    if (slot == 0 && length >= 0 && afterCommandRead) afterCommandRead(std::string(buffer, static_cast<size_t>(length)));
    return length;
  }
};

// Records each started command in order and counts closeAll and unload calls; onStart lets a test
// act while a job runs inside start, with the worker at hand.
class FakeExecutors : public taskhost::JobExecutors {
 public:
  std::vector<std::string> started;
  int closes = 0;
  int unloads = 0;
  std::function<void(const std::string&, Worker&)> onStart;

  void decode(Worker&) override {}
  void start(const std::string& command, Worker& worker) override {
    started.push_back(command);
    if (onStart) onStart(command, worker);
  }
  void closeAll(Worker&) override { ++closes; }
  void unload(Worker&) override { ++unloads; }
};

// Members are built in declaration order, so the temporary prefix exists before the channel and
// the worker, and the worker is destroyed before the channel.
class WorkerTest : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix;
  RecordingChannel channel;
  FakeExecutors executors;
  std::vector<std::string> log;
  // Virtual time at which the worker's exit callback ran; empty while the worker is still alive.
  std::optional<int64_t> exitedAt;
  std::unique_ptr<Worker> worker;
  // The host's window, so that the watchdog leaves the worker alone; the watchdog tests take it away.
  std::unique_ptr<platform::TopLevelWindow> host =
      std::make_unique<platform::TopLevelWindow>(taskhost::kHostWindowClass, taskhost::kHostWindowTitle);

  // The virtual clock comes first, so every time the exit callback records and every platform::run
  // below is virtual. The View's first member appends each worker log line to log.
  void SetUp() override {
    platform::useVirtualClock();
    channel.KomClose();  // reopen in this test's prefix
    worker = std::make_unique<Worker>(
        channel, executors, true, Worker::View{[this](const std::string& t) { log.push_back(t); }, nullptr, nullptr},
        [this](int) { exitedAt = platform::nowMs(); });
    worker->start();
  }
  // The worker is destroyed while the virtual clock is still in use, so its destructor never sees
  // the real clock.
  void TearDown() override {
    worker.reset();
    platform::useRealClock();
  }

  // The qualified call skips RecordingChannel's override and writes slot 0 as the host would.
  void hostWrites(const std::vector<std::pair<std::string, std::string>>& pairs) {
    channel.Channel::KomSetString(taskhost::buildMessage(pairs), 0);
  }
  // Slot 0 gets a 31000-byte buffer and the others 6000. The read goes through RecordingChannel,
  // so a slot 0 read here also reaches afterCommandRead. A negative length gives an empty string.
  std::string slot(int number) {
    std::string buffer(number == 0 ? 31000 : 6000, '\0');
    int32_t length = channel.KomGetString(buffer.data(), number);
    return length < 0 ? std::string() : buffer.substr(0, static_cast<size_t>(length));
  }
  std::vector<std::pair<std::string, std::string>> lastStatus() { return taskhost::parseMessage(slot(1)); }
  // The first value under key in the message now in slot 1, or "?" when the key is absent.
  std::string lastValue(const char* key) {
    for (auto& [k, v] : lastStatus())
      if (k == key) return v;
    return "?";
  }
};

// Field positions are fixed in each status message: index 0 is the state, 1 the progress and 3 the
// order number.
TEST_F(WorkerTest, AStopIsAcknowledgedAndReported) {
  hostWrites({{"Auftragsnummer", "5"}, {"command", "stop"}});
  platform::run(200);
  // The first write is the acknowledgement and the later ones are reports, so at least two are
  // needed.
  ASSERT_GE(channel.statusWrites.size(), 2u);
  auto acknowledgement = taskhost::parseMessage(channel.statusWrites[0]);
  EXPECT_EQ(acknowledgement[0].second, "");   // the state before the job
  EXPECT_EQ(acknowledgement[1].second, "0");  // Fortschritt
  EXPECT_EQ(acknowledgement[3].second, "5");  // Auftragsnummer
  EXPECT_EQ(lastValue("Status"), "stop");
  EXPECT_EQ(lastValue("Fortschritt"), "0");
  EXPECT_EQ(lastValue("ProcessID"), std::to_string(::getpid()));
  EXPECT_EQ(executors.closes, 1);
}

TEST_F(WorkerTest, AFinishedJobIsNotRestartedUntilANewOrderNumber) {
  // Each start is acknowledged before the job runs, with the state the worker had until then and progress 0.
  std::vector<std::pair<std::string, std::string>> acknowledged;  // (Status, Fortschritt) seen at each start
  // statusWrites.back() at this point is the acknowledgement written just before start. Setting
  // convertProgress to 1000 marks the job as finished.
  executors.onStart = [&](const std::string&, Worker& w) {
    std::string status, progress = "?";
    for (auto& [key, value] : taskhost::parseMessage(channel.statusWrites.back())) {
      if (key == "Status") status = value;
      if (key == "Fortschritt") progress = value;
    }
    acknowledged.emplace_back(status, progress);
    w.status().convertProgress = 1000;
  };
  hostWrites({{"Auftragsnummer", "1"}, {"command", "grabwav"}});
  platform::run(1000);
  // The order number is unchanged and only an extra field differs, so the finished job must not
  // start again.
  hostWrites({{"Auftragsnummer", "1"}, {"command", "grabwav"}, {"file000", "again"}});
  platform::run(1000);
  EXPECT_EQ(executors.started.size(), 1u);
  EXPECT_EQ(lastValue("Status"), "grabwav");
  EXPECT_EQ(lastValue("Fortschritt"), "1000");
  // A new order number starts the same command again. Its acknowledgement carries "grabwav", the
  // state the first job left behind.
  hostWrites({{"Auftragsnummer", "2"}, {"command", "grabwav"}});
  platform::run(400);
  EXPECT_EQ(executors.started.size(), 2u);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(acknowledged, (Pairs{{"", "0"}, {"grabwav", "0"}}));
}

// The encode job keeps running because nothing ends it. "play" then closes it and sets the state
// to "stop", but unlike an explicit stop no status goes out for 2000 ms.
TEST_F(WorkerTest, UnknownCommandsStopTheJobAndReportNothing) {
  hostWrites({{"Auftragsnummer", "1"}, {"command", "encode"}});
  platform::run(400);
  size_t writes = channel.statusWrites.size();
  int closes = executors.closes;
  hostWrites({{"Auftragsnummer", "2"}, {"command", "play"}});
  platform::run(2000);
  EXPECT_EQ(channel.statusWrites.size(), writes);
  EXPECT_EQ(executors.closes, closes + 1);
  EXPECT_EQ(worker->status().state, "stop");
  EXPECT_EQ(executors.started, std::vector<std::string>{"encode"});
}

// At 200 ms per tick, 2000 ms is 10 ticks: 20 writes while stopped and 10 while encoding.
TEST_F(WorkerTest, StatusGoesOutTwicePerTickAndHalfAsOftenWhileEncoding) {
  hostWrites({{"Auftragsnummer", "1"}, {"command", "stop"}});
  platform::run(200);
  size_t before = channel.statusWrites.size();
  platform::run(2000);
  EXPECT_EQ(channel.statusWrites.size() - before, 20u);  // 10 ticks, 2 each

  hostWrites({{"Auftragsnummer", "2"}, {"command", "encode"}});
  platform::run(200);
  ASSERT_EQ(worker->status().state, "encode");
  before = channel.statusWrites.size();
  platform::run(2000);
  EXPECT_EQ(channel.statusWrites.size() - before, 10u);  // every second tick
}

// The signal and a single doEvents must take the order in under 200 ms and write exactly one
// message, the acknowledgement carrying order 5.
TEST_F(WorkerTest, ACommandWrittenIsTakenAtOnceWithoutWaitingForATick) {
  hostWrites({{"Auftragsnummer", "5"}, {"command", "encode"}});
  const int64_t before = platform::nowMs();
  const size_t writes = channel.statusWrites.size();
  platform::raise(taskhost::kCommandWrittenSignal);  // what the watch on slot 0 does on a write
  platform::doEvents();
  EXPECT_LT(platform::nowMs() - before, 200);  // only the short pause after taking a command
  EXPECT_EQ(executors.started, std::vector<std::string>{"encode"});
  ASSERT_EQ(channel.statusWrites.size(), writes + 1);  // the acknowledgement; reports keep their pace
  EXPECT_EQ(taskhost::parseMessage(channel.statusWrites.back())[3].second, "5");  // Auftragsnummer
}

// The job sets progress 1000 inside start. The second doEvents must report that end with order 6,
// again in under 200 ms.
TEST_F(WorkerTest, AJobThatEndsInsideItsStartIsReportedWithoutWaitingForATick) {
  executors.onStart = [](const std::string&, Worker& w) { w.status().convertProgress = 1000; };
  hostWrites({{"Auftragsnummer", "6"}, {"command", "encode"}});
  const int64_t before = platform::nowMs();
  platform::raise(taskhost::kCommandWrittenSignal);
  platform::doEvents();  // the order is taken and the job runs to its end
  platform::doEvents();  // its end goes out
  EXPECT_LT(platform::nowMs() - before, 200);
  ASSERT_FALSE(channel.statusWrites.empty());
  const auto fields = taskhost::parseMessage(channel.statusWrites.back());
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"Fortschritt", "1000"}));
  EXPECT_EQ(fields[3].second, "6");  // Auftragsnummer
}

// Orders 1 to 4 each start one level deeper. The fifth, cdcopy, is recorded at depth 1, so at
// depth 4 the nested SendStatus did not take the waiting order. Once everything returns, the depth
// is 0 again.
TEST_F(WorkerTest, StatusCallsNestAtMostFourDeep) {
  // Each job runs inside the dispatch that started it, letting events run and reporting in every step,
  // and starts the next job's order, so every new job begins one level deeper until the limit.
  std::vector<int> depths;
  const char* commands[] = {"grabwav", "encode", "burnaudio", "burniso", "cdcopy"};
  int order = 1;
  executors.onStart = [&](const std::string& command, Worker& w) {
    depths.push_back(w.statusDepth());
    // The counter stops at 5, so cdcopy writes no further order.
    if (order < 5) {
      ++order;
      hostWrites({{"Auftragsnummer", std::to_string(order)}, {"command", commands[order - 1]}});
    }
    // The loop ends once a nested dispatch has moved the state to the next command, or after 10
    // steps of 100 ms.
    for (int step = 0; step < 10 && w.status().state == command; ++step) {
      platform::sleepMs(100);
      platform::doEvents();
      w.SendStatus();
    }
  };
  hostWrites({{"Auftragsnummer", "1"}, {"command", "grabwav"}});
  platform::run(5000);
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, 4, 1}));
  EXPECT_EQ(worker->statusDepth(), 0);
}

TEST_F(WorkerTest, EndClearsTheCommandSlotAndEndsAtOnce) {
  // Both spellings must clear slot 0, leave the state at "stop", unload once and end the worker
  // within 400 ms.
  for (const char* command : {"end", "ENDE"}) {
    exitedAt.reset();
    // A fresh worker for each spelling, built with false and an empty View, so the first one's
    // exit does not affect the second.
    worker = std::make_unique<Worker>(channel, executors, false, Worker::View{}, [this](int) { exitedAt = platform::nowMs(); });
    worker->start();
    int unloadsBefore = executors.unloads;
    hostWrites({{"Auftragsnummer", command}, {"command", command}});
    platform::run(400);
    ASSERT_TRUE(exitedAt) << command;
    EXPECT_EQ(slot(0), std::string(6000, '\0')) << command;
    EXPECT_EQ(worker->status().state, "stop") << command;  // the stop after "end" is the last state change
    EXPECT_EQ(executors.unloads, unloadsBefore + 1) << command;
  }
}

// A client's job can arrive between the worker's poll and its watchdog's write, as the client's window
// appears during the check: the watchdog's own stop and end, and the clearing after an end, never replace
// a job the worker has not read.
TEST_F(WorkerTest, TheWatchdogNeverOverwritesAJobItHasNotRead) {
  // With no host window every watchdog check counts the host as missing.
  host.reset();
  for (int checksBefore : {2, 60}) {  // the next check writes "stop", or "end" (the host was never seen)
    worker = std::make_unique<Worker>(channel, executors, false, Worker::View{}, [this](int) { exitedAt = platform::nowMs(); });
    worker->start();
    // Each round is a poll followed by a check, the order in which a job can slip in between them.
    for (int i = 0; i < checksBefore; ++i) {
      worker->SendStatus();
      worker->WatchdogCheck();
    }
    worker->SendStatus();
    executors.started.clear();
    // The job arrives after the last poll and before the check. The check and the poll after it
    // must leave order 72 (or 130) read and encode started, with no exit.
    hostWrites({{"Auftragsnummer", std::to_string(70 + checksBefore)}, {"command", "encode"}});
    worker->WatchdogCheck();
    worker->SendStatus();
    EXPECT_EQ(worker->request().orderNumber, 70 + checksBefore) << checksBefore;
    EXPECT_EQ(executors.started, std::vector<std::string>{"encode"}) << checksBefore;
    EXPECT_FALSE(exitedAt) << checksBefore;
  }
}

TEST_F(WorkerTest, AJobWrittenJustAfterTheEndWasReadStaysForTheNextWorker) {
  const std::string job = taskhost::buildMessage({{"Auftragsnummer", "78"}, {"command", "decode"}});
  int endReads = 0;
  // The second read of slot 0 that still holds the end order writes a decode job straight after
  // that read. The job text contains no "\rend\r", so later reads do not count.
  channel.afterCommandRead = [&](const std::string& text) {
    if (text.find("\rend\r") != std::string::npos && ++endReads == 2) channel.Channel::KomSetString(job, 0);
  };
  hostWrites({{"Auftragsnummer", "99"}, {"command", "end"}});
  // A single poll takes the end and calls the exit callback before returning; afterwards slot 0
  // must still hold the job and not zeros.
  worker->SendStatus();
  ASSERT_TRUE(exitedAt);
  EXPECT_EQ(slot(0), job);
}

// The fatal exit must leave "?" followed by 100 zero bytes in slot 1, 6000 zero bytes in slot 0,
// no temporary file, and "FastEnd" as the first log line.
TEST_F(WorkerTest, TheFatalExitLeavesAQuestionMarkInTheStatusSlot) {
  ASSERT_TRUE(platform::writeFile(worker->tempFile(), "partial"));
  worker->EndWorker();
  ASSERT_TRUE(exitedAt);
  std::string questionMark(101, '\0');
  questionMark[0] = '?';
  EXPECT_EQ(slot(1), questionMark);
  EXPECT_EQ(slot(0), std::string(6000, '\0'));
  EXPECT_FALSE(platform::fileExists(worker->tempFile()));
  EXPECT_EQ(log.front(), "FastEnd");
}

// runUntil gives up after 200000 virtual ms. Order number 2232213 appears once the watchdog's stop
// has been taken, and hostMissing is sampled at that first moment only.
TEST_F(WorkerTest, WithoutAHostTheWorkerStopsAfterThreeChecksAndEndsAfterSixtyOne) {
  std::optional<int> missingAtStop;
  host.reset();
  int64_t start = platform::nowMs();
  bool stopped = platform::runUntil(
      [&] {
        if (!missingAtStop && worker->request().orderNumber == 2232213) missingAtStop = worker->hostMissing();
        return exitedAt.has_value();
      },
      200'000);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(missingAtStop, 3);
  EXPECT_EQ(worker->hostMissing(), 61);
  // One check a second: every fifth full tick of 200 ms.
  EXPECT_NEAR(static_cast<double>(*exitedAt - start), 61 * 1000, 1000);
}

// While the host is present for 3 s nothing is counted. Once it is gone the worker ends at 13
// missed checks, one more than the limit of 12, far sooner than the 61 allowed for a host that was
// never seen.
TEST_F(WorkerTest, AHostSeenAndGoneEndsTheWorkerAfterThirteenChecks) {
  platform::run(3000);
  EXPECT_EQ(worker->hostMissing(), 0);
  EXPECT_EQ(worker->hostMissingLimit(), 12);
  host.reset();
  EXPECT_TRUE(platform::runUntil([&] { return exitedAt.has_value(); }, 60'000));
  EXPECT_EQ(worker->hostMissing(), 13);
}

// Each typed text must put a message matching its pattern into slot 0. Patterns escape backslashes
// and dots; the cdcopy and grabwav orders allow any digits as the order number.
TEST_F(WorkerTest, TestButtonsWriteTheHostsMessages) {
  struct Case {
    const char* typed;
    std::string expected;  // a regular expression over the message
  } cases[] = {
      {"Decode", "#Anfang#\rAuftragsnummer\r12\rcommand\rdecode\rfile000\rc:\\\\test1\\.mp3\rfile001\rc:\\\\test1\\.wav\r#Ende#"},
      {"cd copy", "#Anfang#\rAuftragsnummer\r[0-9]+\rspeed\r99\rcommand\rcdcopy\r#Ende#"},
      {"Grabi", "#Anfang#\rAuftragsnummer\r[0-9]+\rcommand\rgrabwav\rspeed\r128\rquality\r1\rfile000\rTrack01\\.cda\r"
                "file001\rc:\\\\track001a\\.wav\r#Ende#"},
      {"stop", "#Anfang#\rAuftragsnummer\r23\rcommand\rstop\r#Ende#"},
      {"Encode c:\\test.wav c:\\test.mp3", "#Anfang#\rAuftragsnummer\r12\rcommand\rencode\rquality\r1\rspeed\r128\r"
                                            "file000\rc:\\\\test1\\.wav\rfile001\rc:\\\\test1\\.mp3\r#Ende#"},
      {"End", "#Anfang#\rAuftragsnummer\r99\rcommand\rend\r#Ende#"},
  };
  for (const Case& c : cases) {
    log.clear();
    ASSERT_TRUE(taskhost::TestConsole::click(*worker, c.typed)) << c.typed;
    EXPECT_TRUE(std::regex_match(slot(0), std::regex(c.expected))) << c.typed << ": " << slot(0);
    // Every button logs one line except "cd copy", which logs none.
    EXPECT_EQ(log.size(), std::string(c.typed) == "cd copy" ? 0u : 1u) << c.typed;
  }
  // Text that matches no button returns false.
  EXPECT_FALSE(taskhost::TestConsole::click(*worker, "nothing"));
}

// Only a prefix, with no worker, for the temporary name helpers.
class TempNames : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix;
};

// An existing qmx_mp07 file is deleted and its name reused. With qmx_mp01 read-only and qmx_mpa03
// present, number 1 instead gives qmx_mpa04.
TEST_F(TempNames, TheTemporaryFolderWhenItHasRoom) {
  EXPECT_EQ(taskhost::MakeTempName(0), "c:\\windows\\temp\\qmx_mp00.tmp");
  ASSERT_TRUE(platform::writeFile("c:\\windows\\temp\\qmx_mp07.tmp", "old"));
  EXPECT_EQ(taskhost::MakeTempName(7), "c:\\windows\\temp\\qmx_mp07.tmp");
  EXPECT_FALSE(platform::fileExists("c:\\windows\\temp\\qmx_mp07.tmp"));  // an old file is deleted
  ASSERT_TRUE(platform::writeFile("c:\\windows\\temp\\qmx_mp01.tmp", "kept"));
  ASSERT_TRUE(platform::setAttributes("c:\\windows\\temp\\qmx_mp01.tmp", platform::kAttrReadOnly));
  ASSERT_TRUE(platform::writeFile("c:\\windows\\temp\\qmx_mpa03.tmp", "taken"));
  EXPECT_EQ(taskhost::MakeTempName(1), "c:\\windows\\temp\\qmx_mpa04.tmp");
}

TEST_F(TempNames, AnotherDriveWhenTheTemporaryFolderIsFull) {
  std::filesystem::create_directories(prefix.root() / "t");
  std::filesystem::create_directories(prefix.root() / "d");
  std::filesystem::create_directories(prefix.root() / "e");
  // Drive t holds the temporary folder with 100M, c maps to the prefix's drive_c folder, and e is
  // a CD drive.
  prefix.writeIni("[drives]\nt = t, fixed, 100M\nc = drive_c, fixed, 140M\nd = d, fixed, 180M\ne = e, cdrom\n[folders]\ntemp = t:\\tmp\n");
  EXPECT_EQ(taskhost::FreeMegabytes("t:\\tmp\\"), 100);
  EXPECT_EQ(taskhost::FreeMegabytes("e:\\"), 0);  // not a fixed drive
  EXPECT_EQ(taskhost::FreeMegabytes("q:\\"), 0);
  // With 180M free, d's root is chosen over the temporary folder.
  EXPECT_EQ(taskhost::MakeTempName(1), "d:\\qmx_mp01.tmp");
  prefix.writeIni("[drives]\nt = t, fixed, 100M\nc = drive_c, fixed, 141M\n[folders]\ntemp = t:\\tmp\n");
  EXPECT_EQ(taskhost::MakeTempName(1), "c:\\qmx_mp01.tmp");
  // The cases bracket the choice: 179M on d is not enough where 180M was, while 141M on c was
  // enough.
  prefix.writeIni("[drives]\nt = t, fixed, 100M\nc = drive_c, fixed, 10M\nd = d, fixed, 179M\n[folders]\ntemp = t:\\tmp\n");
  EXPECT_EQ(taskhost::MakeTempName(1), "t:\\tmp\\qmx_mp01.tmp");  // nowhere better: the temporary folder after all
}

}  // namespace
