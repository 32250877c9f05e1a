/*
 * Tests process helpers: the process id and command line, and shellOpen. shellOpen starts a
 * program by drive path with parameters, working folder and show mode, returns numeric failure
 * codes, and hands .bat files to the batch runner. Results are read back through files, because
 * started programs run on their own.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/events.h"
#include "platform/files.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;
using testsupport::TempPrefix;

namespace {

TEST(Process, IdentityAndPriority) {
  EXPECT_EQ(platform::processId(), ::getpid());
  EXPECT_TRUE(platform::setPriorityNormal());
  // The test runner is started with arguments of its own (ctest passes a filter).
  EXPECT_EQ(platform::commandLine().find('\0'), std::string::npos);
}

// Polls up to 500 times every 10 ms, about 5 s in all, because the started program writes its
// result on its own schedule.
bool waitForFile(const char* path) {
  for (int i = 0; i < 500 && !platform::fileExists(path); ++i) platform::sleepMs(10);
  return platform::fileExists(path);
}

TEST(Process, ShellOpenStartsAProgramWithParametersAndFolder) {
  TempPrefix prefix;
  fs::path script = prefix.driveC() / "Tools" / "loader";
  // The script writes its two arguments, its working folder, WAVEDESK_SHOW and WAVEDESK_PREFIX
  // into one line. One read then shows how the quoted parameters were split and what was passed
  // on.
  TempPrefix::touch(script, "#!/bin/sh\nprintf '%s|%s|%s|%s|%s' \"$1\" \"$2\" \"$(pwd)\" \"$WAVEDESK_SHOW\" \"$WAVEDESK_PREFIX\" > result.txt\n");
  fs::permissions(script, fs::perms::owner_all);
  fs::create_directories(prefix.driveC() / "Work");
  int result = platform::shellOpen("c:\\tools\\LOADER.EXE", "one \"two words\"", "c:\\work", platform::ShowMode::Hidden);
  // A result above 32 means success. Below, 3 comes for a missing folder (of the program or the
  // working folder) and 2 for a missing file in an existing folder.
  EXPECT_GT(result, 32);
  ASSERT_TRUE(waitForFile("c:\\work\\result.txt"));
  platform::sleepMs(50);  // the script may still be writing
  EXPECT_EQ(platform::readFile("c:\\work\\result.txt"),
            "one|two words|" + (prefix.driveC() / "Work").string() + "|hidden|" + prefix.root().string());
}

TEST(Process, ShellOpenReportsWhatIsMissing) {
  TempPrefix prefix;
  EXPECT_EQ(platform::shellOpen("c:\\none\\x.exe", "", "", platform::ShowMode::Normal), 3);
  EXPECT_EQ(platform::shellOpen("c:\\windows\\x.exe", "", "", platform::ShowMode::Normal), 2);
  TempPrefix::touch(prefix.driveC() / "p");
  fs::permissions(prefix.driveC() / "p", fs::perms::owner_all);
  EXPECT_EQ(platform::shellOpen("c:\\p", "", "c:\\nowhere", platform::ShowMode::Normal), 3);
}

}  // namespace

namespace {

// The script deletes its file, itself and its own folder, while the parent Suite folder must
// remain.
TEST(Process, ShellOpenRunsABatchFileWithTheBatchRunner) {
  TempPrefix prefix;
  TempPrefix::touch(prefix.driveC() / "Suite" / "Deinst" / "gone.txt");
  platform::writeFile("c:\\Suite\\Deinst\\deinst.bat", "echo off\r\ndel gone.txt | del deinst.bat | cd.. | rd Deinst");
  EXPECT_GT(platform::shellOpen("c:\\suite\\deinst\\DEINST.BAT", "", "c:\\suite\\deinst", platform::ShowMode::Hidden), 32);
  for (int i = 0; i < 500 && fs::exists(prefix.driveC() / "Suite" / "Deinst"); ++i) platform::sleepMs(10);
  EXPECT_FALSE(fs::exists(prefix.driveC() / "Suite" / "Deinst"));
  EXPECT_TRUE(fs::exists(prefix.driveC() / "Suite"));
}

}  // namespace
