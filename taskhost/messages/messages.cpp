/*
 * Builds and parses the CR-joined messages, and reads commands from slot 0 into the job record.
 * PollCommand takes the buffer only when it differs from the last accepted one. It then waits in
 * ReadFramedMessage until two reads agree, walks the pairs with forEachPair, and hands each pair
 * to applyPair, which routes it to a field of the record. Flags gathered over one message decide
 * whether a new job arrived, and they depend on key order: the order number and file keys set what
 * the command key then checks.
 */
#include "taskhost/messages/messages.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "common/basic.h"
#include "common/text.h"

namespace taskhost {
namespace {

// Pairs whose value line starts past this 1-based position end the parse.
constexpr size_t kParseLimit = 29000;
constexpr size_t kMaxReads = 20;
constexpr int kFilesClearedAtMost = 500;

// Up to 15 significant digits are written, so a whole number has no decimal point: 3 gives "3".
std::string numberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// Numeric fields take the text's leading number, rounded; one that does not fit leaves the field as it was.
void storeNumber(int32_t& field, const std::string& value) {
  if (auto number = common::roundToInt32(common::leadingNumber(value))) field = *number;
}

std::string statusText(const JobStatus& status, int32_t progress, int32_t playTime, int32_t orderNumber) {
  return buildMessage({{"Status", status.state},
                       {"Fortschritt", std::to_string(progress)},
                       {"Spielzeit", std::to_string(playTime)},
                       {"Auftragsnummer", std::to_string(orderNumber)},
                       {"Statusnummer", std::to_string(randomNumberTo10000())},
                       {"Fehlercode", std::to_string(status.errorCode)},
                       {"ProcessID", status.processIdText}});
}

}  // namespace

int32_t randomNumberTo10000() {
  // One generator, seeded once from random_device on the first call, serves every later call.
  static std::mt19937 generator{std::random_device{}()};
  double fraction = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
  // A fraction of 0.5 gives 5000, and a failed rounding gives 0.
  return common::roundToInt32(fraction * 10000).value_or(0);
}

std::string_view NextLine(std::string_view text, size_t position) {
  // Position 0, or any position past the end, gives an empty token, which forEachPair takes as the
  // end of the pairs.
  if (position < 1 || position > text.size()) return {};
  std::string_view rest = text.substr(position - 1);
  return rest.substr(0, rest.find('\r'));
}

bool isFramed(std::string_view text) {
  return common::startsWithNoCase(text, kMessageStart) && common::endsWithNoCase(text, kMessageEnd);
}

bool forEachPair(std::string_view text, const std::function<bool(const MessagePair&)>& visit) {
  std::string_view first = NextLine(text, 1);
  if (!common::equalsNoCase(first, kMessageStart)) return false;
  // For "#Anfang#\rA\r1", 8 + 2 = 10 is where "A" starts.
  size_t position = first.size() + 2;  // 1-based, past the first line and its CR
  while (true) {
    std::string_view key = NextLine(text, position);
    if (key.empty()) return true;
    position += key.size() + 1;
    std::string_view value = NextLine(text, position);
    if (!visit({key, value, position})) return true;
    position += value.size() + 1;
  }
}

std::string buildMessage(const MessagePairs& pairs) {
  std::string message = kMessageStart;
  for (const auto& [key, value] : pairs) message += "\r" + key + "\r" + value;
  return message + "\r" + kMessageEnd;
}

MessagePairs parseMessage(std::string_view text) {
  MessagePairs pairs;
  if (!isFramed(text)) return pairs;
  forEachPair(text, [&](const MessagePair& pair) {
    // forEachPair reads the end marker as a key line, so the pairs stop here.
    if (common::equalsNoCase(pair.key, kMessageEnd)) return false;
    pairs.emplace_back(std::string(pair.key), std::string(pair.value));
    return true;
  });
  return pairs;
}

std::string valueOf(const MessagePairs& pairs, std::string_view key) {
  for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair)
    if (common::equalsNoCase(pair->first, key)) return pair->second;
  return {};
}

std::string buildStatusMessage(const JobStatus& status, int32_t orderNumber) {
  return statusText(status, status.progress, status.playTime, orderNumber);
}

std::string buildAcknowledgement(const JobStatus& status, int32_t orderNumber) {
  return statusText(status, 0, 0, orderNumber);
}

CommandReader::CommandReader(JobRequest& request, const JobStatus& status, SlotReader readSlot, TextSink log,
                             TextSink showCommand)
    : request_(request),
      status_(status),
      readSlot_(std::move(readSlot)),
      log_(std::move(log)),
      showCommand_(std::move(showCommand)),
      receiveBuffer_(kReceiveBufferSize, ' ') {}

