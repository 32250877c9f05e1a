/*
 * Checks the uninstall script reader and its helpers: sections and language blocks, the language
 * block chosen for a language id, resolving relative entries against a folder, and the batch lines
 * for folders and hard deletes.
 */
#include "Deinstaller/script.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Deinstaller/uninstaller.h"

namespace {

using deinstaller::Section;

deinstaller::Script read(const std::string& text) {
  std::istringstream in(text);
  return deinstaller::readScript(in);
}

TEST(Script, SectionsEntriesAndLanguageBlocks) {
  // The text tests the edges: a line before any section and an unknown section's lines are
  // dropped, section names match in any case, and a repeated section appends to its entries.
  deinstaller::Script script = read(
      "stray line before any section\r\n#use_filelist\r\nfiles.lst\r\n\r\n#DELETE_HARD\r\n..\\a.exe\r\n..\\b.exe\r\n"
      "#NO_SUCH_SECTION\r\nskipped\r\n#DELETE_ICON\r\nicon\r\n#DELETE_HARD\r\n..\\c.exe\r\n"
      "#LANGUAGES\r\nnot yet a block\r\n#de\r\nFrage\r\nEnde\r\n#en\r\nQuestion\r\n#USE_FILELIST\r\n");
  EXPECT_EQ(script[Section::UseFileList], std::vector<std::string>{"files.lst"});
  EXPECT_EQ(script[Section::DeleteHard], (std::vector<std::string>{"..\\a.exe", "..\\b.exe", "..\\c.exe"}));
  EXPECT_EQ(script[Section::DeleteIcon], std::vector<std::string>{"icon"});
  // Behind "#LANGUAGES" every "#" line opens a block, a section name too.
  ASSERT_EQ(script.languageBlocks.size(), 3u);
  EXPECT_EQ(script.languageBlocks[0], (std::vector<std::string>{"Frage", "Ende"}));
  EXPECT_EQ(script.languageBlocks[1], std::vector<std::string>{"Question"});
  EXPECT_TRUE(script.languageBlocks[2].empty());

  // Twenty-five lines go into one block. Only the first kMaxLanguageTexts are kept, and the last
  // kept being "text 20" shows the cap is 20.
  std::string many = "#LANGUAGES\n#1\n";
  for (int i = 1; i <= 25; ++i) many += "text " + std::to_string(i) + "\n";
  script = read(many);
  ASSERT_EQ(script.languageBlocks[0].size(), deinstaller::kMaxLanguageTexts);
  EXPECT_EQ(script.languageBlocks[0].back(), "text 20");
}

TEST(Script, LanguageBlockOfTheSystemLanguage) {
  struct Case {
    int id, block;
  } cases[] = {{0x0407, 1}, {0x0807, 1}, {0x040C, 3}, {0x080C, 3}, {0x0409, 2}, {0x0C0A, 2}, {0, 2}};
  for (const Case& c : cases) EXPECT_EQ(deinstaller::languageBlockFor(c.id), c.block) << std::hex << c.id;
}

TEST(Script, ResolvePathTakesAComponentForEachStepUpAndNeverClimbsAboveTheRoot) {
  struct Case {
    const char* folder;
    const char* entry;
    const char* path;  // null: dropped
  } cases[] = {
      {"C:\\A\\B\\U\\", "..\\x.exe", "C:\\A\\B\\x.exe"},
      {"C:\\A\\B\\U\\", "..\\..\\data\\", "C:\\A\\data\\"},
      {"C:\\A\\B\\U\\", "sub\\..\\x", "C:\\A\\B\\U\\x"},
      {"C:\\A\\B\\U\\", "..", "C:\\A\\B\\"},
      {"C:\\A\\B\\U\\", "x..y.txt", "C:\\A\\B\\U\\x..y.txt"},
      {"C:\\A\\B\\U\\", "..\\..name", "C:\\A\\B\\..name"},
      {"C:\\A\\B\\U\\", "", "C:\\A\\B\\U\\"},
      {"C:\\A\\", "..\\..\\x", nullptr},
      {"C:\\A\\", "..\\..\\..\\..\\windows\\x", nullptr},
      {"C:\\", "..\\x", nullptr},
  };
  for (const Case& c : cases) {
    auto path = deinstaller::ResolvePath(c.folder, c.entry);
    if (c.path == nullptr) {
      EXPECT_FALSE(path) << c.entry << " gave " << *path;
    } else {
      EXPECT_EQ(path.value_or("(dropped)"), c.path) << c.entry;
    }
  }
}

TEST(Script, BatchLinesForFoldersAndHardDeletes) {
  // A trailing backslash makes no difference; a root or a relative path gives no chain.
  EXPECT_EQ(deinstaller::RemoveFolderChain("C:\\X\\Y\\"), " | cd.. | rd Y | cd.. | rd X");
  EXPECT_EQ(deinstaller::RemoveFolderChain("c:\\Program Files\\Sonvia"), " | cd.. | rd Sonvia | cd.. | rd Program Files");
  EXPECT_EQ(deinstaller::RemoveFolderChain("C:\\"), "");
  EXPECT_EQ(deinstaller::RemoveFolderChain("relative\\x"), "");

  EXPECT_EQ(deinstaller::hardDeleteLines(1, "C:\\A\\x.exe"),
            "echo off\r\n:a\r\ndel C:\\A\\x.exe\r\nif exist C:\\A\\x.exe goto a\r\n");
  // The label letter is 0x60 plus the entry number: 1 gives "a", 27 gives "{", 159 gives 0xFF, and
  // 160, which no longer fits in one byte, gives no lines.
  EXPECT_EQ(deinstaller::hardDeleteLines(27, "x").substr(0, 13), "echo off\r\n:{\r");
  EXPECT_EQ(deinstaller::hardDeleteLines(159, "x").substr(10, 2), ":\xFF");
  EXPECT_EQ(deinstaller::hardDeleteLines(160, "x"), "");

  // Both kinds of separator count, and a name with none has an empty folder part.
  EXPECT_EQ(deinstaller::FolderPart("C:\\A\\b.exe"), "C:\\A\\");
  EXPECT_EQ(deinstaller::FolderPart("/srv/a/b"), "/srv/a/");
  EXPECT_EQ(deinstaller::FolderPart("b.exe"), "");
}

}  // namespace
