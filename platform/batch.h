#pragma once
// A small runner for the batch files the suite writes to finish removing itself: "echo off", labels
// and "goto", "del", "rd", "cd..", "if exist PATH goto LABEL", and lines of commands joined by " | ",
// run one after another. Paths are the suite's paths; relative ones start from the batch file's folder.
// Other lines are reported and skipped. A jump back that would repeat a line (a retry loop waiting
// for a file to go) gives up after 10 seconds and goes on with the next line.

#include <cstdio>
#include <string_view>

namespace platform {

inline constexpr int kBatchRetryLimitMs = 10000;
// Pause before each repeat of a retry loop, so that a loop waits instead of spinning.
inline constexpr int kBatchRetryPauseMs = 100;

struct BatchOutcome {
  int commands = 0;  // commands carried out, successful or not
  int skipped = 0;   // lines not understood
  int gaveUp = 0;    // retry loops given up after the limit
};

// Runs the batch file (a suite path or a host path); problems go to `report`.
BatchOutcome runBatchFile(std::string_view file, std::FILE* report = stderr);

}  // namespace platform
