// jobctl: the job client a host would be. It shows the host window while it runs, starts the worker when
// none runs in the prefix, writes a command message with a fresh order number and follows the status
// messages until the job ends or the worker disappears. The terminal speaks UTF-8, the messages
// Windows-1252: texts are converted on the way in and out.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/basic.h"
#include "common/text.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/windows.h"
#include "outside/bwdll/image_writer.h"
#include "taskhost/messages/channel.h"
#include "taskhost/messages/job_table.h"
#include "taskhost/messages/messages.h"

namespace {

using Pairs = taskhost::MessagePairs;

// The codes match the usage text's exit status lines; kJobFailed also covers a source that fails
// the checks made before anything is sent.
enum ExitCode { kSuccess = 0, kJobFailed = 1, kUsage = 2, kWorkerGone = 3 };

// Every wait loop sleeps kPollMs per round and advances its counters by exactly that amount, not
// by measured time, so time spent in reads or in starting a worker stretches every timeout below.
constexpr int kPollMs = 10;
// Bounds both startWorker's wait for a taskhost process and how long an order may wait
// unacknowledged in whileUnanswered.
constexpr int kAnswerTimeoutMs = 10'000;
// After acknowledgement, how long the status may go on naming another state before the job's own
// state appears.
constexpr int kJobStartTimeoutMs = 5'000;
constexpr int kWorkerStarts = 3;  // fresh workers tried for one job whose worker ended before taking it
// The default for --wait; Follower turns it into milliseconds.
constexpr int kDefaultStallSeconds = 30;

// The order numbers the worker's watchdog writes its own "stop" and "end" under.
constexpr int kWatchdogStopOrder = 2232213;
constexpr int kWatchdogEndOrder = 9123129;

// Printed to stdout for --help and to stderr after every usage error.
constexpr char kUsageText[] =
    "usage: jobctl [--prefix DIR] [--wait SECONDS] COMMAND\n"
    "  decode SRC TGT [SRC TGT ...]                    MP3 (or other audio) to WAV\n"
    "  encode SRC TGT [--bitrate K] [--quality 0|1]    WAV to MP3 (128 kbit/s, quality 1)\n"
    "  grab TRACK TGT [--mp3] [--quality 0|1]          a CD track to WAV (or MP3); quality 1 checks the reading\n"
    "  burnaudio LIST [--copies N] [--speed N] [--simulate] [--cdtext] [--title T]\n"
    "                                                  an audio CD from an audio list on the prefix's writer\n"
    "  burniso LIST [--copies N] [--speed N] [--simulate] [--onfly] [--title T]\n"
    "                                                  a data CD of the files of an ISO list (path, disc folder)\n"
    "  cdcopy [--copies N] [--speed N] [--simulate]    copies of the disc in the prefix's first CD device\n"
    "  stop | end                                      stop the job | end the worker\n"
    "  send KEY VALUE [KEY VALUE ...]                  any message, keys in the given order\n"
    "  status                                          print the current status message\n"
    "  slot 0|1                                        print a slot's raw content\n"
    "  window                                          show the host window until interrupted\n"
    "--wait: give up following a job that reports no progress for SECONDS (default 30)\n"
    "exit status: 0 done, 1 job failed, stopped or replaced, or a source that is no file, 2 usage,\n"
    "3 worker gone or not answering\n";

// A usage mistake: what was wrong in one line, then the usage.
int usageError(const std::string& what) {
  std::fprintf(stderr, "jobctl: %s\n%s", what.c_str(), kUsageText);
  return kUsage;
}

// One read of the status slot, parsed into key and value pairs in the order they came.
struct Status {
  // True when parsing yielded at least one pair; a status with no pairs is treated as no message
  // at all.
  bool framed = false;
  bool fatal = false;  // the worker ended through its fatal exit
  Pairs values;

  std::string get(const std::string& key) const { return taskhost::valueOf(values, key); }
  int number(const std::string& key) const { return common::leadingInt32(get(key)); }
};

// Holds a top-level window made with the host's class and title for as long as the Host lives,
// plus the message channel; status, status printing and the window command each create one.
class Host {
 public:
  Host() : window_(taskhost::kHostWindowClass, taskhost::kHostWindowTitle) {}

