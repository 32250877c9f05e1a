/*
 * Turns the script text into entry lists per section plus blocks of message texts, reading line by
 * line with the current section as its only state; languageBlockFor picks which block's texts are
 * used.
 */
#include "Deinstaller/script.h"

#include <optional>
#include <utility>

#include "common/text.h"

namespace deinstaller {
namespace {

constexpr std::pair<const char*, Section> kSections[] = {
    {"#USE_FILELIST", Section::UseFileList},
    {"#USE_UNINSTALLLOG", Section::UseUninstallLog},
    {"#USE_DIRLIST", Section::UseDirList},
    {"#EXECUTE_PROGRAM_START", Section::ExecuteProgramStart},
    {"#EXECUTE_PROGRAM_END", Section::ExecuteProgramEnd},
    {"#DELETE_PROGRAMMGRUPPE", Section::DeleteProgramGroup},
    {"#DELETE_ICON", Section::DeleteIcon},
    {"#DELETE_ADDITIONAL_FILE", Section::DeleteAdditionalFile},
    {"#DELETE_WINDOWS_FILE", Section::DeleteWindowsFile},
    {"#DELETE_SYSTEM_FILE", Section::DeleteSystemFile},
    {"#DELETE_HARD", Section::DeleteHard},
    {"#LANGUAGES", Section::Languages},
};

std::optional<Section> sectionNamed(std::string_view line) {
  // The whole line is compared in any case, so "#use_filelist" matches but "#USE_FILELIST x" does
  // not.
  for (auto [name, section] : kSections)
    if (common::equalsNoCase(line, name)) return section;
  return std::nullopt;
}

}  // namespace

Script readScript(std::istream& in) {
  Script script;
  std::optional<Section> current;
  std::string line;
  while (std::getline(in, line)) {
    // Strips the CR of CRLF line ends so that section names still match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Once in the language section the reader stays there; blank lines are kept as texts so that a
    // text keeps its position in its block.
    if (current == Section::Languages) {
      if (!line.empty() && line[0] == '#')
        script.languageBlocks.emplace_back();
      else if (!script.languageBlocks.empty() && script.languageBlocks.back().size() < kMaxLanguageTexts)
        script.languageBlocks.back().push_back(line);
      continue;
    }
    if (!line.empty() && line[0] == '#') {
      current = sectionNamed(line);
      continue;
    }
    if (current && !common::trimBlanks(line).empty()) script.entries[static_cast<int>(*current)].push_back(line);
  }
  return script;
}

int languageBlockFor(int languageId) {
  // Only the low byte counts: 0x0407 and 0x0807 both give block 1.
  switch (languageId & 0xFF) {
    case 0x07:
      return 1;
    case 0x0C:
      return 3;
    default:
      return 2;
  }
}

}  // namespace deinstaller
