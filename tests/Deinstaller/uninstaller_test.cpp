/*
 * Tests the uninstaller against a fake install under a temporary prefix. The fixture writes the
 * suite's files, its lists, its install log and a script; the tests queue dialog answers and often
 * switch to the virtual clock. The last test spawns the built program and lets its batch file
 * finish. The checks cover the order of the file, folder and hard-delete sets, the batch file's
 * text, files held open, hostile lists, and what survives.
 */
#include "Deinstaller/uninstaller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/program_groups.h"
#include "tests/support/temp_prefix.h"

// The test's own environment, copied for the spawned program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::TempPrefix;

// The suite installed in c:\Program Files\Sonvia with its uninstaller in Deinst\, as the installer
// leaves it: its log, a list of files, a list of folders, a program group, and what the user added.
class InstalledSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every file that the lists, the log or the script name is created, so each removal can be
    // checked.
    for (const char* file : {"wavedesk", "loader", "texte.txt", "db/scripts/burn/workmodel.pyc", "Plugins/fx.dll",
                             "lang/language", "lang/langinfo", "Deinst/Deinstaller", "Deinst/deinst.pif"})
      TempPrefix::touch(suite() / file);
    TempPrefix::touch(suite() / "data" / "song.mp3");  // the user's own, in a folder the script names
    TempPrefix::touch(prefix.driveC() / "windows" / "sonvialang.txt");
    TempPrefix::touch(prefix.driveC() / "windows" / "qmx_kom.dll");
    TempPrefix::touch(prefix.driveC() / "windows" / "system" / "shared.dll");
    TempPrefix::touch(prefix.driveC() / "keep.txt");
    // Two program groups, only one of them named in the script, so the other must survive.
    platform::addProgramItem("Sonvia Wavedesk", "c:\\Program Files\\Sonvia\\lang\\language", "Wavedesk");
    platform::addProgramItem("Other", "c:\\other", "Other");

    write("files.lst", "..\\loader\r\n..\\texte.txt\r\n..\\lang\\language\r\n..\\..\\..\\..\\etc\\passwd\r\n"
                       "DEINST.PIF\r\ndeinst.bat\r\n");
    write("dirs.lst", "c:\\Program Files\\Sonvia\\lang\r\nc:\\Program Files\\Sonvia\\Plugins\r\n");
    // File Copy lines feed the file set and Made Dir lines the folder set; shared.dll lies outside
    // the suite and is expected to stay.
    write("install.log", "Installation log\r\nMade Dir: c:\\Program Files\\Sonvia\\db\r\n"
                         "Made Dir: c:\\Program Files\\Sonvia\\db\\scripts\r\n"
                         "Made Dir: c:\\Program Files\\Sonvia\\db\\scripts\\burn\r\n"
                         "File Copy: c:\\Program Files\\Sonvia\\db\\scripts\\burn\\workmodel.pyc\r\n"
                         "File Copy: C:\\Windows\\System\\shared.dll\r\n"
                         "File Copy: c:\\Program Files\\Sonvia\\Plugins\\fx.dll\r\n");
    // The script mixes good and bad entries: a list file that is missing, a hard delete above the
    // root, ".." as a group name, and three language blocks.
    write("detext", "#DELETE_ADDITIONAL_FILE\r\n..\\data\\\r\n..\\lang\\langinfo\r\n#DELETE_WINDOWS_FILE\r\n"
                    "sonvialang.txt\r\n#DELETE_SYSTEM_FILE\r\nqmx_kom.dll\r\n#USE_FILELIST\r\nfiles.lst\r\nmissing.lst\r\n"
                    "#USE_DIRLIST\r\nc:\\Program Files\\Sonvia\\Deinst\\dirs.lst\r\n#DELETE_HARD\r\n..\\..\\..\\..\\x\r\n"
                    "..\\wavedesk\r\nDeinstaller\r\n#USE_UNINSTALLLOG\r\ninstall.log\r\n#DELETE_PROGRAMMGRUPPE\r\n"
                    "Sonvia Wavedesk\r\n..\r\n#DELETE_ICON\r\nWavedesk\r\n#LANGUAGES\r\n"
                    "#1\r\nSonvia wirklich entfernen?\r\nFertig.\r\n#2\r\nRemove Sonvia?\r\nDone.\r\n"
                    "#3\r\nSupprimer Sonvia ?\r\nTermine.\r\n");
    ::setenv("WAVEDESK_PROGRAM_DIR", (suite() / "Deinst").c_str(), 1);
    platform::clearDialogAnswers();
    platform::setDefaultLanguageId(0x0C0A);  // Spanish: the texts of block 2
  }
  void TearDown() override {
    ::unsetenv("WAVEDESK_PROGRAM_DIR");
    platform::setDefaultLanguageId(0);
    platform::clearDialogAnswers();
  }

  fs::path suite() const { return prefix.driveC() / "Program Files" / "Sonvia"; }
  void write(const char* name, const std::string& text) const { TempPrefix::touch(suite() / "Deinst" / name, text); }
  // The batch file's text, or "(none)" when it was never written.
  std::string batch() const { return platform::readFile((suite() / "Deinst" / "deinst.bat").string()).value_or("(none)"); }

  TempPrefix prefix;
};