  // The fatal check looks at the raw text before parsing, and callers test fatal before framed, so
  // a lone "?" is never read as a job's status.
  Status readStatus() {
    Status status;
    std::string text = taskhost::readStatusText(channel_);
    status.fatal = text == "?";
    status.values = taskhost::parseMessage(text);
    status.framed = !status.values.empty();
    return status;
  }

  // The slot's bytes as stored (NULs included); empty when it never received text.
  std::optional<std::string> readSlot(int slot) {
    // The command slot gets the receive buffer size, any other slot the status buffer size.
    std::string buffer(slot == taskhost::kCommandSlot ? taskhost::kReceiveBufferSize : taskhost::kStatusBufferSize, '\0');
    int32_t length = channel_.KomGetString(buffer.data(), slot);
    // A negative length marks a slot that never received text; otherwise the bytes are cut to the
    // reported length, embedded NULs included.
    if (length < 0) return std::nullopt;
    return buffer.substr(0, static_cast<size_t>(length));
  }

  // The command message in slot 0 as the worker reads it: up to its first NUL.
  std::string commandText() {
    // A slot that never received text reads as empty, the same as a cleared one.
    return std::string(common::cutAtNul(readSlot(taskhost::kCommandSlot).value_or(std::string())));
  }

  bool startWorker() {
    std::string program = platform::programFolder() + "taskhost";
    // A result of 32 or less counts as failure to launch; the worker is started hidden from the
    // program folder.
    if (platform::shellOpen(program, "", "", platform::ShowMode::Hidden) <= 32) {
      std::fprintf(stderr, "jobctl: cannot start %s\n", platform::hostPath(program).c_str());
      return false;
    }
    // About 1000 rounds of kPollMs until a process named taskhost is seen; the process may exist
    // before it has read anything.
    for (int waited = 0; waited < kAnswerTimeoutMs; waited += kPollMs) {
      if (platform::instanceRunning("taskhost")) return true;
      platform::sleepMs(kPollMs);
    }
    std::fprintf(stderr, "jobctl: the worker did not start\n");
    return false;
  }

  // The message with a fresh order number first unless it names one.
  static std::pair<int, std::string> message(Pairs pairs, int currentOrder) {
    auto given = std::find_if(pairs.begin(), pairs.end(),
                              [](const auto& pair) { return common::equalsNoCase(pair.first, "Auftragsnummer"); });
    int order;
    if (given != pairs.end()) {
      // Follower then waits for whatever number leadingInt32 makes of the given value.
      order = common::leadingInt32(taskhost::valueOf(pairs, "Auftragsnummer"));
    } else {
      order = freshOrderNumber(currentOrder);
      pairs.insert(pairs.begin(), {"Auftragsnummer", std::to_string(order)});
    }
    return {order, taskhost::buildMessage(pairs)};
  }

  // Always the command slot, replacing whatever message waits there.
  void write(const std::string& text) { channel_.KomSetString(text, taskhost::kCommandSlot); }

 private:
  // Draws from 1 to 999999 until the number differs from the order the status currently names, so
  // the status already in the slot can never count as this message's acknowledgement.
  static int freshOrderNumber(int current) {
    // Seeded afresh from random_device on every call.
    std::mt19937 generator{std::random_device{}()};
    int order;
    do order = std::uniform_int_distribution<int>(1, 999'999)(generator);
    while (order == current || order == kWatchdogStopOrder || order == kWatchdogEndOrder);
    return order;
  }

  // Declared before channel_, so the window is constructed first and destroyed last.
  platform::TopLevelWindow window_;
  taskhost::Channel channel_;
};

// Draws on stdout: an in-place bar when stdout is a terminal, otherwise one line per change, so
// redirected output becomes a log.
class ProgressView {
 public:
  ProgressView() : terminal_(::isatty(STDOUT_FILENO) != 0) {}
  ~ProgressView() {
    // Ends the bar's line so later output starts on a line of its own.
    if (terminal_ && drawn_) std::printf("\n");
  }

