#pragma once
// Runs a program of the machine (a peer tool such as sox or ffprobe) and gives back what it printed.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

// True when the program is on the PATH.
inline bool toolInstalled(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) return true;
  return false;
}

// A host path as one shell word.
inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct CommandRun {
  int status = -1;  // the exit status; -1 when the command could not run or did not exit
  std::string output;
};

// Runs a command line through the shell and collects its standard output, whatever its exit status.
inline CommandRun runCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The standard output of a command line run by the shell; empty when it failed.
inline std::optional<std::string> toolOutput(const std::string& command) {
  CommandRun run = runCommand(command + " 2>/dev/null");
  if (run.status != 0) return std::nullopt;
  return run.output;
}

}  // namespace testsupport
