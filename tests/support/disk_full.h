#pragma once
// A disk that fills up at a chosen size, for the error paths of file writers: the work runs in a child
// process whose files cannot grow past the limit, so a write that crosses it comes back short and the next
// one fails, as on a full disk. Needs no privileges and touches nothing outside the test's own files.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace testsupport {

// The exit code work() returned in the child (0 to 255), or -1 when the child did not end normally.
inline int whenFilesStopAt(uint64_t bytes, const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
    const rlimit limit{bytes, bytes};
    ::_exit(::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? work() : 255);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