  void show(const std::string& state, int progress) {
    // Unchanged state and progress draw nothing; the starting values make the first call draw
    // unless the status carries exactly those.
    if (state == state_ && progress == progress_) return;
    state_ = state;
    progress_ = progress;
    if (!terminal_) {
      std::printf("%s %d\n", state.c_str(), progress);
    } else {
      constexpr int kWidth = 30;
      // Progress is in tenths of a percent; e.g. 437 fills 437 * 30 / 1000 = 13 of 30 cells and
      // prints 43.7%. Only the bar is clamped, not the printed figure.
      int filled = std::clamp(progress, 0, 1000) * kWidth / 1000;
      // The carriage return redraws the same line; the state is padded to ten columns so a shorter
      // state covers a longer one's remains.
      std::printf("\r[%s%s] %5.1f%% %-10s", std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(),
                  progress / 10.0, state.c_str());
      drawn_ = true;
    }
    std::fflush(stdout);
  }

 private:
  bool terminal_;
  bool drawn_ = false;
  std::string state_ = "\x01";
  int progress_ = -1;
};

// Commands the job table does not know (stop, end, anything from send) skip stall and completion
// tracking in whileAnswered.
bool isJobCommand(const std::string& command) { return taskhost::findJob(command) != nullptr; }

struct Message {
  int order;
  std::string text;
};

// Parses a whole message and returns its order; used on the text waiting in slot 0.
int orderOf(const std::string& text) {
  return common::leadingInt32(taskhost::valueOf(taskhost::parseMessage(text), "Auftragsnummer"));
}

// Sees each status of the job once acknowledged; true while the job waits for the user (a blank disc),
// which is no stall.
using StatusWatch = std::function<bool(const Status&)>;

// Follows the status until the job's end; the exit code tells how it ended.
//
// Until the worker acknowledges the order, jobctl watches that the message still waits in slot 0 and that
// a worker is there to read it: a worker that ended before taking it (its watchdog ended it, or it was
// killed) is replaced by a fresh one, and a slot the worker cleared or wrote its own message into gets the
// message again. Another client's message in its place means that client's job came later and replaced
// this one, which is said at once.
class Follower {
 public:
  // stallSeconds is at most 86400 from main, so the milliseconds stay within int.
  Follower(Host& host, Message sent, std::string command, int stallSeconds, StatusWatch watch = {})
      : host_(host),
        sent_(std::move(sent)),
        command_(std::move(command)),
        stallMs_(stallSeconds * 1000),
        watch_(std::move(watch)) {
    // Both spellings count, in any case, as in runJob and whatCameNext.
    ending_ = common::equalsNoCase(command_, "end") || common::equalsNoCase(command_, "ende");
  }

  // Each round sleeps before reading; waited grows every round for the whole run but only
  // whileUnanswered looks at it.
  int run() {
    for (int waited = 0;; waited += kPollMs) {
      platform::sleepMs(kPollMs);
      Status status = host_.readStatus();
      bool running = platform::instanceRunning("taskhost");
      // For an end, the worker's disappearance is itself success and is checked before
      // acknowledgement, so an end honoured without an answer still succeeds.
      if (ending_ && !running) return std::printf("the worker has ended\n"), kSuccess;
      if (!answered_) {
        // Acknowledgement needs a framed, non-fatal status naming this order; once set it stays
        // set for the rest of the run.
        answered_ = status.framed && !status.fatal && status.number("auftragsnummer") == sent_.order;
        if (!answered_) {
          if (std::optional<int> end = whileUnanswered(running, waited)) return *end;
          continue;
        }
        std::printf("acknowledged: order %d\n", sent_.order);
      }
      // For an end, a vanished process returned success above, so only a fatal status reaches this
      // as kWorkerGone.
      if (status.fatal || !running) return std::fprintf(stderr, "jobctl: the worker is gone\n"), kWorkerGone;
      if (std::optional<int> end = whileAnswered(status)) return *end;
    }
  }

