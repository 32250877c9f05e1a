// The data disc and disc copy flows of the burn component, with the real engine (image writer) from the
// program folder. The component's timers run on the virtual clock; the engine writes in real time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "platform/files.h"
#include "taskhost/brennvorstufe.h"
#include "taskhost/iso_list.h"
#include "tests/support/burn_component.h"
#include "tests/support/cd_image.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace fs = std::filesystem;
using taskhost::brennvorstufe;
using testsupport::TempPrefix;

// Drive E is shown as a CD drive backed by discs/src.cue under the prefix root, which
// CopiesADiscTrackForTrackOnceForEveryCopy writes.
constexpr char kIni[] = "[writer]\nfolder = c:\\writer\\\ncapacity = 74\n[drives]\ne = discs/src.cue, cdrom\n";

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Binary mode, so file contents and image bytes compare exactly.
  return {std::istreambuf_iterator<char>(in), {}};
}

// Maps each regular file's path relative to root to its contents; folders and links are left out.
// On this host the paths use forward slashes, so keys look like A/B/f4.dat.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readAll(entry.path());
  return files;
}

// The files of an ISO image as xorriso extracts them.
std::map<std::string, std::string> filesOnDisc(const fs::path& image) {
  // The files are extracted next to the image and removed again afterwards, so the writer folder
  // keeps only the discs.
  const fs::path out = image.parent_path() / "extracted";
  const std::string command =
      "xorriso -osirrox on -indev '" + image.string() + "' -extract / '" + out.string() + "' >/dev/null 2>&1";
  // If xorriso fails, the result is an empty map, so any comparison with expected files fails
  // instead of the test stopping.
  if (std::system(command.c_str()) != 0) return {};
  auto files = treeOf(out);
  fs::remove_all(out);
  return files;
}

class DataBurn : public testsupport::BurnComponentTest {
 protected:
  DataBurn() : BurnComponentTest(kIni) { fs::create_directories(files()); }

  fs::path files() const { return prefix_.driveC() / "files"; }

  // Writes a source line and a target folder line per entry, each ending in CRLF. With
  // lastHasNoFolder, the file ends right after the last source line. A separate name keeps a list
  // that an earlier call has written.
  std::string isoList(const std::vector<std::pair<std::string, std::string>>& entries, bool lastHasNoFolder = false,
                      const std::string& name = "job.lst") {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
      text += entries[i].first + "\r\n";
      if (!(lastHasNoFolder && i + 1 == entries.size())) text += entries[i].second + "\r\n";
    }
    TempPrefix::touch(files() / name, text);
    return "c:\\files\\" + name;
  }
};

TEST(IsoList, ReadsPairsAndKeepsEveryTargetInsideTheDisc) {
  // The three line endings CRLF, LF and CR are mixed, and the last entry has no folder line.
  std::istringstream in("c:\\a.txt\r\n\\Music\\Live\r\nc:\\b.txt\nMusic\rc:\\c.txt");
  const auto entries = taskhost::readIsoList(in);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].source, "c:\\b.txt");
  EXPECT_EQ(entries[1].targetFolder, "Music");
  EXPECT_EQ(entries[2].targetFolder, "") << "a missing second line is the root";

  // Accepted folders are normalised: an empty folder and "\" both become the root "", forward
  // slashes and a trailing separator become "\A\B", and "." is dropped. Any "..", even one that
  // stays inside, as well as a drive letter, a UNC path or a control character, yields no folder.
  const std::vector<std::pair<std::string, std::optional<std::string>>> folders = {
      {"", ""},          {"\\", ""},           {"\\A\\B", "\\A\\B"}, {"A/B\\", "\\A\\B"}, {"\\A\\.\\B", "\\A\\B"},
      {"\\..\\..\\x", {}}, {"\\A\\..\\B", {}}, {"c:\\x", {}},        {"\\\\server\\x", {}}, {"\\a\tb", {}},
  };
  for (const auto& [folder, expected] : folders) EXPECT_EQ(taskhost::discFolder(folder), expected) << folder;
}

