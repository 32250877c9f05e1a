/*
 * Runs the worker on two timers. Each Timer1 tick polls slot 0 of the channel for a new order,
 * dispatches it to the job executors and writes the status to slot 1, with a host-window watchdog
 * every fifth working tick, while TempTimer2 shows the status text. A watch thread and two signals
 * let a written command or an ended job act before the next tick. statusDepth_ bounds nesting, and
 * ended_ stops every entry point once exitNow has run.
 */
#include "taskhost/worker.h"

#include <cmath>

#include "common/basic.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/windows.h"
#include "taskhost/messages/job_table.h"

namespace taskhost {
namespace {

constexpr int kTimer1Interval = 200;
constexpr int kTempTimer2Interval = 1000;
// SendStatus runs at most four levels deep; the command signal's handler also stops at this depth.
constexpr int kStatusDepthLimit = 4;
// Slot 0 is cleared by overwriting it with this many NULs.
constexpr size_t kClearedSlotLength = 6000;
// How long the command watch sleeps at most before it looks whether it should stop.
constexpr int32_t kCommandWatchMs = 500;

bool isOneOf(std::string_view value, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (common::equalsNoCase(value, name)) return true;
  return false;
}

}  // namespace

// The signals are registered here, but their handlers test timer1_, so they do nothing before
// start() and after exitNow(). The reader's read callback records each slot 0 read for
// writeOwnCommand.
Worker::Worker(Channel& channel, JobExecutors& executors, bool testMode, View view, ExitProcess exitProcess)
    : channel_(channel),
      executors_(executors),
      testMode_(testMode),
      view_(std::move(view)),
      exitProcess_(std::move(exitProcess)),
      reader_(
          request_, status_, [this](char* buffer) { rememberCommandRead(buffer, channel_.KomGetString(buffer, 0)); },
          [this](const std::string& text) { Log(text); },
          [this](const std::string& text) {
            if (view_.showCommand) view_.showCommand(text);
          }),
      commandWritten_(kCommandWrittenSignal,
                      [this] {
                        // Only the look at slot 0: its acknowledgement and the job's start come sooner,
                        // and the status reports keep Timer1's pace.
                        if (timer1_ && !ended_ && statusDepth_ < kStatusDepthLimit) CheckForJob();
                      }),
      statusDue_(kStatusDueSignal, [this] {
        if (timer1_ && !ended_) SendStatus();
      }) {}

Worker::~Worker() { stopWatchingCommands(); }

// hostMissingLimit_ stays 60 until the host window is first seen, then becomes 12. The channel is
// initialised before watchCommands, which waits on it.
void Worker::start() {
  request_.copies = 1;
  hostMissingLimit_ = 60;
  tempFile_ = MakeTempName(0);
  channel_.KomInit();
  status_.processIdText = std::to_string(platform::processId());
  platform::setPriorityNormal();
  timer1_ = std::make_unique<platform::Timer>(kTimer1Interval, [this] { Timer1Tick(); });
  tempTimer2_ = std::make_unique<platform::Timer>(kTempTimer2Interval, [this] { TempTimer2Tick(); });
  watchCommands();
}

void Worker::watchCommands() {
  if (commandWatch_.joinable() || platform::virtualClockInUse()) return;
  // Called with a zero timeout to get the starting value the thread compares against.
  const int32_t first = channel_.KomWaitCommand(-1, 0);
  if (first < 0) return;  // a channel that cannot wait: Timer1 alone takes the commands
  watchStopped_ = false;
  commandWatch_ = std::thread([this, seen = first]() mutable {
    while (!watchStopped_) {
      const int32_t now = channel_.KomWaitCommand(seen, kCommandWatchMs);
      if (now < 0) return;
      // Any value other than the last one seen means slot 0 was written; the signal is not raised
      // once a stop has been asked for.
      if (now != seen && !watchStopped_) platform::raise(kCommandWrittenSignal);
      seen = now;
    }
  });
}

void Worker::stopWatchingCommands() {
  if (!commandWatch_.joinable()) return;
  // The flag is set before the wake-up so the woken thread sees it and leaves its loop instead of
  // waiting another 500 ms.
  watchStopped_ = true;
  channel_.KomWakeWaiters();
  commandWatch_.join();
}

// Worked counts: while encoding, the first tick only raises encodeTicks_ to 1 and the second
// works, so status goes out every 400 ms. watchdogTicks_ reaches 5 after five working ticks, so
// the first check comes on the sixth working tick and then on every fifth.
void Worker::Timer1Tick() {
  if (ended_) return;
  ++encodeTicks_;
  // While encoding, every second tick works.
  if (common::equalsNoCase(status_.state, "encode") && encodeTicks_ < 2) return;
  encodeTicks_ = 0;
  SendStatus();
  if (watchdogTicks_ > 4) {
    watchdogTicks_ = 0;
    WatchdogCheck();
  }
  ++watchdogTicks_;
  SendStatus();
}

void Worker::TempTimer2Tick() {
  if (ended_) return;
  std::string text = readStatusText(channel_);
  if (view_.showStatus) view_.showStatus(isFramed(text) ? text : std::string());
}

void Worker::SendStatus() {
  if (ended_ || statusDepth_ >= kStatusDepthLimit) return;
  // The counter is raised across CheckForJob and ReportStatus, so a call that nests through a tick
  // or a signal returns at four levels.
  ++statusDepth_;
  CheckForJob();
  ReportStatus();
  --statusDepth_;
}

void Worker::ReportStatus() {
  if (ended_) return;
  UpdateProgress();
  status_.errorCode = channel_.SoundGetError();
  std::string message = buildStatusMessage(status_, request_.orderNumber);
  if (isSentCommand(request_.command)) channel_.KomSetString(message, 1);
}

void Worker::UpdateProgress() {
  // A job's kind picks which counter its progress mirrors; any state that is not a job shows 0 and
  // rewinds the sound position.
  if (const JobName* job = findJob(status_.state)) {
    status_.progress = job->progress == JobProgress::Burn ? status_.burnProgress : status_.convertProgress;
    status_.playTime = 0;
  } else {
    status_.progress = 0;
    channel_.SoundSetPosition(0);
  }
}

void Worker::CheckForJob() {
  if (ended_) return;
  // A new order first gets its acknowledgement; then the running job is stopped and the sound
  // position and error are reset, so dispatch starts the new job from state "stop".
  if (reader_.PollCommand()) {
    std::string acknowledgement = buildAcknowledgement(status_, request_.orderNumber);
    if (isSentCommand(request_.command)) channel_.KomSetString(acknowledgement, 1);
    Log("AktuellerStop Ausf\xFC" "hren");  // texts are Windows-1252
    StopCurrentJob();
    platform::sleepMs(20);
    channel_.SoundSetPosition(0);
    channel_.SoundSetError(0);
  }
  // dispatch runs on every call, new order or not. A job already in its state is not restarted,
  // but "decode" is called again each time as long as it stays the command.
  dispatch();
}

void Worker::dispatch() {
  const std::string command = request_.command;  // a nested call may change the record meanwhile
  if (common::equalsNoCase(command, "decode")) {
    reportIfEndedIn([&] { executors_.decode(*this); });
  } else if (findJob(command) != nullptr) {
    if (!common::equalsNoCase(command, status_.state)) {
      reportIfEndedIn([&] {
        // The state is set before start so that a nested dispatch during the start sees the job as
        // running.
        status_.state = command;
        executors_.start(command, *this);
      });
    }
  } else if (common::equalsNoCase(command, "stop")) {
    if (!common::equalsNoCase(status_.state, "stop")) {
      Log("AktuellerStop Stop");
      StopCurrentJob();
    }
  } else if (isOneOf(command, {"end", "ende"})) {
    endOnCommand();
  }
}

int32_t Worker::jobProgress() const {
  const JobName* job = findJob(status_.state);
  if (job == nullptr) return 0;
  return job->progress == JobProgress::Burn ? status_.burnProgress : status_.convertProgress;
}

// A job that ran to its end inside the call is reported at once: Timer1's next tick may be most of 200 ms
// away, longer than a short job took. A job that had ended before is not reported again.
void Worker::reportIfEndedIn(const std::function<void()>& call) {
  const std::string stateBefore = status_.state;
  const int32_t progressBefore = jobProgress();
  call();
  // Example: with the same state, progress 500 before and 1000 after counts as ended now; 1000
  // both before and after does not. A new job that reaches 1000 while the previous state had 1000
  // does count, because the state changed.
  const bool endedNow = jobProgress() >= 1000 && (progressBefore < 1000 || status_.state != stateBefore);
  if (endedNow && !ended_) platform::raise(kStatusDueSignal);
}

void Worker::endOnCommand() {
  status_.state = "end";
  Log("AktuellerStop Ende");
  StopCurrentJob();
  clearCommandSlot();  // so the end is not read again
  executors_.unload(*this);
  exitNow();
}

void Worker::StopCurrentJob() {
  Log("AktuellerStop");
  channel_.cdstop();
  executors_.closeAll(*this);
  if (!tempFile_.empty() && platform::fileExists(tempFile_)) platform::deleteFile(tempFile_);
  status_.state = "stop";
}

void Worker::EndWorker() {
  Log("FastEnd");
  clearCommandSlot();
  executors_.unload(*this);
  close();
  platform::sleepMs(10);
  channel_.KomSetString(std::string("?") + std::string(100, '\0'), 1);  // tells the host how the worker ended
  exitNow();
}

void Worker::close() {
  stopWatchingCommands();
  StopCurrentJob();
  channel_.KomClose();
  if (!tempFile_.empty() && platform::fileExists(tempFile_)) platform::deleteFile(tempFile_);
}

void Worker::exitNow() {
  stopWatchingCommands();
  // ended_ is set and the watch thread joined before the timers go, so neither a signal handler
  // nor a tick does any work after this point.
  ended_ = true;
  timer1_.reset();
  tempTimer2_.reset();
  exitProcess_(0);
}

// Worked counts: once the window has been seen the limit is 12, so misses 3 to 12 each write a
// stop and the 13th also writes an end. Before that, stops are written for misses 3 to 20 and the
// end only from the 61st. Each miss waits 100 ms first.
void Worker::WatchdogCheck() {
  if (platform::findWindow(kHostWindowClass, kHostWindowTitle)) {
    hostMissing_ = 0;
    hostMissingLimit_ = 12;
    return;
  }
  platform::sleepMs(100);
  ++hostMissing_;
  if (hostMissing_ >= 3 && hostMissing_ <= 20) {
    Log("Fenster Ende");
    writeOwnCommand({{"Auftragsnummer", "2232213"}, {"command", "stop"}});
  }
  if (hostMissing_ > hostMissingLimit_) {
    Log("Fenster Ende");
    writeOwnCommand({{"Auftragsnummer", "9123129"}, {"command", "end"}});
  }
}

// A client may have written its job since the last poll, as its window appeared during the check: the
// worker's own message never replaces one it has not read. The next check writes it if still due.
void Worker::writeOwnCommand(const std::vector<std::pair<std::string, std::string>>& pairs) {
  channel_.KomReplaceString(buildMessage(pairs), 0, lastCommandRead_);
}

void Worker::clearCommandSlot() {
  channel_.KomReplaceString(std::string(kClearedSlotLength, '\0'), 0, lastCommandRead_);
}

void Worker::rememberCommandRead(const char* buffer, int32_t length) {
  if (length < 0) {
    lastCommandRead_.reset();
  } else {
    lastCommandRead_.emplace(buffer, static_cast<size_t>(length));
  }
}

void Worker::Log(const std::string& text) {
  if (testMode_ && view_.addLog) view_.addLog(text);
}

void Worker::writeCommand(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Unlike writeOwnCommand, this overwrites slot 0 whatever it holds.
  channel_.KomSetString(buildMessage(pairs), 0);
}

int64_t FreeMegabytes(std::string_view path) {
  std::string root(path.substr(0, 3));
  if (platform::driveType(root) != platform::DriveType::Fixed) return 0;
  auto bytes = platform::freeBytes(root);
  if (!bytes || *bytes == 0) return 0;
  // Rounded to the nearest megabyte: 150,000,000 bytes give 143.
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(*bytes) / 1024.0 / 1024.0));
}

