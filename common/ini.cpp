/*
 * Parses ini text line by line into one flat list of entries, each holding the section it sits
 * under, its key, its value and its 1-based line number, along with the numbers of the lines it
 * could not read. Lookups then scan that list in order, matching section and key names without
 * regard to case through equalsNoCase.
 */
#include "common/ini.h"

#include "common/text.h"

namespace common {
namespace {

// Carriage returns count as blanks, so text with CRLF line ends reads the same as text with LF
// alone.
std::string_view trimSpace(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(blanks);
  return text.substr(start, end - start + 1);
}

// A ";" or "#" after a blank starts a comment that runs to the end of the line, as readers of such files
// expect; one inside a value ("a;b", "c:\\x#1") belongs to the value.
std::string_view withoutTrailingComment(std::string_view value) {
  for (size_t i = 1; i < value.size(); ++i)
    if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) return value.substr(0, i);
  return value;
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  std::string section;
  int lineNumber = 0;
  size_t pos = 0;
  // The "<=" reads a last line that has no newline; text that ends in a newline yields one extra
  // empty line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimSpace(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() == ']') {
        // "[]" sets an empty section name, the same one that entries before any header carry; a
        // header missing its "]" is a bad line and leaves the current section as it was.
        section = std::string(trimSpace(line.substr(1, line.size() - 2)));
      } else {
        ini.badLines_.push_back(lineNumber);
      }
      continue;
    }
    size_t equals = line.find('=');
    std::string_view key = equals == std::string_view::npos ? std::string_view() : trimSpace(line.substr(0, equals));
    // A line with no "=" also lands here, since its key is left empty, so substr(equals + 1) is
    // never reached with npos.
    if (key.empty()) {
      ini.badLines_.push_back(lineNumber);
      continue;
    }
    ini.entries_.push_back({section, std::string(key), std::string(trimSpace(withoutTrailingComment(line.substr(equals + 1)))), lineNumber});
  }
  return ini;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
  std::optional<std::string> found;
  for (const IniEntry& entry : entries_)
    if (equalsNoCase(entry.section, section) && equalsNoCase(entry.key, key)) found = entry.value;
  return found;  // the last one written wins
}

std::vector<IniEntry> IniFile::section(std::string_view name) const {
  std::vector<IniEntry> out;
  for (const IniEntry& entry : entries_)
    if (equalsNoCase(entry.section, name)) out.push_back(entry);
  return out;
}

}  // namespace common
