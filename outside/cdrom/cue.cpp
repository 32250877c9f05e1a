/*
 * Reads a CUE sheet from disk and pulls out the few facts the disc code needs: the data file
 * names, and whether the whole disc lies as raw sectors in one binary file. Both queries walk the
 * sheet through forEachLine. It trims each line and splits off a lower-cased keyword, so keywords
 * match in any case while file names keep theirs. readCueSheet loads the text and refuses anything
 * that is not a regular file or is larger than kMaxCueBytes.
 */
#include "outside/cdrom/cue.h"

#include <fstream>

#include "common/text.h"
#include "platform/files.h"

namespace cdrom {
namespace {

// One mebibyte; readCueSheet reads the whole file into memory at once, so anything larger is
// refused.
constexpr uintmax_t kMaxCueBytes = 1 << 20;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  // An all-blank line gives an empty view; for "  ab \r", first is 2 and last is 3, so the result
  // is "ab".
  return text.substr(first, last - first + 1);
}

// The name part of a FILE line's arguments: `"name with blanks" TYPE` or `name TYPE`.
std::string fileNameOf(std::string_view arguments) {
  arguments = trimmed(arguments);
  if (!arguments.empty() && arguments.front() == '"') {
    const auto close = arguments.find('"', 1);
    // An unclosed quote takes the rest of the line as the name, type word included.
    return std::string(arguments.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  // An unquoted name is everything before the last blank, which drops the type, so "track01.bin
  // BINARY" gives "track01.bin"; a line with no blank is taken whole.
  const auto lastBlank = arguments.find_last_of(" \t");
  return std::string(lastBlank == std::string_view::npos ? arguments : trimmed(arguments.substr(0, lastBlank)));
}

// The sheet's lines, trimmed, each split into its lower-case keyword and the rest.
template <typename Visit>
void forEachLine(std::string_view sheet, Visit visit) {
  while (!sheet.empty()) {
    const auto end = sheet.find('\n');
    std::string_view line = trimmed(sheet.substr(0, end));
    // The last line need not end in a newline; an empty line is still visited, with an empty
    // keyword.
    sheet = end == std::string_view::npos ? std::string_view{} : sheet.substr(end + 1);
    const auto blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) {
      visit(common::lowerCase(line), std::string_view{});
    } else {
      visit(common::lowerCase(line.substr(0, blank)), trimmed(line.substr(blank + 1)));
    }
  }
}

std::string lastWord(std::string_view text) {
  // The quote counts as a separator, so `"a b.bin"` with nothing after it gives an empty word
  // rather than part of the name.
  const auto blank = text.find_last_of(" \t\"");
  return common::lowerCase(blank == std::string_view::npos ? text : text.substr(blank + 1));
}

}  // namespace

std::vector<std::string> cueFileNames(std::string_view sheet) {
  std::vector<std::string> names;
  forEachLine(sheet, [&](const std::string& keyword, std::string_view rest) {
    if (keyword != "file" || rest.empty()) return;
    std::string name = fileNameOf(rest);
    if (!name.empty()) names.push_back(std::move(name));
  });
  return names;
}

std::optional<std::string> rawDataFile(std::string_view sheet) {
  std::vector<std::string> files;
  bool raw = true;
  int tracks = 0;
  forEachLine(sheet, [&](const std::string& keyword, std::string_view rest) {
    if (keyword == "file") {
      std::string name = fileNameOf(rest);
      // Once false, raw stays false. Every FILE line is counted, named or not, so two FILE lines
      // always fail the one-file test below.
      raw = raw && !name.empty() && lastWord(rest) == "binary";
      files.push_back(std::move(name));
    } else if (keyword == "track") {
      const std::string mode = lastWord(rest);
      // Only the 2352-byte modes and AUDIO keep the sheet raw; MODE1/2048, for example, clears it.
      raw = raw && (mode == "audio" || mode == "mode1/2352" || mode == "mode2/2352");
      ++tracks;
    } else if (keyword == "pregap" || keyword == "postgap") {
      raw = false;
    }
  });
  // The sheet needs exactly one FILE line and at least one TRACK line.
  if (!raw || files.size() != 1 || tracks == 0) return std::nullopt;
  return files.front();
}

std::optional<std::string> readCueSheet(const std::filesystem::path& sheet) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(sheet, ec);
  if (ec || size > kMaxCueBytes || !platform::isRegularHostFile(sheet)) return std::nullopt;
  std::string text(static_cast<size_t>(size), '\0');
  // A short read, for example from a file that shrank after file_size, fails the stream and gives
  // nullopt.
  if (!std::ifstream(sheet, std::ios::binary).read(text.data(), std::streamsize(text.size()))) return std::nullopt;
  return text;
}

}  // namespace cdrom
