/*
 * Splits a burn list into lines and reads them as path entries, or as path and title pairs when
 * titles are on.
 */
#include "outside/bwdll/burn_list.h"

namespace bwdll {
namespace {

// A CR before each LF is dropped; text after the last LF becomes a final line, and empty text
// gives no lines.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::optional<std::vector<BurnListEntry>> parseBurnList(std::string_view text, bool withTitles) {
  std::vector<std::string_view> lines = splitLines(text);
  // A list ends with the line break of its last line: no empty entry after it.
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::vector<BurnListEntry> entries;
  const size_t stride = withTitles ? 2 : 1;
  for (size_t i = 0; i < lines.size(); i += stride) {
    std::string_view path = lines[i];
    std::string_view title = withTitles && i + 1 < lines.size() ? lines[i + 1] : std::string_view{};
    if (path.empty() || path.size() > kMaxListLine || title.size() > kMaxListLine) return std::nullopt;
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    // Checked before adding, so a 100th entry refuses the list.
    if (entries.size() == kMaxTracks) return std::nullopt;
    entries.push_back({std::string(path), std::string(title)});
  }
  if (entries.empty()) return std::nullopt;
  return entries;
}

}  // namespace bwdll
