/*
 * Looks up commands in the fixed job-name table ignoring case, and adds "write" and "stop" to the
 * commands whose status is sent.
 */
#include "taskhost/messages/job_table.h"

#include "common/text.h"

namespace taskhost {

const JobName* findJob(std::string_view command) {
  for (const JobName& job : kJobNames)
    if (common::equalsNoCase(command, job.name)) return &job;
  return nullptr;
}

bool isSentCommand(std::string_view command) {
  return findJob(command) != nullptr || common::equalsNoCase(command, "write") || common::equalsNoCase(command, "stop");
}

}  // namespace taskhost
