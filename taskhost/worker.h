#pragma once
// The worker's main form: start-up, the timer loop, polling and dispatch of jobs, status reports, the
// watchdog on the host window, stopping and ending.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "taskhost/executors.h"
#include "taskhost/messages/channel.h"
#include "taskhost/messages/messages.h"

namespace taskhost {

// Raised (platform::raise) so that the worker acts now rather than at Timer1's next tick: a client wrote
// a command (the worker takes it), or a job ended (the worker reports its status).
inline constexpr char kCommandWrittenSignal[] = "taskhost: command written";
inline constexpr char kStatusDueSignal[] = "taskhost: status due";

class Worker {
 public:
  // What the main window shows; it is visible only in test mode.
  struct View {
    std::function<void(const std::string&)> addLog;       // the log list
    std::function<void(const std::string&)> showCommand;  // the "Befehl" label
    std::function<void(const std::string&)> showStatus;   // the "Status" label
  };
  using ExitProcess = std::function<void(int code)>;

  Worker(Channel& channel, JobExecutors& executors, bool testMode, View view, ExitProcess exitProcess);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Start-up after the single-instance check: the record's defaults, the temporary file name, the
  // channel, the process id, and the two timers.
  void start();

  void Timer1Tick();
  void TempTimer2Tick();
  void SendStatus();
  // The status message alone, without the look for a new order that SendStatus takes first.
  void ReportStatus();
  void UpdateProgress();
  void CheckForJob();
  void StopCurrentJob();
  // The fatal exit when the conversion library answers 2000.
  void EndWorker();
  // Closing the main window.
  void close();
  void WatchdogCheck();
  void Log(const std::string& text);

  // Writes a command message into slot 0 as the host would (test buttons, the watchdog).
  void writeCommand(const std::vector<std::pair<std::string, std::string>>& pairs);

  JobRequest& request() { return request_; }
  JobStatus& status() { return status_; }
  Channel& channel() { return channel_; }
  bool testMode() const { return testMode_; }
  const std::string& tempFile() const { return tempFile_; }
  int hostMissing() const { return hostMissing_; }
  int hostMissingLimit() const { return hostMissingLimit_; }
  bool ended() const { return ended_; }
  int statusDepth() const { return statusDepth_; }

 private:
  void dispatch();
  void endOnCommand();
  int32_t jobProgress() const;
  void reportIfEndedIn(const std::function<void()>& call);
  void exitNow();
  // The watchdog's own messages and the clearing of the slot at the end are written only while slot 0
  // still holds what the worker last read from it.
  void writeOwnCommand(const std::vector<std::pair<std::string, std::string>>& pairs);
  void clearCommandSlot();
  void rememberCommandRead(const char* buffer, int32_t length);
  // A thread that sleeps until a client writes slot 0 and then raises kCommandWrittenSignal, so a command
  // is taken at once; Timer1 still looks at its own pace. Under the virtual clock it is not started:
  // there time moves only with the loop, and a wake-up from a real thread would land at any moment of it.
  void watchCommands();
  void stopWatchingCommands();

  Channel& channel_;
  JobExecutors& executors_;
  bool testMode_;
  View view_;
  ExitProcess exitProcess_;
  JobRequest request_;
  JobStatus status_;
  CommandReader reader_;
  std::optional<std::string> lastCommandRead_;  // slot 0 as last read; none while it never held text
  std::string tempFile_;
  int statusDepth_ = 0;
  int hostMissing_ = 0;
  int hostMissingLimit_ = 60;
  int encodeTicks_ = 0;
  int watchdogTicks_ = 0;
  bool ended_ = false;
  std::unique_ptr<platform::Timer> timer1_;
  std::unique_ptr<platform::Timer> tempTimer2_;
  platform::Signal commandWritten_;
  platform::Signal statusDue_;
  std::atomic<bool> watchStopped_{false};
  std::thread commandWatch_;
};

// A temporary file name "qmx_mpNN.tmp" in a folder with room enough; the file itself is not created.
std::string MakeTempName(int n);
// Free megabytes of the fixed drive a path lies on; 0 for any other kind of drive.
int64_t FreeMegabytes(std::string_view path);

}  // namespace taskhost
