#pragma once
// The host's side of the worker's channel, as the job tests drive it: orders into the command slot, the
// worker's reports read from the status slot.

#include <string>

#include "outside/qmx_kom/binding.h"
#include "taskhost/messages/messages.h"

namespace testsupport {

using Pairs = taskhost::MessagePairs;

// Sends an order under the next order number.
inline void sendOrder(qmxkom::Channel& channel, int& order, Pairs pairs) {
  pairs.insert(pairs.begin(), {"Auftragsnummer", std::to_string(++order)});
  channel.KomSetString(taskhost::buildMessage(pairs), 0);
}

// A value of the worker's latest report; "?" when the report has no such key.
inline std::string statusValue(qmxkom::Channel& channel, const char* key) {
  std::string buffer(6000, '\0');
  channel.KomGetString(buffer.data(), 1);
  for (auto& [k, v] : taskhost::parseMessage(buffer.c_str()))
    if (k == key) return v;
  return "?";
}

}  // namespace testsupport
