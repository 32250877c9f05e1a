#pragma once
// Files and folders named by the suite's paths (see paths.h), with the system's rules: attributes,
// read-only files that refuse deletion until their attributes are cleared, listings by wildcard.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace platform {

// File attribute bits as the system reports them.
enum Attribute : uint32_t {
  kAttrNormal = 0,
  kAttrReadOnly = 1,
  kAttrHidden = 2,  // a name starting with "."
  kAttrSystem = 4,  // never set on this system
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

bool fileExists(std::string_view path);    // a file, not a folder
bool folderExists(std::string_view path);  // a folder, not a file
std::optional<uint64_t> fileLength(std::string_view path);
// A plain file: not a folder, a pipe or a device (a link to a plain file counts). Asking never opens it,
// so a pipe with no writer cannot make the caller wait.
bool isRegularFile(std::string_view path);
bool isRegularHostFile(const std::filesystem::path& host);

// Whether two paths lead to one file: the same device and inode, links followed, so other spellings,
// other letter case and hard links all count. False when either does not exist.
bool sameFile(std::string_view a, std::string_view b);
bool sameHostFile(const std::filesystem::path& a, const std::filesystem::path& b);

enum class FileKind { Regular, Folder, Link, Device, Other };
// Whether a path that leads to a link means the link or the file it leads to.
enum class Links { Followed, NotFollowed };

// What a file is and how it was last changed: which file (device and inode), what kind, how long, when
// its bytes were last written (modification time) and when it last changed in any way (change time,
// which also moves when the file gains or loses a name). Work that reads a user's file later than it
// looked at it compares the two to know that it reads what it saw.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  FileKind kind = FileKind::Other;
  uint64_t size = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;   // nanoseconds

  // The same file, unchanged in every way.
  bool operator==(const FileIdentity&) const = default;
  // The same file, whatever happened to it since.
  bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  // The same bytes: the same file of the same size, not written to since. Its change time may have
  // moved, for a name it gained or lost.
  bool sameBytesAs(const FileIdentity& other) const {
    return sameFile(other) && size == other.size && modified == other.modified;
  }
};
// Empty when the path names nothing.
std::optional<FileIdentity> fileIdentity(std::string_view path, Links links = Links::Followed);
std::optional<FileIdentity> hostFileIdentity(const std::filesystem::path& host, Links links = Links::Followed);
// The file an open descriptor reads or writes.
std::optional<FileIdentity> descriptorIdentity(int fd);
// The identity a status record the system gave shows, for code that hands the record on to a library.
FileIdentity identityOf(const struct ::stat& info);

// A new version of a host file is written under a hidden working name beside the file and moved over it
// in one step once complete, so the file's name never holds an unfinished version and the old one stays
// until the new one exists. A link is followed: the file it leads to is replaced and the link stays.
// Working files of the same file left by processes that were killed are removed when the next begins.
struct Replacement {
  std::filesystem::path target;   // the file to replace, links resolved
  std::filesystem::path working;  // unique per process and call
  // Moves the working file over the target; false (and the working file removed) when that fails.
  bool commit() const;
  void discard() const;
};
Replacement replacementFor(const std::filesystem::path& target);

std::optional<uint32_t> attributes(std::string_view path);
// Only the read-only bit can change here: clearing it makes the file writable for its owner.
bool setAttributes(std::string_view path, uint32_t attributes);

// Fails on a read-only file, as the system does, and on a folder.
bool deleteFile(std::string_view path);
// Fails when the target exists (unless it is the source itself under another case).
bool renameFile(std::string_view from, std::string_view to);
// Moves from over to in one step, replacing it: no reader ever sees a half-written to.
bool replaceFile(std::string_view from, std::string_view to);
// Copies, replacing the target; a copy that fails leaves an existing target as it was.
bool copyFile(std::string_view from, std::string_view to, bool replace = true);
// Puts a second name of the plain file from at to where the file system allows, so that no byte is
// copied, else a copy. An existing file at to is replaced, as a copy replaces it; a folder or a read-only
// file there stays, as a copy leaves it. Nothing is written to the file itself.
bool linkOrCopyFile(std::string_view from, std::string_view to);
bool createFolder(std::string_view path);  // one level; its parent must exist
bool removeFolder(std::string_view path);  // only an empty folder
// Empties a folder tree of everything but its folders, for a caller that then removes those deepest
// first: the folders below it come back as the suite's paths, each before the folders inside it. A link
// is removed as a link and never followed, so nothing outside the tree is touched. Read-only files go
// too, and their attributes stay as they are: removing a name needs no write permission on the file,
// and the file may have other names. folder ends with a separator.
std::vector<std::string> removeFilesBelow(std::string_view folder);

// Names (without folder) of the entries that match the pattern, a path whose last component may hold
// '*' and '?' ("c:\music\*.mp3", "*.*"). Plain files are always listed; hidden and system files only
// when their bits are asked for, folders only with kAttrDirectory. "." and ".." are never listed.
// Sorted without regard to case, as the system's own disks deliver them.
std::vector<std::string> listDirectory(std::string_view pattern, uint32_t attributes = kAttrNormal);

// One entry of a folder walk: a plain file (a link to one counts) or a real folder.
struct FolderEntry {
  std::string name;
  bool folder = false;
};
// Every file and folder of a folder, hidden ones too, for walks over trees: a link to a folder is left
// out, so a walk never follows one and never loops; other special files are left out as well. Names are
// in the suite's ANSI form, except under a folder given as a POSIX path, where they stay as the file
// system holds them so that folder and name lead back to the file. The order does not depend on the file
// system: ASCII letters folded to lower case, ties broken by byte order. Empty when the folder cannot be
// listed.
std::vector<FolderEntry> listFolder(std::string_view folder);

// Windows wildcard match of a file name: '*' any run, '?' any one character, case ignored; "*.*" matches
// every name and "name.*" also matches "name".
bool wildcardMatch(std::string_view name, std::string_view pattern);

// Whole-file reading and writing in binary, for the small text files the suite keeps. Only a plain file
// is read, so that a pipe or a device named by a script never makes the reader wait.
std::optional<std::string> readFile(std::string_view path);
bool writeFile(std::string_view path, std::string_view content);
// Writes a whole file so that it is either the new content or as it was: written beside it under a
// hidden working name, made durable and renamed over it in one step. A read-only file or a folder is
// refused; a link is followed, so the link stays and its file gets the content; a new file gets the
// usual permissions, a replaced one keeps its own.
bool replaceFileContent(std::string_view path, std::string_view content);

// An audio CD drive (a cdrom drive mapped to a disc image or a device, not a folder) shows its audio
// tracks as files "Track01.cda" ... in its root, as the system shows an audio CD, so that lists can name
// them ("e:\Track05.cda"). Reading such a file gives a small descriptor, never audio. The CD layer says
// which tracks the disc in a device has; until it is set, no drive shows any.
using AudioTrackLister = std::function<std::vector<int>(const std::filesystem::path& device)>;
void setAudioTrackLister(AudioTrackLister lister);
// The track number when the path names such a file of a disc that has that track.
std::optional<int> audioTrackFile(std::string_view path);
// The descriptor a track file reads as: a RIFF "CDDA" form holding the track number.
std::string audioTrackDescriptor(int track);

}  // namespace platform
