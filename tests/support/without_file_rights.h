#pragma once
// Runs work in a child process that has given up the right to bypass file permissions, which root (the
// usual test runner) has: a folder without read or write permission then refuses the child as it refuses
// a user. The answer is the text the work gave back in the child; a child that could not give up the
// right, or did not finish, answers with a line saying so instead.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testsupport {

inline std::string withoutFileAccessRights(const std::function<std::string()>& work) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "<no pipe>\n";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    bool dropped = ::syscall(SYS_capget, &header, data) == 0;
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[0].effective &= ~(1u << capability);
    dropped = dropped && ::syscall(SYS_capset, &header, data) == 0;
    const std::string answer = dropped ? work() : "<rights kept>\n";
    (void)!::write(pipe[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>\n";
  return text;
}

}  // namespace testsupport