bool CommandReader::PollCommand() {
  readSlot_(receiveBuffer_.data());
  // A slot unchanged since the last accepted read, compared without case, holds no new command.
  if (common::equalsNoCase(receiveBuffer_, lastAccepted_)) return false;
  if (receiveBuffer_[0] == ' ') return false;  // nothing was ever written
  lastAccepted_ = receiveBuffer_;

  std::string text = ReadFramedMessage();
  showCommand_(text);
  if (text.empty()) return false;

  // A command ends at its first empty value line, and a key line that reaches past kParseLimit is not read.
  Flags flags;
  bool headed = forEachPair(text, [&](const MessagePair& pair) {
    if (pair.valuePosition > kParseLimit || pair.value.empty()) return false;
    applyPair(common::lowerCase(pair.key), std::string(pair.value), flags);
    return true;
  });
  if (!headed) return false;
  // A play held back by applyCommand starts nothing, even when the order number changed.
  return flags.playSuppressed ? false : flags.newJob;
}

std::string CommandReader::ReadFramedMessage() {
  std::string previous;
  std::string text;
  for (size_t tries = 0;;) {
    size_t nul = receiveBuffer_.find('\0');
    if (nul != std::string::npos) text = receiveBuffer_.substr(0, nul);
    // Text is returned only when this read matches the one before it and is framed; text that
    // changes between reads fails the first check.
    if (common::equalsNoCase(text, previous) && isFramed(text)) return text;
    previous = text;
    // After 20 re-reads without a match, the command is dropped as empty.
    if (++tries > kMaxReads) return {};
    readSlot_(receiveBuffer_.data());
  }
}

void CommandReader::applyPair(const std::string& key, const std::string& value, Flags& flags) {
  JobRequest& r = request_;
  if (key == "auftragsnummer") return applyOrderNumber(value, flags);
  if (common::compareNoCase(key, "file000") >= 0 && common::compareNoCase(key, "file999") <= 0)
    return applyFile(key, value, flags);
  if (key == "command") return applyCommand(value, flags);

  struct NumberKey {
    const char* key;
    int32_t JobRequest::*field;
  };
  static constexpr NumberKey kNumbers[] = {
      {"startposition", &JobRequest::startPosition}, {"simulation", &JobRequest::simulation},
      {"onthefly", &JobRequest::onTheFly},           {"cdtext", &JobRequest::cdText},
      {"copies", &JobRequest::copies},               {"titelnummer", &JobRequest::titleNumber},
      {"loopmode", &JobRequest::loopMode},           {"iso", &JobRequest::iso},
      {"quality", &JobRequest::quality},             {"encoder", &JobRequest::encoder},
      {"analog", &JobRequest::analog}};
  for (const NumberKey& number : kNumbers)
    if (key == number.key) return storeNumber(r.*number.field, value);

  struct TextKey {
    const char* key;
    std::string JobRequest::*field;
  };
  static constexpr TextKey kTexts[] = {{"filename", &JobRequest::fileName}, {"title", &JobRequest::title},
                                       {"list", &JobRequest::list},         {"zielname", &JobRequest::targetName},
                                       {"laufwerk", &JobRequest::drive},    {"drive", &JobRequest::drive},
                                       {"volume", &JobRequest::volume}};
  for (const TextKey& text : kTexts)
    if (key == text.key) {
      r.*text.field = value;
      return;
    }

  if (key == "speed") {
    if (common::equalsNoCase(value, "max")) {
      r.speed = 255;
    } else {
      storeNumber(r.speed, value);
    }
  } else if (key == "dir") {
    // dir keeps only its leading number, written back as text by numberText.
    r.dir = numberText(common::leadingNumber(value));
  }
}

void CommandReader::applyOrderNumber(const std::string& value, Flags& flags) {
  double number = common::leadingNumber(value);
  // The number is compared before it is stored, so any order number that differs from the last one
  // marks a new job and empties the file list.
  if (number != static_cast<double>(request_.orderNumber)) {
    flags.newJob = true;
    // Clearing runs from files[0] and stops at the first empty entry or after 500 entries.
    for (int i = 0; i < kFilesClearedAtMost && !request_.files[i].empty(); ++i) request_.files[i].clear();
  }
  storeNumber(request_.orderNumber, value);
}

void CommandReader::applyFile(const std::string& key, const std::string& value, Flags& flags) {
  // A file value unlike the last one seen, case ignored, counts as a change and lifts any play
  // suppression.
  if (!common::equalsNoCase(value, lastFileValue_)) {
    lastFileValue_ = value;
    flags.fileChanged = true;
    flags.playSuppressed = false;
  }
  // The last three characters of the key give the index: "file012" gives 12.
  auto index = common::roundToInt32(common::leadingNumber(key.substr(key.size() >= 3 ? key.size() - 3 : 0)));
  // Indexes 0 to 1000 fit the 1001 slots of files.
  if (!index || *index < 0 || *index > 1000) return;
  request_.files[static_cast<size_t>(*index)] = value;
}

void CommandReader::applyCommand(const std::string& value, Flags& flags) {
  // The play is quiet when the current command is play, no file has changed so far in this
  // message, and progress is below 32.
  bool quiet = common::equalsNoCase(request_.command, "play") && !flags.fileChanged && status_.progress < 32;
  // This takes effect only when an earlier pair of the same message has already marked a new job.
  if (quiet && common::equalsNoCase(value, "play") && flags.newJob) flags.playSuppressed = true;
  if (!common::equalsNoCase(value, request_.command)) {
    flags.newJob = true;
    log_("NeueZeile");
  }
  request_.command = value;
}

}  // namespace taskhost
