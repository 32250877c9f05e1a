/*
 * Checks that Program Manager style commands create and delete start-menu groups as folders of
 * .desktop files under drive C of a temporary prefix. The first test adds an item, reads back the
 * desktop entry written for it, then deletes the group and leaves a sibling group untouched. The
 * second test shows that a deletion removes only .desktop files and answers false when other files
 * remain. It also shows that empty, blank or path-like names are refused by both the direct call
 * and the command form.
 */
#include "platform/program_groups.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;
using testsupport::TempPrefix;

namespace {

TEST(ProgramGroups, AGroupIsAFolderOfDesktopEntries) {
  TempPrefix prefix;
  ASSERT_TRUE(platform::programManagerExecute("[CreateGroup(Sonvia Wavedesk)]"));
  ASSERT_TRUE(platform::addProgramItem("Sonvia Wavedesk", "c:\\Sonvia\\lang\\language.exe s", "Language"));
  fs::path group = prefix.driveC() / "windows" / "Start Menu" / "Programs" / "Sonvia Wavedesk";
  EXPECT_EQ(platform::readFile((group / "Language.desktop").string()),
            "[Desktop Entry]\nType=Application\nName=Language\nExec=c:\\Sonvia\\lang\\language.exe s\n");

  TempPrefix::touch(group.parent_path() / "Other" / "Tool.desktop");
  // The lower-case name still matches the group created with capitals, so group names are matched
  // without regard to case.
  EXPECT_TRUE(platform::programManagerExecute("[DeleteGroup(sonvia wavedesk)]"));
  EXPECT_FALSE(fs::exists(group));
  EXPECT_TRUE(fs::exists(group.parent_path() / "Other" / "Tool.desktop"));
}

TEST(ProgramGroups, DeletingTakesOnlyEntriesAndRefusesNamesThatLeaveTheGroupsFolder) {
  TempPrefix prefix;
  fs::path groups = prefix.driveC() / "windows" / "Start Menu" / "Programs";
  TempPrefix::touch(groups / "Suite" / "a.desktop");
  TempPrefix::touch(groups / "Suite" / "notes.txt");
  EXPECT_FALSE(platform::deleteProgramGroup("Suite"));  // the folder keeps what is no entry
  EXPECT_FALSE(fs::exists(groups / "Suite" / "a.desktop"));
  EXPECT_TRUE(fs::exists(groups / "Suite" / "notes.txt"));

  TempPrefix::touch(groups / "x.desktop");
  TempPrefix::touch(prefix.driveC() / "windows" / "Start Menu" / "y.desktop");
  // Each name here would reach the groups folder itself, a folder above it or a path inside a
  // group; the x.desktop and y.desktop files placed at those levels must survive every attempt.
  for (const char* name : {"", " ", "..", "Suite\\..", "../..", "a/b", "Suite\\x"}) {
    EXPECT_FALSE(platform::deleteProgramGroup(name)) << name;
    EXPECT_FALSE(platform::programManagerExecute(std::string("[DeleteGroup(") + name + ")]")) << name;
  }
  EXPECT_TRUE(fs::exists(groups / "x.desktop"));
  EXPECT_TRUE(fs::exists(prefix.driveC() / "windows" / "Start Menu" / "y.desktop"));
  // A command other than the group commands is answered false.
  EXPECT_FALSE(platform::programManagerExecute("[Reboot()]"));
}

}  // namespace
