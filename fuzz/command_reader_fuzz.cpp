// Whatever lies in the command slot: the worker's reader never crashes, hangs or reads past its buffer,
// and a poll that finds no message leaves the job record as it was. The input is split at the first
// 0xFF byte into what the first read sees and what the re-reads see, so torn and changing messages are
// covered as well as stable ones. Its first line, as a state, must also survive a status message built
// and parsed back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/text.h"
#include "taskhost/messages/messages.h"

namespace {

bool sameRequest(const taskhost::JobRequest& a, const taskhost::JobRequest& b) {
  return std::tie(a.orderNumber, a.command, a.files, a.startPosition, a.fileName, a.simulation, a.onTheFly, a.cdText,
                  a.copies, a.title, a.list, a.targetName, a.drive, a.titleNumber, a.speed, a.loopMode, a.iso,
                  a.quality, a.encoder, a.volume, a.dir, a.analog) ==
         std::tie(b.orderNumber, b.command, b.files, b.startPosition, b.fileName, b.simulation, b.onTheFly, b.cdText,
                  b.copies, b.title, b.list, b.targetName, b.drive, b.titleNumber, b.speed, b.loopMode, b.iso,
                  b.quality, b.encoder, b.volume, b.dir, b.analog);
}

// A state without line breaks and numbers from the input: the status message carries them all back.
void checkStatusRoundTrip(std::string_view input) {
  taskhost::JobStatus status;
  status.state = std::string(input.substr(0, std::min(input.find('\r'), size_t{64})));
  uint32_t numbers[4] = {};
  if (!input.empty()) std::memcpy(numbers, input.data(), std::min(input.size(), sizeof numbers));
  status.progress = static_cast<int32_t>(numbers[0]);
  status.playTime = static_cast<int32_t>(numbers[1]);
  status.errorCode = static_cast<int32_t>(numbers[2]);
  status.processIdText = std::to_string(numbers[3]);
  const int32_t order = static_cast<int32_t>(numbers[0] ^ numbers[3]);
  const auto pairs = taskhost::parseMessage(taskhost::buildStatusMessage(status, order));
  // An empty state ends the message early for any reader: only states with text are checked whole.
  if (status.state.empty()) return;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Status", status.state}, {"Fortschritt", std::to_string(status.progress)},
      {"Spielzeit", std::to_string(status.playTime)}, {"Auftragsnummer", std::to_string(order)}};
  if (pairs.size() != 7 || !std::equal(expected.begin(), expected.end(), pairs.begin()) ||
      pairs[5] != std::pair<std::string, std::string>{"Fehlercode", std::to_string(status.errorCode)} ||
      pairs[6] != std::pair<std::string, std::string>{"ProcessID", status.processIdText})
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\xFF');
  std::string first(input.substr(0, split));
  std::string later(split == std::string_view::npos ? first : std::string(input.substr(split + 1)));
  int reads = 0;
  auto readSlot = [&](char* buffer) {
    const std::string& content = reads++ == 0 ? first : later;
    size_t length = std::min(content.size(), taskhost::kReceiveBufferSize - 1);
    std::memcpy(buffer, content.data(), length);
    buffer[length] = '\0';
  };
  taskhost::JobRequest request;
  taskhost::JobStatus status;
  taskhost::CommandReader reader(request, status, readSlot, [](const std::string&) {}, [](const std::string&) {});
  // Only a framed message that two reads agree on is parsed, and the reads after the first see `later`:
  // when that is no message, no poll may touch the record.
  std::string_view seen(later);
  seen = seen.substr(0, std::min(seen.find('\0'), taskhost::kReceiveBufferSize - 1));
  const bool message = common::startsWithNoCase(seen, "#Anfang#") && common::endsWithNoCase(seen, "#Ende#") &&
                       common::equalsNoCase(seen.substr(0, seen.find('\r')), "#Anfang#");
  for (int poll = 0; poll < 2; ++poll) {
    const taskhost::JobRequest before = request;
    reads = 0;
    if (!reader.PollCommand() && !message && !sameRequest(request, before)) __builtin_trap();
  }
  (void)taskhost::parseMessage(input);
  checkStatusRoundTrip(input);
  return 0;
}
