#include "platform/batch.h"

#include <map>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace platform {
namespace {

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Labels compare with ASCII letters folded only: the suite's labels run on into bytes above 127, which
// must stay distinct.
bool sameLabel(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string unquoted(std::string_view text) {
  text = common::trimBlanks(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// The text after a command word and at least one blank, or nothing when the line is not that command.
std::optional<std::string_view> argumentOf(std::string_view command, std::string_view word) {
  if (!common::startsWithNoCase(command, word) || command.size() <= word.size() ||
      (command[word.size()] != ' ' && command[word.size()] != '\t'))
    return std::nullopt;
  return common::trimBlanks(command.substr(word.size()));
}

class BatchRun {
 public:
  BatchRun(std::string folder, std::vector<std::string> lines, std::FILE* report, std::string name)
      : folder_(std::move(folder)), lines_(std::move(lines)), report_(report), name_(std::move(name)) {}

  BatchOutcome run() {
    for (size_t at = 0; at < lines_.size();) at = runLine(at);
    return outcome_;
  }

 private:
  // Runs line `at` and gives the index of the next line to run.
  size_t runLine(size_t at) {
    std::string_view line = common::trimBlanks(lines_[at]);
    if (!line.empty() && line.front() == '@') line = common::trimBlanks(line.substr(1));
    if (line.empty() || line.front() == ':') return at + 1;
    size_t next = at + 1;
    size_t start = 0;
    for (;;) {
      size_t bar = line.find(" | ", start);
      std::string_view command = common::trimBlanks(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
      if (auto jump = runCommand(command, at)) next = *jump;
      if (bar == std::string_view::npos || next != at + 1) break;
      start = bar + 3;
    }
    return next;
  }

  // Carries out one command; a jump gives the line to go on with.
  std::optional<size_t> runCommand(std::string_view command, size_t at) {
    if (command.empty()) return std::nullopt;
    if (common::equalsNoCase(command, "echo off") || common::equalsNoCase(command, "echo on")) return std::nullopt;
    if (common::equalsNoCase(command, "cd..") || common::equalsNoCase(command, "cd ..")) {
      counted();
      folder_ = parentOf(folder_);
      return std::nullopt;
    }
    if (auto path = argumentOf(command, "del")) {
      counted();
      deleteFile(resolve(*path));  // like the system's own, a read-only file stays
      return std::nullopt;
    }
    if (auto path = argumentOf(command, "rd")) {
      counted();
      removeFolder(resolve(*path));
      return std::nullopt;
    }
    if (auto label = argumentOf(command, "goto")) {
      counted();
      return jumpTo(*label, at);
    }
    if (auto condition = argumentOf(command, "if")) {
      if (auto rest = argumentOf(*condition, "exist")) {
        size_t gotoAt = common::findNoCase(*rest, " goto ");
        // the last " goto " separates the path from the label, so paths may hold the word
        for (size_t later = gotoAt; later != std::string::npos; later = common::findNoCase(*rest, " goto ", later + 1))
          gotoAt = later;
        if (gotoAt != std::string::npos) {
          counted();
          std::string path = resolve(rest->substr(0, gotoAt));
          if (!fileExists(path) && !folderExists(path)) {
            loopStarts_.erase(at);
            return std::nullopt;
          }
          return jumpTo(rest->substr(gotoAt + 6), at);
        }
      }
    }
    std::fprintf(report_, "%s:%zu: not understood, skipped: %s\n", name_.c_str(), at + 1,
                 common::ansiToUtf8(command).c_str());
    ++outcome_.skipped;
    return std::nullopt;
  }

  std::optional<size_t> jumpTo(std::string_view label, size_t at) {
    label = common::trimBlanks(label);
    if (!label.empty() && label.front() == ':') label.remove_prefix(1);
    for (size_t i = 0; i < lines_.size(); ++i) {
      std::string_view line = common::trimBlanks(lines_[i]);
      if (line.empty() || line.front() != ':' || !sameLabel(common::trimBlanks(line.substr(1)), label)) continue;
      if (i > at) return i;
      // A jump back repeats lines: a retry loop, given a bounded time.
      auto [start, first] = loopStarts_.try_emplace(at, nowMs());
      if (!first && nowMs() - start->second >= kBatchRetryLimitMs) {
        std::fprintf(report_, "%s:%zu: still repeating after %d s, going on\n", name_.c_str(), at + 1,
                     kBatchRetryLimitMs / 1000);
        loopStarts_.erase(start);
        ++outcome_.gaveUp;
        return at + 1;
      }
      sleepMs(kBatchRetryPauseMs);
      return i;
    }
    std::fprintf(report_, "%s:%zu: no label %s, going on\n", name_.c_str(), at + 1,
                 common::ansiToUtf8(label).c_str());
    return std::nullopt;
  }

  void counted() { ++outcome_.commands; }

  std::string resolve(std::string_view text) const {
    std::string path = unquoted(text);
    if (hasDriveLetter(path) || (!path.empty() && (path[0] == '/' || path[0] == '\\'))) {
      if (!path.empty() && path[0] == '\\' && hasDriveLetter(folder_)) return folder_.substr(0, 2) + path;
      return path;
    }
    return folder_ + path;
  }

  // The folder above, ending in its separator; a root stays itself.
  static std::string parentOf(const std::string& folder) {
    char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
    if (folder.size() < 2) return folder;
    size_t cut = folder.rfind(separator, folder.size() - 2);
    return cut == std::string::npos ? folder : folder.substr(0, cut + 1);
  }

  std::string folder_;  // the current folder, ending in its separator
  std::vector<std::string> lines_;
  std::FILE* report_;
  std::string name_;
  BatchOutcome outcome_;
  std::map<size_t, int64_t> loopStarts_;  // line of a jump back -> when it first jumped
};

}  // namespace

BatchOutcome runBatchFile(std::string_view file, std::FILE* report) {
  std::optional<std::string> text = readFile(file);
  std::string name(file);
  if (!text) {
    std::fprintf(report, "%s: cannot be read\n", name.c_str());
    return {};
  }
  std::string folder(file.substr(0, file.find_last_of("\\/") + 1));
  if (folder.empty()) folder = hasDriveLetter(file) ? std::string(file.substr(0, 2)) + "\\" : ".\\";
  // A batch file names its own folder's files with Windows separators, whichever way it was named.
  if (!hasDriveLetter(folder)) {
    std::string asWindows = windowsPath(hostPath(folder));
    if (!asWindows.empty()) folder = asWindows.back() == '\\' ? asWindows : asWindows + "\\";
  }
  return BatchRun(folder, linesOf(*text), report, name).run();
}

}  // namespace platform