// One labelled loop per hard delete, in hardDeleteSet order, with labels a then b.
const char kHardDeletes[] =
    "echo off\r\n:a\r\ndel c:\\Program Files\\Sonvia\\wavedesk\r\nif exist c:\\Program Files\\Sonvia\\wavedesk goto a\r\n"
    "echo off\r\n:b\r\ndel c:\\Program Files\\Sonvia\\Deinst\\Deinstaller\r\n"
    "if exist c:\\Program Files\\Sonvia\\Deinst\\Deinstaller goto b\r\n";

TEST_F(InstalledSuite, TheSetsFollowTheScriptInItsOrder) {
  platform::queueDialogAnswer(platform::DialogKind::Message, "yes");
  deinstaller::Uninstaller uninstaller;
  ASSERT_TRUE(uninstaller.ReadScript());
  EXPECT_EQ(uninstaller.folder(), "c:\\Program Files\\Sonvia\\Deinst\\");
  EXPECT_EQ(uninstaller.question(), "Remove Sonvia?");
  EXPECT_EQ(uninstaller.closingMessage(), "Done.");
  const std::string s = "c:\\Program Files\\Sonvia\\";
  EXPECT_EQ(uninstaller.fileSet(),
            (std::vector<std::string>{s + "lang\\langinfo", "C:\\WINDOWS\\sonvialang.txt", "C:\\WINDOWS\\qmx_kom.dll",
                                      s + "loader", s + "texte.txt", s + "lang\\language", s + "Deinst\\DEINST.PIF",
                                      s + "Deinst\\deinst.bat",
                                      s + "db\\scripts\\burn\\workmodel.pyc", s + "Plugins\\fx.dll"}));
  // The folder set follows the same order: the additional folder, the folder list, then the log's
  // made folders.
  EXPECT_EQ(uninstaller.folderSet(), (std::vector<std::string>{s + "data\\", s + "lang", s + "Plugins", s + "db",
                                                               s + "db\\scripts", s + "db\\scripts\\burn"}));
  // The entry that climbs above the drive's root is dropped.
  EXPECT_EQ(uninstaller.hardDeleteSet(), (std::vector<std::string>{s + "wavedesk", s + "Deinst\\Deinstaller"}));
}

