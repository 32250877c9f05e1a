#pragma once
// The script "detext": sections of entries naming what to remove, and the texts of the two messages in
// several languages.

#include <array>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace deinstaller {

enum class Section {
  UseFileList,
  UseUninstallLog,
  UseDirList,
  ExecuteProgramStart,
  ExecuteProgramEnd,
  DeleteProgramGroup,
  DeleteIcon,
  DeleteAdditionalFile,
  DeleteWindowsFile,
  DeleteSystemFile,
  DeleteHard,
  Languages,
};
inline constexpr int kSectionCount = 12;
inline constexpr size_t kMaxLanguageTexts = 20;

struct Script {
  std::array<std::vector<std::string>, kSectionCount> entries;
  // Language blocks in order; each holds up to 20 texts.
  std::vector<std::vector<std::string>> languageBlocks;

  const std::vector<std::string>& operator[](Section section) const { return entries[static_cast<int>(section)]; }
};

// Reads the script's lines. Entries run up to the next line beginning with "#"; a "#" line that names no
// section skips the lines up to the next known section, and so do the lines before the first section.
// Everything after "#LANGUAGES" is language blocks, each opened by a "#" line. Blank entries name
// nothing and are left out.
Script readScript(std::istream& in);

// The language block for a language id: 1 for German, 3 for French, 2 for any other.
int languageBlockFor(int languageId);

}  // namespace deinstaller
