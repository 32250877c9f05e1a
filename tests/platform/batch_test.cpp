/*
 * Tests the batch-file runner on a temporary drive prefix. Each test lays out files under drive C
 * and writes a .bat script with platform::writeFile. It then runs the script through
 * platform::runBatchFile, with a temporary FILE as the report stream. Afterwards it checks what is
 * left on disk, the skipped and gaveUp counts in BatchOutcome, and the report text. VirtualClock
 * lets retry limits pass without real waiting, and Report reads back what the runner printed.
 */
#include "platform/batch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/events.h"
#include "platform/files.h"
#include "tests/support/temp_prefix.h"

namespace fs = std::filesystem;
using testsupport::TempPrefix;

namespace {

// Switches the platform to virtual time for the life of the object, so the runner's retry pauses
// advance the clock instead of sleeping. The destructor restores the real clock even when an
// ASSERT returns early.
struct VirtualClock {
  VirtualClock() { platform::useVirtualClock(); }
  ~VirtualClock() { platform::useRealClock(); }
};

// What the runner reported, read back from a temporary file.
struct Report {
  std::FILE* file = std::tmpfile();
  ~Report() { std::fclose(file); }
  // Rewinds first because the runner leaves the stream positioned after what it wrote. It then
  // reads byte by byte up to EOF, so a runner that printed nothing yields an empty string.
  std::string text() const {
    std::rewind(file);
    std::string out;
    for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
    return out;
  }
};

// The script mixes a label loop, quoted and unquoted paths in differing case, and a last line
// chaining commands with '|'. That line uses 'cd..' and names relative to the script's own folder.
// Everything under Program Files must go, including the folder the script runs from, while
// keep.txt beside it stays.
TEST(Batch, RemovesWhatTheUninstallerLeftAndItsOwnFolders) {
  TempPrefix prefix;
  fs::path suite = prefix.driveC() / "Program Files" / "Sonvia";
  TempPrefix::touch(suite / "Deinst" / "Deinstaller");
  TempPrefix::touch(suite / "Deinst" / "deinst.bat");
  TempPrefix::touch(suite / "Deinst" / "deinst.pif");
  TempPrefix::touch(suite / "Plugins" / "fx one.dll");
  TempPrefix::touch(suite / "lang" / "texte.txt");
  TempPrefix::touch(prefix.driveC() / "keep.txt");
  platform::writeFile("c:\\Program Files\\Sonvia\\Deinst\\deinst.bat",
                      "echo off\r\n:a\r\ndel C:\\Program Files\\Sonvia\\Deinst\\Deinstaller\r\n"
                      "if exist C:\\Program Files\\Sonvia\\Deinst\\Deinstaller goto a\r\n"
                      "del \"c:\\program files\\sonvia\\plugins\\fx one.dll\"\r\n"
                      "rd \"C:\\Program Files\\Sonvia\\Plugins\"\r\n"
                      "del \"C:\\Program Files\\Sonvia\\lang\\texte.txt\"\r\nrd \"C:\\Program Files\\Sonvia\\lang\"\r\n"
                      "del deinst.pif | del deinst.bat | cd.. | rd Deinst | cd.. | rd Sonvia | cd.. | rd Program Files");
  Report report;
  // The last line deletes deinst.bat itself and then its folders, so this passes only if the
  // runner carries on after its own script file is gone.
  platform::BatchOutcome outcome = platform::runBatchFile("c:\\Program Files\\Sonvia\\Deinst\\deinst.bat", report.file);
  EXPECT_EQ(report.text(), "");
  EXPECT_EQ(outcome.skipped, 0);
  EXPECT_EQ(outcome.gaveUp, 0);
  EXPECT_FALSE(fs::exists(prefix.driveC() / "Program Files"));
  EXPECT_TRUE(fs::exists(prefix.driveC() / "keep.txt"));
}

TEST(Batch, ARetryLoopGivesUpAfterTenSecondsAndGoesOn) {
  TempPrefix prefix;
  VirtualClock clock;
  TempPrefix::touch(prefix.driveC() / "held.txt");
  TempPrefix::touch(prefix.driveC() / "next.txt");
  platform::setAttributes("c:\\held.txt", platform::kAttrReadOnly);  // del cannot take it
  platform::writeFile("c:\\run.bat", "echo off\r\n:b\r\ndel c:\\held.txt\r\nif exist c:\\held.txt goto b\r\n"
                                     "del c:\\next.txt\r\n");
  Report report;
  int64_t start = platform::nowMs();
  platform::BatchOutcome outcome = platform::runBatchFile("c:\\run.bat", report.file);
  int64_t waited = platform::nowMs() - start;
  // The elapsed virtual time must reach the limit and may overshoot it by at most one
  // kBatchRetryPauseMs.
  EXPECT_GE(waited, platform::kBatchRetryLimitMs);
  EXPECT_LE(waited, platform::kBatchRetryLimitMs + platform::kBatchRetryPauseMs);
  EXPECT_EQ(outcome.gaveUp, 1);
  EXPECT_TRUE(platform::fileExists("c:\\held.txt"));
  EXPECT_FALSE(platform::fileExists("c:\\next.txt"));
  EXPECT_NE(report.text().find("run.bat:4: still repeating after 10 s"), std::string::npos) << report.text();
}

TEST(Batch, UnknownLinesAndMissingLabelsAreReportedAndSkipped) {
  TempPrefix prefix;
  VirtualClock clock;
  TempPrefix::touch(prefix.driveC() / "a.txt");
  TempPrefix::touch(prefix.driveC() / "b.txt");
  // Labels run on past "z" into bytes above 127; an upper-case twin of one of them is another label.
  platform::writeFile("c:\\odd.bat", "format c:\r\ngoto nowhere\r\ndel c:\\a.txt\r\n:\xC0\r\n"
                                     "if exist c:\\b.txt goto \xE0\r\ndel c:\\b.txt\r\n:\xE0\r\n:a\r\ngoto a\r\n");
  Report report;
  platform::BatchOutcome outcome = platform::runBatchFile("c:\\odd.bat", report.file);
  EXPECT_EQ(outcome.skipped, 1);
  EXPECT_FALSE(platform::fileExists("c:\\a.txt"));
  EXPECT_TRUE(platform::fileExists("c:\\b.txt"));  // jumped over its delete
  EXPECT_EQ(outcome.gaveUp, 1);                    // the endless "goto a" ends too
  std::string text = report.text();
  EXPECT_NE(text.find("odd.bat:1: not understood, skipped: format c:"), std::string::npos) << text;
  EXPECT_NE(text.find("odd.bat:2: no label nowhere"), std::string::npos) << text;
}

}  // namespace