TEST_F(InstalledSuite, RemovesTheSuiteAndLeavesABatchFileForTheRest) {
  platform::useVirtualClock();
  // An older, longer batch file leaves nothing of itself.
  write("deinst.bat", std::string(5000, 'x'));
  // This id selects block 1, whose texts are checked at the end.
  platform::setDefaultLanguageId(0x0407);
  platform::queueDialogAnswer(platform::DialogKind::Message, "yes");
  platform::queueDialogAnswer(platform::DialogKind::Message, "ok");
  deinstaller::Uninstaller uninstaller;
  ASSERT_TRUE(uninstaller.ReadScript());
  uninstaller.RunUninstall();
  platform::useRealClock();

  // Expected batch: the hard deletes, an rd for the data folder that the user's song keeps full,
  // and a last line that deletes the batch file and its pif and climbs out, removing each folder.
  EXPECT_EQ(batch(), std::string(kHardDeletes) + "rd \"c:\\Program Files\\Sonvia\\data\"\r\n" +
                         "del deinst.pif | del deinst.bat | cd.. | rd Deinst | cd.. | rd Sonvia | cd.. | rd Program Files");
  for (const char* gone : {"loader", "texte.txt", "lang", "Plugins", "db"}) EXPECT_FALSE(fs::exists(suite() / gone)) << gone;
  // The user's file in a named folder stays; only its folder goes to the batch file.
  EXPECT_TRUE(fs::exists(suite() / "data" / "song.mp3"));
  EXPECT_TRUE(fs::exists(suite() / "wavedesk"));  // hard deletes are the batch file's
  EXPECT_TRUE(fs::exists(suite() / "Deinst" / "deinst.pif"));
  EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "sonvialang.txt"));
  EXPECT_FALSE(fs::exists(prefix.driveC() / "windows" / "qmx_kom.dll"));
  // A logged copy outside the suite's folder is not removed.
  EXPECT_TRUE(fs::exists(prefix.driveC() / "windows" / "system" / "shared.dll"));
  EXPECT_TRUE(fs::exists(prefix.driveC() / "keep.txt"));
  fs::path groups = prefix.driveC() / "windows" / "Start Menu" / "Programs";
  EXPECT_FALSE(fs::exists(groups / "Sonvia Wavedesk"));
  EXPECT_TRUE(fs::exists(groups / "Other" / "Other.desktop"));

  EXPECT_EQ(uninstaller.question(), "Sonvia wirklich entfernen?");
  EXPECT_EQ(uninstaller.closingMessage(), "Fertig.");
}

TEST_F(InstalledSuite, AnsweringNoRemovesNothing) {
  platform::queueDialogAnswer(platform::DialogKind::Message, "no");
  deinstaller::Uninstaller uninstaller;
  EXPECT_FALSE(uninstaller.ReadScript());
  EXPECT_TRUE(uninstaller.fileSet().empty());
  EXPECT_FALSE(fs::exists(suite() / "Deinst" / "deinst.bat"));
  EXPECT_TRUE(fs::exists(suite() / "loader"));
}

TEST_F(InstalledSuite, AFileHeldLongerThanWaitKillWaitsGoesToTheBatchFile) {
  platform::useVirtualClock();
  platform::queueDialogAnswer(platform::DialogKind::Message, "yes");
  deinstaller::Uninstaller uninstaller;
  ASSERT_TRUE(uninstaller.ReadScript());
  // texte.txt is let go after 300 ms, the language program only after two seconds.
  int64_t start = platform::nowMs();
  // The hook fails until its file's hold time has passed on the virtual clock, so the
  // uninstaller's wait lies between 300 ms and 2 s.
  uninstaller.deleteFile = [&](const std::string& path) {
    int64_t held = path.ends_with("texte.txt") ? 300 : path.ends_with("language") ? 2000 : 0;
    return platform::nowMs() - start >= held && platform::deleteFile(path);
  };
  uninstaller.RunUninstall();
  platform::useRealClock();
  // The file held too long becomes a quoted del line, and its folder an rd line.
  EXPECT_NE(batch().find("del \"c:\\Program Files\\Sonvia\\lang\\language\"\r\n"), std::string::npos) << batch();
  EXPECT_NE(batch().find("rd \"c:\\Program Files\\Sonvia\\lang\"\r\n"), std::string::npos) << batch();
  // texte.txt was let go in time, so the batch file does not name it.
  EXPECT_EQ(batch().find("texte.txt"), std::string::npos) << batch();
  EXPECT_FALSE(fs::exists(suite() / "texte.txt"));
  EXPECT_TRUE(fs::exists(suite() / "lang" / "language"));
}