 private:
  std::optional<int> whileUnanswered(bool running, int waited) {
    std::string waiting = host_.commandText();
    // The whole text up to its first NUL is compared, so a slot the worker cleared also differs.
    if (waiting != sent_.text) {
      int order = orderOf(waiting);
      // A message under the watchdog's order numbers is the worker's own and is overwritten with
      // ours rather than taken as another client's job.
      bool workersOwn = !waiting.empty() && (order == kWatchdogStopOrder || order == kWatchdogEndOrder);
      if (!waiting.empty() && !workersOwn) {
        std::fprintf(stderr, "jobctl: another job replaced this one before the worker took it\n");
        return kJobFailed;
      }
      // A worker clears the slot once it has read an end: that end is not written again.
      if (workersOwn || !ending_) host_.write(sent_.text);
    }
    // A missing worker is restarted and this round ends; waited is not reset, so the answer
    // timeout still counts from the first round.
    if (!running) {
      // With kWorkerStarts at 3, the fourth time the worker is found missing before
      // acknowledgement ends the run.
      if (++workerStarts_ > kWorkerStarts) return std::fprintf(stderr, "jobctl: the worker keeps ending\n"), kWorkerGone;
      if (!host_.startWorker()) return kWorkerGone;
      return std::nullopt;
    }
    // Commands for which the worker writes no status are taken as delivered after about a second
    // (100 rounds) in the slot with a worker running.
    if (!ending_ && !taskhost::isSentCommand(command_) && waited >= 1000) {
      std::printf("sent; the worker reports no status while the command is \"%s\"\n",
                  common::ansiToUtf8(command_).c_str());
      return kSuccess;
    }
    if (waited >= kAnswerTimeoutMs) return std::fprintf(stderr, "jobctl: the worker does not answer\n"), kWorkerGone;
    return std::nullopt;
  }

  std::optional<int> whileAnswered(const Status& status) {
    int order = status.number("auftragsnummer");
    // A status under another order means the worker moved on; whatCameNext tells a stop or end
    // from another job.
    if (order != sent_.order) return std::fprintf(stderr, "\njobctl: %s\n", whatCameNext(order).c_str()), kJobFailed;
    std::string state = status.get("status");
    int progress = status.number("fortschritt");
    // The acknowledgement still names the previous job; a job's own reports start with its state.
    if (isJobCommand(command_) ? common::equalsNoCase(state, command_) : !state.empty())
      view_.show(common::ansiToUtf8(state), progress);
    // A stop succeeds as soon as the status shows state stop.
    if (common::equalsNoCase(command_, "stop") && common::equalsNoCase(state, "stop")) return kSuccess;
    if (!isJobCommand(command_)) return std::nullopt;
    // Counts milliseconds since acknowledgement, for the start timeout below.
    sinceAnswer_ += kPollMs;
    // Asked only while the state is the job's own; a true answer resets the stall count each
    // round, so waiting for a blank disc never times out.
    const bool waitingForUser = watch_ && common::equalsNoCase(state, command_) && watch_(status);
    if (state != lastState_ || progress != lastProgress_ || waitingForUser) {
      lastState_ = state;
      lastProgress_ = progress;
      sinceChange_ = 0;
    } else if ((sinceChange_ += kPollMs) >= stallMs_) {
      std::fprintf(stderr, "\njobctl: the job has reported no progress for %d s; it goes on in the worker\n",
                   stallMs_ / 1000);
      return kJobFailed;
    }
    // The job's own state at progress 1000 is its end, and fehlercode 0 is success; below 1000
    // following goes on.
    if (common::equalsNoCase(state, command_)) {
      started_ = true;
      if (progress < 1000) return std::nullopt;
      int error = status.number("fehlercode");
      if (error == 0) return kSuccess;
      std::fprintf(stderr, "\njobctl: the job ended with error code %d\n", error);
      return kJobFailed;
    }
    // Once the job's state was seen, any other state means it was stopped; before that, a state
    // naming the previous job is tolerated until kJobStartTimeoutMs.
    if (started_) return std::fprintf(stderr, "\njobctl: the job was stopped\n"), kJobFailed;
    if (sinceAnswer_ >= kJobStartTimeoutMs)
      return std::fprintf(stderr, "\njobctl: the worker did not start the job\n"), kJobFailed;
    return std::nullopt;
  }

  // What the message that took over from this job was, when slot 0 still holds it.
  std::string whatCameNext(int order) {
    // Only when slot 0 carries the order the status names can its command be told.
    std::string next = host_.commandText();
    if (orderOf(next) == order) {
      std::string command = taskhost::valueOf(taskhost::parseMessage(next), "command");
      if (common::equalsNoCase(command, "stop")) return "the job was stopped";
      if (common::equalsNoCase(command, "end") || common::equalsNoCase(command, "ende")) return "the worker was ended";
    }
    return "another job replaced this one";
  }

