// The worker at rest: CPU used while it polls an idle channel (over BENCH_IDLE_SECONDS, default 60), and
// how soon a new job is acknowledged after the host writes it, in timer ticks of 200 ms.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/windows.h"
#include "taskhost/messages/messages.h"

namespace {

// User and system CPU seconds of a process so far.
double cpuSeconds(pid_t pid) {
  // Reads /proc/<pid>/stat and parses from after the last ')', because the command name inside the
  // parentheses may itself hold spaces or ')'. The close+2 skips ") ", so fields[0] is the state
  // (the third field overall), and fields[11] and fields[12] are the user and system times in
  // clock ticks, divided here by _SC_CLK_TCK.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::string field;
  for (char c : text.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // A file that cannot be read or is cut short gives 0 rather than a partial value.
  if (fields.size() < 13) return 0;
  return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main() {
  const char* secondsText = std::getenv("BENCH_IDLE_SECONDS");
  // A text that is not a number makes atoi return 0, which is raised to at least 1 second.
  int seconds = secondsText != nullptr ? std::max(1, std::atoi(secondsText)) : 60;
  const std::string prefix = bench::scratchFolder().string();
  if (prefix.empty()) return 1;
  ::setenv("WAVEDESK_PREFIX", prefix.c_str(), 1);
  platform::usePrefix(prefix);
  // Held for the whole of main, so it exists before the worker is started and for as long as it
  // runs.
  platform::TopLevelWindow host("window 0", "Sonvia Wavedesk");

  // /proc/self/exe resolves to this benchmark's binary; two parent_path steps climb from its
  // folder to the one above, where bin sits.
  std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
  ::setenv("WAVEDESK_PROGRAM_DIR", bin.c_str(), 1);  // the channel library is bound from the suite's folder
  std::filesystem::path program = bin / "taskhost";
  // The child execs the worker; _exit(127) is reached only if execl fails, and it skips the
  // parent's destructors and stream flushes in the child.
  pid_t worker = ::fork();
  if (worker == 0) {
    ::execl(program.c_str(), program.c_str(), nullptr);
    ::_exit(127);
  }
  // One second for the worker to start before the CPU baseline is taken.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  double before = cpuSeconds(worker);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // The difference over the idle span: for example 0.3 s used in 60 s prints 0.5% of a core.
  double used = cpuSeconds(worker) - before;
  std::printf("idle polling: %.3f s of CPU in %d s = %.3f%% of a core\n", used, seconds, 100.0 * used / seconds);

  platform::BoundLibrary kom("qmx_kom.dll");
  using SetString = int32_t(const char*, int32_t);
  using GetString = int32_t(char*, int32_t);
  std::vector<double> ticks;
  for (int job = 1; job <= 20; ++job) {
    std::string message = taskhost::buildMessage({{"Auftragsnummer", std::to_string(job)}, {"command", "stop"}});
    auto written = std::chrono::steady_clock::now();
    kom.call<SetString>("KomSetString", message.c_str(), 0);
    std::string buffer(6000, '\0');
    // The job number between carriage returns, so job 1 does not match an acknowledgement of job
    // 10.
    std::string expected = "\rAuftragsnummer\r" + std::to_string(job) + "\r";
    // Polls every millisecond for up to 5 s; a job never acknowledged still records about 5000 ms,
    // or 25 ticks.
    while (std::chrono::steady_clock::now() - written < std::chrono::seconds(5)) {
      kom.call<GetString>("KomGetString", buffer.data(), 1);
      if (buffer.find(expected) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - written).count();
    // For example 310 ms becomes 1.55 ticks.
    ticks.push_back(ms / 200.0);
    // Varies the pause so writes fall at different points of the worker's tick: job 1 waits 137
    // ms, job 2 waits 74, job 3 waits 11.
    std::this_thread::sleep_for(std::chrono::milliseconds(137 * job % 200));
  }
  // Once sorted, element 10 of the 20 is the reported median and the last one is the worst.
  std::sort(ticks.begin(), ticks.end());
  std::printf("acknowledgement after the host's write: median %.2f ticks, worst %.2f ticks (limit 2)\n",
              ticks[ticks.size() / 2], ticks.back());

  kom.call<SetString>("KomSetString", taskhost::buildMessage({{"Auftragsnummer", "0"}, {"command", "end"}}).c_str(), 0);
  int status = 0;
  // Gives the worker up to 50 × 100 ms to exit after "end"; the SIGKILL and blocking waitpid then
  // reap it either way.
  for (int i = 0; i < 50 && ::waitpid(worker, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(worker, SIGKILL);
  ::waitpid(worker, &status, 0);
  std::filesystem::remove_all(prefix);
  // The exit status fails the run only on the worst acknowledgement, not the median.
  return ticks.back() <= 2.0 ? 0 : 1;
}