TEST_F(DataBurn, StagesTheListedTreeAndWritesItsImageToADisc) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::map<std::string, std::string> expected;
  for (int i = 1; i <= 8; ++i) {
    const std::string name = "f" + std::to_string(i) + ".dat";
    // File i holds 1000 × i + 7 bytes of the letter 'a' + i, so every file differs in both size
    // and contents.
    TempPrefix::touch(files() / name, std::string(1000 * i + 7, static_cast<char>('a' + i)));
    // Files 1 to 3 go to the root, 4 to 6 to \A\B, and 7 and 8 to a folder whose last character is
    // the single byte 0xE9; on the disc that folder is expected under the name written as Café.
    const std::string folder = i <= 3 ? "" : i <= 6 ? "\\A\\B" : "\\Caf\xE9";
    entries.push_back({"c:\\files\\" + name, folder});
    expected[(i <= 3 ? "" : i <= 6 ? "A/B/" : "Café/") + name] = readAll(files() / name);
  }
  // Skipped: a missing source, a folder as source, and targets that would leave the disc's root.
  TempPrefix::touch(files() / "escape.dat", "out");
  // The skipped entries are placed between valid ones, so staging has to pass over them in the
  // middle of the list.
  entries.insert(entries.begin() + 2, {"c:\\files\\missing.dat", ""});
  entries.insert(entries.begin() + 4, {"c:\\files", ""});
  entries.push_back({"c:\\files\\escape.dat", "\\..\\..\\..\\x"});
  entries.push_back({"c:\\files\\escape.dat", "c:\\x"});
  component_->lstfile = isoList(entries);
  component_->Platz = "1000";  // kilobytes the job needs: far less than a blank holds
  component_->cdtitel = "Backup";
  component_->ISObrennen_Click();
  ASSERT_TRUE(runJob());
  EXPECT_EQ(component_->status(), "1");
  EXPECT_EQ(component_->kopien, "2") << "the image pass comes before the one disc";
  EXPECT_EQ(discs(), std::vector<std::string>{"disc001.iso"});
  EXPECT_EQ(filesOnDisc(writer() / "disc001.iso"), expected);
  // The escaping target created nothing on drive C.
  EXPECT_FALSE(fs::exists(prefix_.driveC() / "x"));
  EXPECT_FALSE(fs::exists(working()));

  // Staging counts 150 per mille in eight equal steps and asks for a status after the 4th and 8th file.
  const std::vector<int32_t> steps = {19, 38, 56, 75, 94, 112, 131, 150};
  auto at = std::search(shown_.begin(), shown_.end(), steps.begin(), steps.end());
  EXPECT_NE(at, shown_.end());
  EXPECT_EQ(statusCalls_, 2);
  EXPECT_TRUE(std::is_sorted(shown_.begin(), shown_.end()));
}

TEST_F(DataBurn, OnTheFlyWritesEveryCopyFromTheTreeAndWaitsForBlanks) {
  TempPrefix::touch(files() / "a.txt", "alpha");
  TempPrefix::touch(writer() / "blanks", "1");
  // The one entry has no folder line, so it belongs in the root.
  component_->lstfile = isoList({{"c:\\files\\a.txt", "\\Docs"}}, true);
  component_->onfly = true;
  component_->kopien = "2";
  bool waited = false;
  putInABlankWhenWaiting(waited);
  component_->ISObrennen_Click();
  ASSERT_TRUE(runJob());
  EXPECT_EQ(component_->status(), "1");
  // Unlike a job staged into an image first, on the fly adds no image pass, so the copy count
  // stays 2.
  EXPECT_EQ(component_->kopien, "2");
  EXPECT_TRUE(waited);
  EXPECT_EQ(discs(), (std::vector<std::string>{"disc001.iso", "disc002.iso"}));
  // The last entry had no folder line: it goes to the root.
  EXPECT_EQ(filesOnDisc(writer() / "disc002.iso"), (std::map<std::string, std::string>{{"a.txt", "alpha"}}));
}

TEST_F(DataBurn, JobsThatCannotBurnEndAt1000AndLeaveNoDisc) {
  TempPrefix::touch(files() / "a.txt", "alpha");
  struct Case {
    const char* name;
    std::string ini;
    std::string list;
    std::string platz;
    const char* status;
  };
  const Case cases[] = {
      {"no writer", "[drives]\n", isoList({{"c:\\files\\a.txt", ""}}, false, "1.lst"), "0", "2"},
      {"no list file", kIni, "c:\\files\\none.lst", "0", "2"},
      {"no source exists", kIni, isoList({{"c:\\files\\gone.txt", ""}}, false, "2.lst"), "0", "2"},
      {"more than a blank holds", kIni, isoList({{"c:\\files\\a.txt", ""}}, false, "3.lst"), "700000", "5"},
  };
  for (const Case& c : cases) {
    prefix_.writeIni(c.ini);
    component_->lstfile = c.list;
    component_->Platz = c.platz;
    component_->kopien = "1";
    component_->ISObrennen_Click();
    ASSERT_TRUE(runJob()) << c.name;
    EXPECT_EQ(component_->status(), c.status) << c.name;
    EXPECT_EQ(component_->errorCode(), 200 + std::stoi(c.status)) << c.name;
    EXPECT_EQ(discs(), std::vector<std::string>{}) << c.name;
    EXPECT_FALSE(component_->running()) << c.name;
  }
}