  Host& host_;
  Message sent_;
  std::string command_;
  int stallMs_;
  StatusWatch watch_;
  bool ending_ = false;
  bool answered_ = false;
  bool started_ = false;
  int workerStarts_ = 0;
  int sinceAnswer_ = 0;
  int sinceChange_ = 0;
  std::string lastState_;
  int lastProgress_ = -1;
  ProgressView view_;
};

// A path the user typed: drive paths go in Windows-1252; host paths go as they are, made absolute, since
// the worker runs in another folder.
std::optional<std::string> jobPath(const std::string& typed) {
  // Drive paths, empty text and rooted paths go through pathFromTerminal, which yields none for
  // characters Windows-1252 lacks; anything else is resolved against jobctl's current folder.
  if (platform::hasDriveLetter(typed) || typed.empty() || typed[0] == '/' || typed[0] == '\\')
    return platform::pathFromTerminal(typed);
  std::error_code ec;
  return std::filesystem::absolute(typed, ec).string();
}

// What can be known before sending: a source that is missing, empty or no regular file would only be
// skipped by the worker without a word.
std::optional<std::string> sourceProblem(const std::string& source) {
  // Checked in this order: missing, folder, other non-regular file, then zero length; a length
  // that cannot be read counts as empty.
  std::optional<uint32_t> attributes = platform::attributes(source);
  if (!attributes) return "no such file";
  if ((*attributes & platform::kAttrDirectory) != 0) return "a folder, not a file";
  if (!platform::isRegularFile(source)) return "not a regular file";
  if (platform::fileLength(source).value_or(0) == 0) return "an empty file";
  return std::nullopt;
}

struct Options {
  int stallSeconds = kDefaultStallSeconds;
  StatusWatch watch;
};

int runJob(const Pairs& pairs, const Options& options) {
  std::string command = taskhost::valueOf(pairs, "command");
  bool ending = common::equalsNoCase(command, "end") || common::equalsNoCase(command, "ende");
  bool running = platform::instanceRunning("taskhost");
  // An end with no worker succeeds without a Host, so no window appears and no message is written.
  if (ending && !running) return std::printf("no worker runs\n"), kSuccess;
  Host host;
  // The current status's order is passed so a fresh number cannot equal it.
  auto [order, text] = Host::message(pairs, host.readStatus().number("auftragsnummer"));
  // Written before a worker is started, so that a fresh worker's first read is this message.
  host.write(text);
  // An end never starts a worker; for other commands Follower restarts the worker later if it
  // vanishes unanswered.
  if (!ending && !running && !host.startWorker()) return kWorkerGone;
  return Follower(host, {order, text}, command, options.stallSeconds, options.watch).run();
}

// Carriage returns show as \r and other control bytes, NUL and 127 included, as \xNN (a NUL
// becomes \x00), so slot dumps show embedded NULs; the rest is converted from Windows-1252.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char escaped[8];
    if (c == '\r') {
      out += "\\r";
    } else if (c < 32 || c == 127) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return common::ansiToUtf8(out);
}

// Returns kWorkerGone for a fatal status or when no taskhost process runs, even after printing a
// status.
int printStatus(Host& host) {
  Status status = host.readStatus();
  if (status.fatal) return std::printf("? (the worker ended through its fatal exit)\n"), kWorkerGone;
  if (!status.framed) return std::printf("no status message\n"), kSuccess;
  for (const char* key : {"Status", "Fortschritt", "Spielzeit", "Auftragsnummer", "Statusnummer", "Fehlercode", "ProcessID"})
    std::printf("%s: %s\n", key, common::ansiToUtf8(status.get(key)).c_str());
  return platform::instanceRunning("taskhost") ? kSuccess : kWorkerGone;
}

// Written only by the signal handlers, hence volatile sig_atomic_t.
volatile std::sig_atomic_t interrupted = 0;

int showWindow() {
  // Captureless lambdas convert to the plain function pointers std::signal takes.
  std::signal(SIGINT, [](int) { interrupted = 1; });
  std::signal(SIGTERM, [](int) { interrupted = 1; });
  std::printf("host window shown; interrupt to close it\n");
  std::fflush(stdout);
  while (interrupted == 0) platform::sleepMs(100);
  return kSuccess;
}

// A whole number in the given range, or none.
std::optional<int> wholeNumber(const std::string& text, int lowest, int highest) {
  // At most nine digits keeps stoi within int; signs, spaces and empty text are refused. E.g.
  // "0128" gives 128.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int value = std::stoi(text);
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// On failure the usage error is printed and its code stored in exit, which the caller returns.
std::optional<std::string> typedPath(const std::string& typed, int& exit) {
  std::optional<std::string> path = jobPath(typed);
  if (!path) exit = usageError(typed + ": a character Windows-1252 does not have; give the host path (/...) instead");
  return path;
}

// typed holds what the user typed and pairs the converted paths at the same indices; even indices
// are sources, so targets are not checked.
int checkSources(const Pairs& pairs, const std::vector<std::string>& typed) {
  for (size_t i = 0; i < typed.size(); i += 2) {
    std::optional<std::string> problem = sourceProblem(pairs[i].second);
    if (problem) return std::fprintf(stderr, "jobctl: %s: %s\n", typed[i].c_str(), problem->c_str()), kJobFailed;
  }
  return kSuccess;
}

int decode(const std::vector<std::string>& rest, const Options& options) {
  // 996 arguments are 498 pairs, numbered file000 to file995.
  if (rest.empty() || rest.size() % 2 != 0) return usageError("decode takes pairs of source and target");
  if (rest.size() > 996) return usageError("decode takes at most 498 pairs");
  Pairs files;
  int exit = kSuccess;
  for (size_t i = 0; i < rest.size(); ++i) {
    std::optional<std::string> path = typedPath(rest[i], exit);
    if (!path) return exit;
    // Sources and targets share one numbering: pair k gives file(2k) as source and file(2k+1) as
    // target.
    files.push_back({"file" + common::zeroPadded(static_cast<long long>(i), 3), *path});
  }
  if (int problem = checkSources(files, rest); problem != kSuccess) return problem;
  Pairs pairs{{"command", "decode"}};
  pairs.insert(pairs.end(), files.begin(), files.end());
  return runJob(pairs, options);
}

int encode(const std::vector<std::string>& rest, const Options& options) {
  if (rest.size() < 2) return usageError("encode takes a source and a target");
  std::string bitrate = "128", quality = "1";
  // Options after the two paths come as flag and value; a flag without a value is a usage error.
  for (size_t i = 2; i < rest.size(); i += 2) {
    if (rest[i] != "--bitrate" && rest[i] != "--quality") return usageError("encode does not take " + rest[i]);
    if (i + 1 >= rest.size()) return usageError(rest[i] + " needs a value");
    if (rest[i] == "--bitrate") {
      if (!wholeNumber(rest[i + 1], 8, 320)) return usageError("--bitrate takes kbit/s from 8 to 320, not " + rest[i + 1]);
      bitrate = rest[i + 1];
    } else {
      if (rest[i + 1] != "0" && rest[i + 1] != "1") return usageError("--quality takes 0 or 1, not " + rest[i + 1]);
      quality = rest[i + 1];
    }
  }
  int exit = kSuccess;
  std::optional<std::string> source = typedPath(rest[0], exit);
  if (!source) return exit;
  std::optional<std::string> target = typedPath(rest[1], exit);
  if (!target) return exit;
  Pairs files{{"file000", *source}, {"file001", *target}};
  if (int problem = checkSources(files, {rest[0], rest[1]}); problem != kSuccess) return problem;
  // The bitrate travels under the key "speed".
  return runJob({{"command", "encode"}, {"quality", quality}, {"speed", bitrate}, files[0], files[1]}, options);
}

int grab(const std::vector<std::string>& rest, const Options& options) {
  if (rest.size() < 2) return usageError("grab takes a track number and a target");
  std::optional<int> track = wholeNumber(rest[0], 1, 99);
  if (!track) return usageError("the track is a number from 1 to 99, not " + rest[0]);
  bool mp3 = false;
  std::string quality = "1";
  for (size_t i = 2; i < rest.size(); ++i) {
    if (rest[i] == "--mp3") {
      mp3 = true;
    } else if (rest[i] == "--quality") {
      if (i + 1 >= rest.size() || (rest[i + 1] != "0" && rest[i + 1] != "1")) return usageError("--quality takes 0 or 1");
      quality = rest[++i];
    } else {
      return usageError("grab does not take " + rest[i]);
    }
  }
  int exit = kSuccess;
  std::optional<std::string> target = typedPath(rest[1], exit);
  if (!target) return exit;
  // The speed is fixed at 128 and the source is a track name built from the number, not a file
  // path, so no source check applies.
  return runJob({{"command", mp3 ? "grabmp3" : "grabwav"}, {"speed", "128"}, {"quality", quality},
                 {"file000", "Track" + common::twoDigits(*track) + ".cda"}, {"file001", *target}},
                options);
}

// Keys and values are converted from the terminal's UTF-8 as given; runJob adds an order number
// only when no Auftragsnummer key is present.
int send(const std::vector<std::string>& rest, const Options& options) {
  if (rest.empty() || rest.size() % 2 != 0) return usageError("send takes pairs of key and value");
  Pairs pairs;
  for (size_t i = 0; i < rest.size(); i += 2) {
    std::optional<std::string> key = platform::pathFromTerminal(rest[i]);
    std::optional<std::string> value = platform::pathFromTerminal(rest[i + 1]);
    if (!key || !value) return usageError((key ? rest[i + 1] : rest[i]) + ": a character Windows-1252 does not have");
    pairs.push_back({*key, *value});
  }
  return runJob(pairs, options);
}

// The writer configuration read from the prefix's settings; none when readWriterConfig finds none.
std::optional<std::filesystem::path> writerFolder() {
  auto machine = platform::machine();
  auto writer = bwdll::readWriterConfig(machine->ini(), machine->prefix());
  if (!writer) return std::nullopt;
  return writer->folder;
}

// Only .cue and .iso files directly in the folder; a missing or unreadable folder gives an empty
// set through ec.
std::set<std::filesystem::path> discsIn(const std::optional<std::filesystem::path>& folder) {
  std::set<std::filesystem::path> discs;
  std::error_code ec;
  if (!folder) return discs;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, ec))
    if (entry.path().extension() == ".cue" || entry.path().extension() == ".iso") discs.insert(entry.path());
  return discs;
}