std::string MakeTempName(int n) {
  std::string folder(common::cutAtNul(platform::tempFolder().substr(0, 250)));
  if (folder.size() < 2 || folder[1] != ':') folder = "c:\\";
  if (folder.back() != '\\') folder += '\\';
  if (!platform::folderExists(folder)) platform::createFolder(folder);

  // With 140 MB or less free, the first of c: (more than 140), d: (180 or more) and e: (210 or
  // more) is taken; if none has room, the folder stays.
  if (FreeMegabytes(folder) <= 140) {
    if (FreeMegabytes("c:\\") > 140) {
      folder = "c:\\";
    } else if (FreeMegabytes("d:\\") >= 180) {
      folder = "d:\\";
    } else if (FreeMegabytes("e:\\") >= 210) {
      folder = "e:\\";
    }
  }
  std::string name = folder + "qmx_mp" + common::twoDigits(n) + ".tmp";
  // If the old file cannot be deleted, names with "qmx_mpa" and n+2, n+3, ... are tried until one
  // is free or the count runs out.
  if (platform::fileExists(name)) platform::deleteFile(name);
  for (int k = 2; platform::fileExists(name) && k < 100000; ++k)
    name = folder + "qmx_mpa" + common::twoDigits(n + k) + ".tmp";
  return name;
}

}  // namespace taskhost