TEST_F(DataBurn, ACancelWhileStagingStopsCopyingIntoTheRemovedFolder) {
  std::vector<std::pair<std::string, std::string>> entries;
  // Twelve files all go into \Sub, enough that staging is not finished when the cancel comes.
  for (int i = 0; i < 12; ++i) {
    TempPrefix::touch(files() / ("f" + std::to_string(i)), "data");
    entries.push_back({"c:\\files\\f" + std::to_string(i), "\\Sub"});
  }
  component_->lstfile = isoList(entries);
  onStatus_ = [&] { component_->cancel_Click(); };  // after the 4th file
  component_->ISObrennen_Click();
  ASSERT_TRUE(runJob());
  platform::run(1000);
  EXPECT_EQ(component_->status(), "2");
  // One status call means staging stopped before the 8th file, where the second call would come.
  EXPECT_EQ(statusCalls_, 1);
  EXPECT_FALSE(fs::exists(working())) << "nothing was copied after the cancel";
  EXPECT_EQ(discs(), std::vector<std::string>{});
  EXPECT_FALSE(component_->running());
}

// Staging shares the bytes of the user's files instead of copying them: the job must leave them as they
// were, and a file written to after it was staged must not reach the disc.
TEST_F(DataBurn, StagingLeavesTheSourcesAsTheyAreAndNoticesOnesChangedAfterwards) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 6; ++i) {
    const fs::path file = files() / ("f" + std::to_string(i) + ".dat");
    TempPrefix::touch(file, std::string(3000, static_cast<char>('a' + i)));
    // Every source gets the same fixed past modification time, so a changed time would show and
    // staging must leave it as it is.
    const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimes(file.c_str(), past);
    entries.push_back({"c:\\files\\f" + std::to_string(i) + ".dat", "\\D"});
  }
  // A read-only source must still be staged, and must stay read-only.
  fs::permissions(files() / "f0.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  entries.push_back({"c:\\files\\f2.dat", "\\Again"});  // one file staged twice
  component_->lstfile = isoList(entries);
  component_->ISObrennen_Click();
  ASSERT_TRUE(runJob());
  EXPECT_EQ(component_->status(), "1");
  // Six files, plus the second staging of f2, make seven files on the disc.
  EXPECT_EQ(filesOnDisc(writer() / "disc001.iso").size(), 7u);
  for (int i = 0; i < 6; ++i) {
    const fs::path file = files() / ("f" + std::to_string(i) + ".dat");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // A link count of 1 shows that the name staging added is gone again.
    EXPECT_EQ(info.st_nlink, 1u) << "the staged name is gone with the working folder";
    EXPECT_EQ(info.st_mtime, 1000000000);
    EXPECT_EQ(readAll(file), std::string(3000, static_cast<char>('a' + i)));
  }
  EXPECT_EQ(fs::status(files() / "f0.dat").permissions() & fs::perms::owner_write, fs::perms::none)
      << "a read-only source stays read-only";

  // The writer folder is emptied, so the second run can be checked for writing no disc at all.
  fs::remove_all(writer());
  // After the 4th file is staged the 1st is written to.
  onStatus_ = [&] { std::fstream(files() / "f1.dat", std::ios::in | std::ios::out | std::ios::binary) << "changed"; };
  component_->ISObrennen_Click();
  ASSERT_TRUE(runJob());
  EXPECT_EQ(component_->status(), "2");
  EXPECT_EQ(discs(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(working()));
}

TEST_F(DataBurn, CopiesADiscTrackForTrackOnceForEveryCopy) {
  // A source disc with three tracks, the second of them a data track.
  const auto source = testsupport::writeCdImage(prefix_.root() / "discs", "src", {{300}, {200, 0, true}, {150, 75}});
  TempPrefix::touch(writer() / "blanks", "1");
  component_->kopien = "2";
  bool waited = false;
  putInABlankWhenWaiting(waited);
  component_->kopieren_Click();
  ASSERT_TRUE(runJob());
  EXPECT_EQ(component_->status(), "1");
  EXPECT_TRUE(waited);
  EXPECT_EQ(discs(), (std::vector<std::string>{"disc001.bin", "disc001.cue", "disc002.bin", "disc002.cue"}));
  EXPECT_TRUE(readAll(writer() / "disc001.bin") == readAll(source.bin));
  EXPECT_TRUE(readAll(writer() / "disc002.bin") == readAll(source.bin));
  // The data track is written as a MODE1/2352 track in the copy's cue sheet.
  EXPECT_NE(readAll(writer() / "disc001.cue").find("TRACK 02 MODE1/2352"), std::string::npos);
  EXPECT_FALSE(fs::exists(working())) << "the copied image goes with the working folder";
  // The read pass and the two copies share the bar in thirds.
  EXPECT_TRUE(std::is_sorted(shown_.begin(), shown_.end()));
  // The bar ends at 1000 once the read pass and both copies are done.
  EXPECT_EQ(shown_.back(), 1000);
}

TEST_F(DataBurn, ACopyWithoutASourceDiscEndsFailed) {
  // No source image is written here, so the copy fails inside the click itself: the status, the
  // bar and running are all settled before any loop runs.
  component_->kopieren_Click();
  EXPECT_EQ(component_->status(), "2");
  EXPECT_EQ(component_->promille(), "1000");
  EXPECT_FALSE(component_->running());
}

}  // namespace