TEST_F(InstalledSuite, BadListsAndLogsRemoveOnlyWhatTheyName) {
  platform::useVirtualClock();
  // A 10,000-character path under the suite's folder, for the log.
  std::string longPath = "c:\\Program Files\\Sonvia\\" + std::string(10000, 'x');
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL; the lines hold high bytes, bare carriage returns and a
  // climb far above the root.
  std::string garbage = "\0\xFF\x01#\r\n\r\r\n\x80\xFE\\..\\..\\..\\..\\..\\..\r\n"s;
  write("files.lst", "files.lst\r\n" + garbage + "..\\loader\r\n");
  // A list that is a device would deliver lines without end.
  write("detext", "#USE_DIRLIST\r\n/dev/zero\r\n#USE_FILELIST\r\n..\\..\\..\\..\\dev\\zero\r\n" +
                      platform::readFile((suite() / "Deinst" / "detext").string()).value_or(""));
  write("install.log", "File Copy: " + longPath + "\r\nMade Dir: " + longPath + "\r\n" + garbage);
  platform::queueDialogAnswer(platform::DialogKind::Message, "yes");
  deinstaller::Uninstaller uninstaller;
  ASSERT_TRUE(uninstaller.ReadScript());
  uninstaller.RunUninstall();
  platform::useRealClock();
  EXPECT_FALSE(fs::exists(suite() / "loader"));
  EXPECT_FALSE(fs::exists(suite() / "Deinst" / "files.lst"));  // it names itself
  EXPECT_TRUE(fs::exists(suite() / "data" / "song.mp3"));
  // detext is named by no entry here, so it stays.
  EXPECT_TRUE(fs::exists(suite() / "Deinst" / "detext"));
  EXPECT_TRUE(fs::exists(prefix.driveC() / "keep.txt"));
  EXPECT_TRUE(fs::exists(prefix.driveC() / "windows" / "system" / "shared.dll"));
}

// The uninstaller as a person runs it: the program copied into the suite's folder, the questions answered
// through the environment, and its batch file run through the platform at the end.
TEST_F(InstalledSuite, TheProgramRemovesTheSuiteWithItsBatchFile) {
  ::unsetenv("WAVEDESK_PROGRAM_DIR");
  fs::copy_file(std::string(WAVEDESK_BIN_DIR) + "/Deinstaller", suite() / "Deinst" / "Deinstaller",
                fs::copy_options::overwrite_existing);
  // The script also names its own files, and starts the batch file at the end.
  std::string script = platform::readFile((suite() / "Deinst" / "detext").string()).value_or("");
  // The added sections name the script and its lists as additional files, and the batch file as
  // the program to run at the end.
  write("detext", "#EXECUTE_PROGRAM_END\r\ndeinst.bat\r\n#DELETE_ADDITIONAL_FILE\r\ndetext\r\nfiles.lst\r\n"
                  "dirs.lst\r\ninstall.log\r\n" + script);
  std::string program = (suite() / "Deinst" / "Deinstaller").string();
  fs::path errors = prefix.root() / "deinstaller.err";
  std::vector<std::string> env;
  // The environment is passed on without DISPLAY, plus the prefix, the two dialog answers in
  // order, and an id whose block holds the English texts.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  env.push_back("WAVEDESK_PREFIX=" + prefix.root().string());
  env.push_back("WAVEDESK_ANSWERS=yes,ok");
  env.push_back("WAVEDESK_LANGID=0x0409");
  std::vector<char*> argv{program.data(), nullptr}, envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin is empty and stderr goes to a file, where the program records each dialog.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // One line per dialog: its kind, title, text and the answer given.
  EXPECT_EQ(platform::readFile(errors.string()), "message \"Sonvia Deinstallation\" \"Remove Sonvia?\" yes\n"
                                                 "message \"Sonvia Deinstallation\" \"Done.\" ok\n");

  // The batch file runs on after the program has ended: it takes the hard deletes and the folders.
  for (int i = 0; i < 1000 && fs::exists(suite() / "Deinst"); ++i) platform::sleepMs(10);
  EXPECT_FALSE(fs::exists(suite() / "Deinst"));
  EXPECT_FALSE(fs::exists(suite() / "wavedesk"));
  // What is left is the user's own, and the folders that hold it.
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(prefix.driveC() / "Program Files"))
    left.push_back(entry.path().lexically_relative(prefix.driveC()).string());
  // Sorted, since the directory walk has no fixed order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Program Files/Sonvia", "Program Files/Sonvia/data",
                                            "Program Files/Sonvia/data/song.mp3"}));
}

}  // namespace
