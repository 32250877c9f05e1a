/*
 * Tests the Windows-style file layer on a temporary prefix, where drive paths match host files
 * under drive C without regard to case. It covers existence, length, attribute bits, delete,
 * rename, copy, replace, link-or-copy, folder creation and removal, wildcard listing, the sorted
 * folder walk and file identity. The Files fixture gives each test a fresh TempPrefix and its
 * drive C folder c. Setup through std::filesystem and calls through platform:: therefore see the
 * same files.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/without_file_rights.h"

namespace fs = std::filesystem;
using testsupport::TempPrefix;

namespace {

class Files : public ::testing::Test {
 protected:
  TempPrefix prefix;
  // Must stay declared after prefix, since members are initialised in declaration order and
  // driveC() needs the prefix to exist.
  fs::path c = prefix.driveC();
};

TEST_F(Files, ExistenceLengthAndAttributes) {
  TempPrefix::touch(c / "Music" / "a.mp3", "12345");
  TempPrefix::touch(c / "Music" / ".hidden", "");
  EXPECT_TRUE(platform::fileExists("c:\\MUSIC\\A.MP3"));
  EXPECT_FALSE(platform::fileExists("c:\\music"));
  EXPECT_TRUE(platform::folderExists("c:\\music\\"));
  EXPECT_FALSE(platform::folderExists("c:\\music\\a.mp3"));
  EXPECT_EQ(platform::fileLength("c:\\music\\a.mp3"), 5u);
  // A missing file yields a false value, not a length of 0.
  EXPECT_FALSE(platform::fileLength("c:\\music\\none.mp3"));
  EXPECT_EQ(platform::attributes("c:\\music"), platform::kAttrDirectory);
  // A plain file reports kAttrArchive, and a name starting with a dot adds kAttrHidden. A folder
  // reports kAttrDirectory alone.
  EXPECT_EQ(platform::attributes("c:\\music\\.hidden"), platform::kAttrArchive | platform::kAttrHidden);

  // Setting read-only keeps the archive bit. kAttrNormal then clears read-only and leaves only
  // kAttrArchive, and a missing path fails.
  ASSERT_TRUE(platform::setAttributes("c:\\music\\a.mp3", platform::kAttrReadOnly));
  EXPECT_EQ(platform::attributes("c:\\music\\a.mp3"), platform::kAttrArchive | platform::kAttrReadOnly);
  ASSERT_TRUE(platform::setAttributes("c:\\music\\a.mp3", platform::kAttrNormal));
  EXPECT_EQ(platform::attributes("c:\\music\\a.mp3"), platform::kAttrArchive);
  EXPECT_FALSE(platform::setAttributes("c:\\music\\none", platform::kAttrNormal));
}

// Deletion is refused while the read-only bit is set, even under a differently cased name. It
// succeeds once the bit is cleared. Deleting the same file again fails, and so does deleting a
// folder.
TEST_F(Files, ReadOnlyFilesRefuseDeletionUntilCleared) {
  TempPrefix::touch(c / "t.wav");
  ASSERT_TRUE(platform::setAttributes("c:\\t.wav", platform::kAttrReadOnly));
  EXPECT_FALSE(platform::deleteFile("c:\\T.WAV"));
  EXPECT_TRUE(platform::fileExists("c:\\t.wav"));
  ASSERT_TRUE(platform::setAttributes("c:\\t.wav", platform::kAttrNormal));
  EXPECT_TRUE(platform::deleteFile("c:\\T.WAV"));
  EXPECT_FALSE(platform::fileExists("c:\\t.wav"));
  EXPECT_FALSE(platform::deleteFile("c:\\t.wav"));
  EXPECT_FALSE(platform::deleteFile("c:\\windows"));
}

TEST_F(Files, RenameCopyAndReplace) {
  TempPrefix::touch(c / "a.txt", "new");
  TempPrefix::touch(c / "b.txt", "old");
  EXPECT_FALSE(platform::renameFile("c:\\a.txt", "c:\\b.txt"));  // target exists
  EXPECT_TRUE(platform::renameFile("c:\\a.txt", "c:\\A.TXT"));   // only the case changes
  EXPECT_TRUE(platform::copyFile("c:\\a.txt", "c:\\b.txt"));
  EXPECT_EQ(platform::readFile("c:\\b.txt"), "new");
  // With the overwrite flag false, copying onto an existing file fails. A missing source fails as
  // well, and b.txt keeps its content.
  EXPECT_FALSE(platform::copyFile("c:\\a.txt", "c:\\b.txt", false));
  EXPECT_FALSE(platform::copyFile("c:\\none.txt", "c:\\b.txt"));
  EXPECT_EQ(platform::readFile("c:\\b.txt"), "new");
  ASSERT_TRUE(platform::writeFile("c:\\c.txt", "third"));
  // replaceFile moves c.txt over b.txt, so b.txt takes the new content and the source name is
  // gone.
  EXPECT_TRUE(platform::replaceFile("c:\\c.txt", "c:\\b.txt"));
  EXPECT_EQ(platform::readFile("c:\\b.txt"), "third");
  EXPECT_FALSE(platform::fileExists("c:\\c.txt"));
  EXPECT_TRUE(platform::renameFile("c:\\b.txt", "c:\\d.txt"));
  // The listing keeps the case given by the case-only rename, and sorts A.TXT before d.txt.
  EXPECT_EQ(platform::listDirectory("c:\\*.txt"), (std::vector<std::string>{"A.TXT", "d.txt"}));
}

// fileIdentity follows links by default, so both the hard link and the symlink match a. With
// Links::NotFollowed the symlink is seen as a Link of its own, not the same file. hostFileIdentity
// takes a host path rather than a drive path.
TEST_F(Files, IdentityByPathAndByDescriptor) {
  TempPrefix::touch(c / "a.wav", "12345");
  fs::create_hard_link(c / "a.wav", c / "hard.wav");
  fs::create_symlink(c / "a.wav", c / "soft.wav");
  const auto a = platform::fileIdentity("c:\\A.WAV");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, platform::FileKind::Regular);
  EXPECT_EQ(a->size, 5u);
  EXPECT_TRUE(platform::fileIdentity("c:\\hard.wav")->sameFile(*a));
  EXPECT_TRUE(platform::fileIdentity("c:\\soft.wav")->sameFile(*a));
  const auto link = platform::fileIdentity("c:\\soft.wav", platform::Links::NotFollowed);
  EXPECT_EQ(link->kind, platform::FileKind::Link);
  EXPECT_FALSE(link->sameFile(*a));
  EXPECT_EQ(platform::fileIdentity("c:\\windows")->kind, platform::FileKind::Folder);
  EXPECT_EQ(platform::hostFileIdentity("/dev/null")->kind, platform::FileKind::Device);
  EXPECT_FALSE(platform::fileIdentity("c:\\none.wav"));
  EXPECT_FALSE(platform::descriptorIdentity(-1));

  const int fd = ::open((c / "a.wav").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::descriptorIdentity(fd), a);
  // Writing one byte at offset 5 grows the file to 6 bytes. The identity taken afterwards still
  // names the same file but no longer counts as the same bytes.
  ASSERT_EQ(::pwrite(fd, "6", 1, 5), 1);
  const auto written = platform::descriptorIdentity(fd);
  ::close(fd);
  EXPECT_TRUE(written->sameFile(*a));
  EXPECT_FALSE(written->sameBytesAs(*a));
}

// linkOrCopyFile gives a.wav a second name, and sameFile confirms it. A read-only target is left
// unchanged, while a folder target or a missing source fails.
TEST_F(Files, LinkOrCopyGivesASecondNameAndReplacesOnlyWhatACopyWould) {
  TempPrefix::touch(c / "a.wav", "12345");
  TempPrefix::touch(c / "s" / "locked.wav", "keep");
  fs::create_directories(c / "s" / "folder.wav");
  ASSERT_TRUE(platform::setAttributes("c:\\s\\locked.wav", platform::kAttrReadOnly));
  EXPECT_TRUE(platform::linkOrCopyFile("c:\\a.wav", "c:\\s\\a.wav"));
  EXPECT_TRUE(platform::sameFile("c:\\a.wav", "c:\\s\\a.wav"));
  EXPECT_TRUE(platform::linkOrCopyFile("c:\\a.wav", "c:\\s\\a.wav"));  // already that file
  EXPECT_FALSE(platform::linkOrCopyFile("c:\\a.wav", "c:\\s\\locked.wav"));
  EXPECT_EQ(platform::readFile("c:\\s\\locked.wav"), "keep");
  EXPECT_FALSE(platform::linkOrCopyFile("c:\\a.wav", "c:\\s\\folder.wav"));
  EXPECT_FALSE(platform::linkOrCopyFile("c:\\none.wav", "c:\\s\\none.wav"));
  // kAttrHidden is passed so that dot-named entries would be listed too.
  EXPECT_EQ(platform::listDirectory("c:\\s\\*.*", platform::kAttrHidden),
            (std::vector<std::string>{"a.wav", "locked.wav"}));  // no working name left behind
}

// createFolder makes one level at a time, so c:\x\y fails until c:\x exists. It then succeeds
// despite other case and a trailing backslash. It fails for an existing folder and on an unmapped
// drive, and removeFolder refuses a folder that is not empty.
TEST_F(Files, FoldersAreCreatedAndRemovedOneLevelAtATime) {
  EXPECT_FALSE(platform::createFolder("c:\\x\\y"));
  EXPECT_TRUE(platform::createFolder("c:\\x"));
  EXPECT_TRUE(platform::createFolder("c:\\X\\y\\"));
  EXPECT_FALSE(platform::createFolder("c:\\x"));
  EXPECT_FALSE(platform::removeFolder("c:\\x"));  // not empty
  EXPECT_TRUE(platform::removeFolder("c:\\x\\Y"));
  EXPECT_TRUE(platform::removeFolder("c:\\x"));
  EXPECT_FALSE(platform::folderExists("c:\\x"));
  EXPECT_FALSE(platform::createFolder("q:\\x"));
}

// Results come sorted without regard to case. '*.*' and a trailing backslash both include names
// without an extension. Dot-named files and folders appear only when kAttrHidden and
// kAttrDirectory are passed. A missing folder or an unmapped drive gives an empty list.
TEST_F(Files, ListingByPatternAndAttributes) {
  for (const char* name : {"b.MP3", "a.mp3", "c.wav", "noext", ".secret.mp3"}) TempPrefix::touch(c / "m" / name);
  fs::create_directories(c / "m" / "Sub.mp3");
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::listDirectory("c:\\M\\*.mp3"), (V{"a.mp3", "b.MP3"}));
  EXPECT_EQ(platform::listDirectory("c:\\m\\*.*"), (V{"a.mp3", "b.MP3", "c.wav", "noext"}));
  EXPECT_EQ(platform::listDirectory("c:\\m\\"), (V{"a.mp3", "b.MP3", "c.wav", "noext"}));
  EXPECT_EQ(platform::listDirectory("c:\\m\\*.mp3", platform::kAttrHidden | platform::kAttrDirectory),
            (V{".secret.mp3", "a.mp3", "b.MP3", "Sub.mp3"}));
  EXPECT_EQ(platform::listDirectory("c:\\m\\?.wav"), (V{"c.wav"}));
  EXPECT_EQ(platform::listDirectory("c:\\m\\NOEXT"), (V{"noext"}));
  EXPECT_TRUE(platform::listDirectory("c:\\none\\*.*").empty());
  EXPECT_TRUE(platform::listDirectory("q:\\*.*").empty());
}

// What a user without the rights of root would see listed in a folder.
std::vector<std::string> listedWithoutFileAccessRights(const std::string& folder) {
  // The names come back as one newline-separated string. The join adds a newline after every name,
  // which the split below needs to keep the last one.
  const std::string text = testsupport::withoutFileAccessRights([&] {
    std::string names;
    for (const auto& entry : platform::listFolder(folder)) names += entry.name + "\n";
    return names;
  });
  std::vector<std::string> names;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    names.push_back(text.substr(start, end - start));
  return names;
}

// A link to a folder, a broken link and a pipe are left out, while a link to a file is listed as a
// file. Sub is marked with '/'. Listed through a drive path the accented name comes back in
// different bytes than through the host path, which keeps the host's bytes. A file path or a
// missing folder lists nothing.
TEST_F(Files, FolderWalkListsFilesAndRealFoldersInAFixedOrder) {
  for (const char* name : {"b.mp3", "B.mp3", "_x.wav", "a.MP3", ".hidden.mp3", "Caf\xC3\xA9.mp3"})
    TempPrefix::touch(c / "w" / name);
  fs::create_directories(c / "w" / "Sub");
  fs::create_symlink(c / "w", c / "w" / "loop");               // a link to a folder: never followed
  fs::create_symlink(c / "w" / "b.mp3", c / "w" / "link.mp3");  // a link to a file is a file
  fs::create_symlink(c / "w" / "gone", c / "w" / "broken.mp3");
  ASSERT_EQ(::mkfifo((c / "w" / "pipe.mp3").c_str(), 0600), 0);
  auto names = [](const std::vector<platform::FolderEntry>& entries) {
    std::string out;
    for (const auto& e : entries) out += e.name + (e.folder ? "/ " : " ");
    return out;
  };
  // ASCII letters folded to lower case ('_' before letters), ties in byte order.
  EXPECT_EQ(names(platform::listFolder("c:\\W")), ".hidden.mp3 _x.wav a.MP3 B.mp3 b.mp3 Caf\xE9.mp3 link.mp3 Sub/ ");
  EXPECT_EQ(names(platform::listFolder((c / "w").string())),
            ".hidden.mp3 _x.wav a.MP3 B.mp3 b.mp3 Caf\xC3\xA9.mp3 link.mp3 Sub/ ");
  EXPECT_TRUE(platform::listFolder("c:\\w\\b.mp3").empty());
  EXPECT_TRUE(platform::listFolder("c:\\none").empty());
  // Sub is made unreadable, so an unprivileged listing of it comes back empty. The permissions are
  // restored afterwards so the folder can be read and removed again.
  fs::permissions(c / "w" / "Sub", fs::perms::none);
  EXPECT_EQ(listedWithoutFileAccessRights("c:\\w\\sub"), std::vector<std::string>{});
  fs::permissions(c / "w" / "Sub", fs::perms::owner_all);
}

// Extensions match without regard to case. '*.*' and 'noext.*' both match a name without an
// extension, and '*' spans dots. '?' takes exactly one character, while brackets and '#' are
// literal.
TEST(Wildcards, WindowsFileNameMatching) {
  struct Case {
    const char* name;
    const char* pattern;
    bool expected;
  } cases[] = {{"a.mp3", "*.MP3", true}, {"a.mp3x", "*.mp3", false}, {"noext", "*.*", true},
               {"noext", "noext.*", true}, {"a.b.c", "*.c", true},   {"abc", "a?c", true},
               {"ac", "a?c", false},       {"[x]#", "[x]#", true},   {"anything", "*", true}};
  for (const Case& c : cases)
    EXPECT_EQ(platform::wildcardMatch(c.name, c.pattern), c.expected) << c.name << " / " << c.pattern;
}

}  // namespace
