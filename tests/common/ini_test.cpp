/*
 * Parses ini text and checks section and key lookup, inline comments and the reporting of
 * malformed lines.
 */
#include "common/ini.h"

#include <gtest/gtest.h>

namespace {

TEST(IniFile, SectionsKeysAndComments) {
  auto ini = common::IniFile::parse(
      "; comment\n[Drives]\r\n d = /media/cd , cdrom \n# another\nE=x=y\n\n[folders]\ntemp = c:\\tmp\\\nD = /other\n");
  // Section and key names match in any case, values are trimmed, and CRLF line ends are handled.
  EXPECT_EQ(ini.value("drives", "D"), "/media/cd , cdrom");
  // Only the first '=' splits key from value.
  EXPECT_EQ(ini.value("DRIVES", "e"), "x=y");
  EXPECT_EQ(ini.value("folders", "temp"), "c:\\tmp\\");
  EXPECT_EQ(ini.value("folders", "d"), "/other");
  EXPECT_FALSE(ini.value("folders", "windows"));
  ASSERT_EQ(ini.section("drives").size(), 2u);
  // Entries keep their 1-based line number: "E=x=y" is the fifth line.
  EXPECT_EQ(ini.section("drives")[1].line, 5);
  EXPECT_TRUE(ini.badLines().empty());
}

TEST(IniFile, CommentsAfterAValueNeedABlankBeforeThem) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"k = discs/album.cue, cdrom   ; device 1", "discs/album.cue, cdrom"},
      {"k = /dev/sr0, cdrom\t# the drive", "/dev/sr0, cdrom"},
      {"k = a;b#c", "a;b#c"},
      {"k = c:\\music\\#1 ;x", "c:\\music\\#1"},
      {"k = ; only a comment", ""},
  };
  // A ; or # starts a comment only after a blank or tab, so the "#1" in a path stays part of the
  // value.
  for (const Case& c : cases) EXPECT_EQ(common::IniFile::parse(std::string("[s]\n") + c.line).value("s", "k"), c.value) << c.line;
}

TEST(IniFile, BadLinesAreCountedAndSkipped) {
  auto ini = common::IniFile::parse("[open\nno equals\n= no key\n[s]\nk = 1\nk = 2");
  EXPECT_EQ(ini.badLines(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ini.value("s", "k"), "2");  // the last one written wins
}

}  // namespace