// Runs a burn job; says when the worker waits for a blank disc and where the written discs landed. The
// three burn jobs share their options: "burnaudio" and "burniso" take a list file first, "cdcopy" none.
int burnJob(const std::string& command, const std::vector<std::string>& rest, Options options) {
  const bool hasList = command != "cdcopy";
  if (hasList && rest.empty()) return usageError(command + " takes a list file");
  // The speed default 255 and a given "max" are both sent as text.
  std::string copies = "1", speed = "255", title;
  bool simulate = false, cdText = false, onTheFly = false;
  for (size_t i = hasList ? 1 : 0; i < rest.size(); ++i) {
    // --title takes a value only for list jobs; for cdcopy it falls through to "does not take".
    const bool valued = rest[i] == "--copies" || rest[i] == "--speed" || (rest[i] == "--title" && hasList);
    if (valued && i + 1 >= rest.size()) return usageError(rest[i] + " needs a value");
    if (rest[i] == "--copies") {
      if (!wholeNumber(rest[i + 1], 1, 99)) return usageError("--copies takes 1 to 99, not " + rest[i + 1]);
      copies = rest[++i];
    } else if (rest[i] == "--speed") {
      if (rest[i + 1] != "max" && !wholeNumber(rest[i + 1], 1, 255))
        return usageError("--speed takes 1 to 255 or max, not " + rest[i + 1]);
      speed = rest[++i];
    } else if (rest[i] == "--title" && hasList) {
      std::optional<std::string> ansi = platform::pathFromTerminal(rest[++i]);
      if (!ansi) return usageError(rest[i] + ": a character Windows-1252 does not have");
      title = *ansi;
    } else if (rest[i] == "--simulate") {
      simulate = true;
    } else if (rest[i] == "--cdtext" && command == "burnaudio") {
      cdText = true;
    } else if (rest[i] == "--onfly" && command == "burniso") {
      onTheFly = true;
    } else {
      return usageError(command + " does not take " + rest[i]);
    }
  }
  std::string list;
  if (hasList) {
    int exit = kSuccess;
    std::optional<std::string> typed = typedPath(rest[0], exit);
    if (!typed) return exit;
    Pairs pairs{{"list", *typed}};
    if (int problem = checkSources(pairs, {rest[0]}); problem != kSuccess) return problem;
    list = *typed;
  }
  // Every burn message carries all eight keys, with an empty list for cdcopy and an empty title
  // unless one was given.
  Pairs pairs = {{"command", command}, {"list", list}, {"copies", copies}, {"speed", speed},
                 {"simulation", simulate ? "1" : "0"}, {"onthefly", onTheFly ? "1" : "0"},
                 {"cdtext", cdText ? "1" : "0"}, {"title", title}};
  const auto folder = writerFolder();
  // Taken before the job, so images that appear afterwards can be reported as written discs.
  const auto before = discsIn(folder);
  bool waiting = false;
  // Captures waiting and folder by reference, which stay alive since runJob finishes before
  // burnJob returns.
  options.watch = [&](const Status& status) {
    // fehlercode 204 is taken as waiting for a blank disc; the hint is printed once on each change
    // into waiting.
    const bool nowWaiting = status.number("fehlercode") == 204;
    if (nowWaiting && !waiting) {
      std::printf("\nwaiting for a blank disc: raise the number in %s\n",
                  folder ? (*folder / "blanks").c_str() : "the writer folder's file \"blanks\"");
      std::fflush(stdout);
    }
    waiting = nowWaiting;
    return waiting;
  };
  int result = runJob(pairs, options);
  if (result != kSuccess) return result;
  if (simulate) return std::printf("simulated: no disc written\n"), kSuccess;
  for (const auto& disc : discsIn(folder))
    if (!before.contains(disc)) std::printf("disc written: %s\n", disc.c_str());
  return kSuccess;
}

