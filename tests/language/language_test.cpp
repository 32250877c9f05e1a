/*
 * Tests for reading the language description, hit-testing its flag grid and driving the launcher.
 * Text goes through `readLangInfo` into a `LangInfo`, and `hitFlag` maps window points to its
 * cells. Each launcher test builds its own `InstalledSuite` first, so that `load` finds that
 * prefix's program folder and description through the environment the fixture sets. `choose` then
 * either records the code and starts the loader, or copies one language's files and starts the
 * host.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "language/lang_info.h"
#include "language/launcher.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/windows.h"
#include "tests/language/language_fixture.h"

namespace {

using language::LangInfo;
using languagetest::InstalledSuite;
namespace fs = std::filesystem;

// Parses description text given inline, so that tests need no file on disk.
LangInfo read(const std::string& text) {
  std::istringstream in(text);
  return language::readLangInfo(in);
}

TEST(LangInfo, TheSampleGivesTheWindowAndAGridOfFlags) {
  std::ifstream sample(std::string(LANGUAGE_SAMPLES) + "/langinfo", std::ios::binary);
  LangInfo info = language::readLangInfo(sample);
  EXPECT_FALSE(info.damaged);
  EXPECT_EQ(info.formWidth, 420);
  EXPECT_EQ(info.formHeight, 260);
  EXPECT_EQ(info.background, "background.png");
  EXPECT_EQ(info.picture, "banner.png");
  EXPECT_EQ(info.windowTitle, "Wavedesk - Sprache / Language / Langue");
  EXPECT_EQ(info.upPath, "lang\\");
  EXPECT_EQ(info.downPath, "");
  EXPECT_EQ(info.awaitedTitles[0], "Sonvia Wavedesk");
  ASSERT_EQ(info.cells.size(), 3u);
  // left = start x + column x (flag width + gap)
  EXPECT_EQ(info.cells[2].code, "3");
  EXPECT_EQ(info.cells[2].picture, "flag_fr.png");
  // The third column, index 2: 42 + 2 × (96 + 21) = 276, with the right edge at 276 + 96 = 372.
  EXPECT_EQ(info.cells[2].left, 42 + 2 * (96 + 21));
  EXPECT_EQ(info.cells[2].top, 130);
  EXPECT_EQ(info.cells[2].right, info.cells[2].left + 96);
  EXPECT_EQ(info.cells[2].bottom, 130 + 64);
}

TEST(LangInfo, GridRowsAndTheTableEndingEarly) {
  // A grid of 2 × 2 flags of 10 × 5 with a row gap of 1. Row 1 starts at 0 + 1 × (5 + 1) = 6, and
  // column 1 at 10.
  LangInfo info = read("#coloums#\n2\n#ROWS#\n2\n#FLAGSIZE_X#\n10\n#FLAGSIZE_Y#\n5\n#DISTANCE_Y#\n1\n"
                       "#FLAGS&LANGUAGES#\n1\na.png\n2\n\n3\nc.png\n4");
  EXPECT_FALSE(info.damaged);
  ASSERT_EQ(info.cells.size(), 4u);  // the fourth cell has its code but no picture line
  EXPECT_EQ(info.cells[1].picture, "");
  EXPECT_EQ(info.cells[2].top, 6);
  EXPECT_EQ(info.cells[3].left, 10);
  EXPECT_EQ(info.cells[3].code, "4");
  EXPECT_EQ(info.cells[3].picture, "");

  // The grid size must come before the table; other lines and values that are no numbers change nothing.
  info = read("junk\n#FLAGS&LANGUAGES#\n1\na.png\n#COLOUMS#\n3\n#FORMWIDTH#\nwide\n#FORMHEIGHT#\n 12.5 \n");
  EXPECT_TRUE(info.cells.empty());
  EXPECT_EQ(info.columns, 3);
  EXPECT_EQ(info.formWidth, 0);
  EXPECT_EQ(info.formHeight, 12);
}

TEST(LangInfo, DamagedFiles) {
  const char* damaged[] = {
      "#FORMWIDTH#\n#FORMHEIGHT#\n300\n",                  // a value line beginning with "#"
      "#WINDOWTITLE#\n#1 choice\n",                        //
      "#COLOUMS#\n-1\n#ROWS#\n1\n#FLAGS&LANGUAGES#\n",     // a negative grid
      "#ROWS#\n2\n#COLOUMS#\n5001\n",                      // more than 10,000 cells
      "#COLOUMS#\n32767\n#ROWS#\n32767\n#FLAGS&LANGUAGES#\n",
  };
  // 5001 columns × 2 rows is 10,002 cells, so it is damaged, while 100 × 100 = 10,000 in the next
  // line still passes.
  for (const char* text : damaged) EXPECT_TRUE(read(text).damaged) << text;
  EXPECT_FALSE(read("#COLOUMS#\n100\n#ROWS#\n100\n").damaged);
  EXPECT_FALSE(read("#COLOUMS#\n99999\n").damaged);  // does not fit 16 bits: the value is not taken
}

TEST(LangInfo, HitTestExcludesBordersAndTheLastHitCounts) {
  // Two overlapping flags (a negative gap) and a cell without a picture on top of both.
  LangInfo info = read("#COLOUMS#\n3\n#ROWS#\n1\n#FLAGSIZE_X#\n10\n#FLAGSIZE_Y#\n10\n#DISTANCE_X#\n-15\n"
                       "#STARTPOSITION_X#\n20\n#STARTPOSITION_Y#\n20\n#FLAGS&LANGUAGES#\n1\na\n2\nb\n3\n\n");
  struct Case {
    int x, y, cell;
  } cases[] = {{21, 21, 1}, {20, 25, 1}, {25, 20, -1}, {29, 29, 0}, {25, 25, 0}, {30, 25, -1},
               {16, 25, 1}, {15, 25, -1}, {14, 25, -1}, {24, 25, 1}, {25, 30, -1}};
  // Only points strictly inside a cell hit it, and only cells with a picture count. For (16,25),
  // cells 1 and 2 both contain the point, but cell 2 has no picture, so the answer is 1. At
  // (15,25), cell 1's border leaves only the pictureless cell 2, which gives −1.
  for (const Case& c : cases) EXPECT_EQ(language::hitFlag(info, c.x, c.y), c.cell) << c.x << "," << c.y;
}

TEST(Launcher, FoldersComeFromTheProgramFolderAndTheDescription) {
  InstalledSuite suite;
  language::Launcher launcher("");
  launcher.load();
  EXPECT_EQ(launcher.programFolder(), "c:\\Sonvia\\lang\\");
  EXPECT_EQ(launcher.mainFolder(), "c:\\Sonvia");
  EXPECT_EQ(launcher.windowsFolder(), "C:\\WINDOWS\\");
  EXPECT_EQ(launcher.launchFolder(), "c:\\Sonvia\\");
  EXPECT_FALSE(launcher.startsAtOnce());

  // The up path "LANG" climbs out of the "lang" folder despite its different case, giving
  // c:\Sonvia\, and the down path then adds bin\.
  suite.writeLangInfo("#EXETOCALLUPPFAD#\nLANG\n#EXETOCALLDOWNPFAD#\nbin\\\n");
  launcher.load();
  EXPECT_EQ(launcher.launchFolder(), "c:\\Sonvia\\bin\\");
  // An up path that names no folder of the program folder leaves the launch folder empty.
  suite.writeLangInfo("#EXETOCALLUPPFAD#\nnowhere\n");
  launcher.load();
  EXPECT_EQ(launcher.launchFolder(), "");
}

TEST(Launcher, AChosenLanguageStartsTheLoaderAtOnceUnlessAWindowIsAskedFor) {
  InstalledSuite suite;
  suite.program("loader");
  platform::writeFile("c:\\windows\\sonvialang.txt", "1\r\n");
  // Even with a recorded choice, these arguments make the launcher show its window rather than
  // start at once.
  for (const char* asksWindow : {"s", "M"}) {
    language::Launcher launcher(asksWindow);
    launcher.load();
    EXPECT_FALSE(launcher.startsAtOnce()) << asksWindow;
  }
  language::Launcher launcher("");
  launcher.load();
  ASSERT_TRUE(launcher.startsAtOnce());
  // Starting the loader directly returns false. The loader runs with no parameters in the suite
  // folder.
  EXPECT_FALSE(launcher.StartProgram());
  EXPECT_EQ(suite.startedLines(), "loader [] " + suite.suiteFolder().string() + "\n");
}

TEST(Launcher, AClickOnAFlagStartsTheLoaderAndRecordsTheChoice) {
  InstalledSuite suite;
  suite.program("loader");
  language::Launcher launcher("-debug \"two words\"");
  launcher.load();
  // x = 42 is the first flag's left border, so it hits nothing, while x = 43 is inside it.
  EXPECT_EQ(launcher.languageAt(42, 131), "");  // on the border
  std::string code = launcher.languageAt(43, 131);
  ASSERT_EQ(code, "1");
  // Outside an install, choosing returns false. The code is stored with a CRLF ending and the
  // loader gets the launcher's arguments.
  EXPECT_FALSE(launcher.choose(code));
  EXPECT_EQ(platform::readFile("c:\\windows\\sonvialang.txt"), "1\r\n");
  EXPECT_EQ(suite.startedLines(), "loader [-debug two words] " + suite.suiteFolder().string() + "\n");

  EXPECT_FALSE(launcher.suiteWindowShown());
  {
    // A matching class with another title does not count. The window goes away at the end of this
    // scope.
    platform::TopLevelWindow other("ThunderRT5Form", "Something else");
    EXPECT_FALSE(launcher.suiteWindowShown());
  }
  // Class and title are matched ignoring letter case.
  platform::TopLevelWindow host("thunderrt5form", "SONVIA WAVEDESK");
  EXPECT_TRUE(launcher.suiteWindowShown());
}

TEST(Launcher, ACodeThatReadsAsZeroChoosesNothing) {
  InstalledSuite suite;
  suite.writeLangInfo("#COLOUMS#\n2\n#ROWS#\n1\n#FLAGSIZE_X#\n10\n#FLAGSIZE_Y#\n10\n#DISTANCE_X#\n10\n"
                      "#FLAGS&LANGUAGES#\nx\na.png\n0\nb.png\n");
  language::Launcher launcher("");
  launcher.load();
  // Neither "x" nor "0" reads as a nonzero code, so neither cell yields a language even where its
  // flag is hit.
  EXPECT_EQ(launcher.languageAt(5, 5), "");
  EXPECT_EQ(launcher.languageAt(25, 5), "");
}

// Returns 0 when stat fails. A changed inode shows that a file was replaced, not rewritten in
// place.
ino_t inodeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(Launcher, InstallingReplacesTheLanguageFilesAndStartsTheHost) {
  InstalledSuite suite;
  suite.program("wavedesk");
  fs::create_directories(suite.suiteFolder() / "db" / "scripts" / "burn");
  const fs::path lang = suite.langFolder();
  for (const char* name : {"texte.en", "texte.de", "2language", "2workmodel.pyc", "2Sonvia.hlp", "1Sonvia.hlp",
                           "3Sonvia.hlp"})
    testsupport::TempPrefix::touch(lang / name, name);
  // An identical file already there is replaced all the same.
  testsupport::TempPrefix::touch(suite.suiteFolder() / "language", "2language");
  ino_t before = inodeOf(suite.suiteFolder() / "language");
  testsupport::TempPrefix::touch(suite.suiteFolder() / "Sonvia.hlp", "the user's own");

  // The argument "m" puts the launcher into install mode, where choosing copies files instead of
  // recording the code.
  language::Launcher launcher("m");
  launcher.load();
  EXPECT_TRUE(launcher.installing());
  // The files with digit 2 are copied to their places without the digit: texte.en becomes
  // texte.txt. The user's own Sonvia.hlp is overwritten, and each numbered help file is kept in
  // the language folder under its language suffix.
  EXPECT_TRUE(launcher.choose("4"));  // any code but 1 and 3 installs English
  auto content = [&](const fs::path& file) { return platform::readFile(file.string()).value_or("(none)"); };
  EXPECT_EQ(content(suite.suiteFolder() / "texte.txt"), "texte.en");
  EXPECT_EQ(content(suite.suiteFolder() / "language"), "2language");
  EXPECT_NE(inodeOf(suite.suiteFolder() / "language"), before);
  EXPECT_EQ(content(suite.suiteFolder() / "db" / "scripts" / "burn" / "workmodel.pyc"), "2workmodel.pyc");
  EXPECT_EQ(content(suite.suiteFolder() / "Sonvia.hlp"), "2Sonvia.hlp");
  EXPECT_EQ(content(lang / "Sonvia.hlp.de"), "1Sonvia.hlp");
  EXPECT_EQ(content(lang / "Sonvia.hlp.fr"), "3Sonvia.hlp");
  EXPECT_EQ(content(lang / "Sonvia.hlp.en"), "2Sonvia.hlp");
  // Installing writes no recorded choice.
  EXPECT_FALSE(platform::fileExists("c:\\windows\\sonvialang.txt"));
  // The host starts in the launch folder given without its final "\".
  EXPECT_EQ(suite.startedLines(), "wavedesk [] " + suite.suiteFolder().string() + "\n");

  // Codes 1 and 3 map to their own files; any other code falls back to digit 2.
  EXPECT_EQ(language::languageFilesFor("1").suffix, std::string("de"));
  EXPECT_EQ(language::languageFilesFor("3").digit, '3');
  EXPECT_EQ(language::languageFilesFor("x").digit, '2');
}

}  // namespace
