#pragma once
// The worker's jobs by name: the one place that says which commands are jobs, which progress each
// reports, and which commands have their status sent to the host.

#include <string_view>

namespace taskhost {

// Where a job's progress comes from: the conversion jobs count in convertProgress, the burn jobs in
// burnProgress.
enum class JobProgress { Conversion, Burn };

struct JobName {
  std::string_view name;
  JobProgress progress;
};

inline constexpr JobName kJobNames[] = {
    {"decode", JobProgress::Conversion},  {"encode", JobProgress::Conversion}, {"grabwav", JobProgress::Conversion},
    {"grabmp3", JobProgress::Conversion}, {"burnaudio", JobProgress::Burn},   {"burniso", JobProgress::Burn},
    {"cdcopy", JobProgress::Burn},
};

// The job of that name (case ignored), or null.
const JobName* findJob(std::string_view command);

// Whether a status is written to the host while this is the current command: every job, and "write" and
// "stop".
bool isSentCommand(std::string_view command);

}  // namespace taskhost