int slot(const std::vector<std::string>& rest) {
  if (rest.size() != 1 || (rest[0] != "0" && rest[0] != "1")) return usageError("slot takes 0 or 1");
  Host host;
  auto content = host.readSlot(rest[0] == "0" ? taskhost::kCommandSlot : taskhost::kStatusSlot);
  if (!content) return std::printf("slot %s never received text\n", rest[0].c_str()), kSuccess;
  std::printf("%zu bytes: %s\n", content->size(), printable(*content).c_str());
  return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  // --help or -h anywhere, even after a command, prints the usage and exits 0.
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") return std::printf("%s", kUsageText), kSuccess;
  Options options;
  // Global options must precede the command, in any order; a repeated one takes its last value.
  while (!args.empty() && (args[0] == "--prefix" || args[0] == "--wait")) {
    if (args.size() < 2) return usageError(args[0] + " needs a value");
    if (args[0] == "--prefix") {
      std::error_code ec;
      // A --prefix that does not exist yet is passed on; only an existing non-folder is refused.
      if (std::filesystem::exists(args[1], ec) && !std::filesystem::is_directory(args[1], ec))
        return usageError("--prefix " + args[1] + " is not a folder");
      platform::usePrefix(args[1]);
    } else {
      std::optional<int> seconds = wholeNumber(args[1], 1, 86'400);
      if (!seconds) return usageError("--wait takes seconds from 1 to 86400, not " + args[1]);
      options.stallSeconds = *seconds;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return usageError("no command");
  std::string command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());

  if (command == "decode") return decode(rest, options);
  if (command == "encode") return encode(rest, options);
  if (command == "grab") return grab(rest, options);
  if (command == "burnaudio" || command == "burniso" || command == "cdcopy") return burnJob(command, rest, options);
  if (command == "stop" || command == "end") {
    if (!rest.empty()) return usageError(command + " takes nothing more");
    return runJob({{"command", command}}, options);
  }
  if (command == "send") return send(rest, options);
  if (command == "status") {
    if (!rest.empty()) return usageError("status takes nothing more");
    Host host;
    return printStatus(host);
  }
  if (command == "slot") return slot(rest);
  if (command == "window") {
    if (!rest.empty()) return usageError("window takes nothing more");
    // Created only so the host window exists while showWindow waits.
    Host host;
    return showWindow();
  }
  return usageError("unknown command " + command);
}
