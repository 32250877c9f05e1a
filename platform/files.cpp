/*
 * Carries out the suite's file operations with POSIX calls on host paths from `hostPath`; an empty
 * host path always means failure. Replacing writes go to a working sibling ".~NAME.PID.N" in the
 * same folder and finish with a rename, so the target holds either the old or the complete new
 * content. `replacementFor` also clears away such siblings left by processes that have ended.
 * Attributes come from the mode bits and a leading dot in the name. Audio track paths recognised
 * by `audioTrackFile` are answered from their descriptor text for existence, length and reading.
 * Listings match and sort names without regard to case.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/text.h"
#include "platform/paths.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

std::optional<struct stat> statOf(const fs::path& host) {
  struct stat info {};
  // Follows links, and gives nothing for an empty path as well as for a failed `stat`.
  if (host.empty() || ::stat(host.c_str(), &info) != 0) return std::nullopt;
  return info;
}

uint32_t attributesOf(const fs::path& host, const struct stat& info) {
  // Every non-folder is marked archive; this function never sets `kAttrSystem`.
  uint32_t attrs = S_ISDIR(info.st_mode) ? kAttrDirectory : kAttrArchive;
  if ((info.st_mode & S_IWUSR) == 0) attrs |= kAttrReadOnly;
  std::string name = host.filename().string();
  // ".profile" is hidden; "." is excluded by the length check and ".." explicitly.
  if (name.size() > 1 && name[0] == '.' && name != "..") attrs |= kAttrHidden;
  return attrs;
}

mode_t currentUmask() {
  // The mask can only be read by setting it, so it is restored at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A sibling name for work in progress; unique per process and call so that writers never collide.
fs::path workingSibling(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  // Example: the first call for "/d/a.txt" in process 42 gives "/d/.~a.txt.42.1".
  return target.parent_path() /
         (".~" + target.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(++counter));
}

}  // namespace

FileIdentity identityOf(const struct ::stat& info) {
  // Seconds and nanoseconds combined into one nanosecond count.
  auto nanos = [](const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  FileKind kind = FileKind::Other;
  if (S_ISREG(info.st_mode)) kind = FileKind::Regular;
  else if (S_ISDIR(info.st_mode)) kind = FileKind::Folder;
  else if (S_ISLNK(info.st_mode)) kind = FileKind::Link;
  else if (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode)) kind = FileKind::Device;
  // A negative size is clamped to 0.
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), kind,
          static_cast<uint64_t>(std::max<off_t>(info.st_size, 0)), nanos(info.st_mtim), nanos(info.st_ctim)};
}

std::optional<FileIdentity> hostFileIdentity(const fs::path& host, Links links) {
  struct stat info {};
  if (host.empty()) return std::nullopt;
  // `Links::Followed` describes what a link points to; otherwise the link itself is described.
  if ((links == Links::Followed ? ::stat(host.c_str(), &info) : ::lstat(host.c_str(), &info)) != 0) return std::nullopt;
  return identityOf(info);
}

std::optional<FileIdentity> descriptorIdentity(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return std::nullopt;
  return identityOf(info);
}

bool sameHostFile(const fs::path& a, const fs::path& b) {
  auto first = hostFileIdentity(a);
  auto second = hostFileIdentity(b);
  // False when either path cannot be examined.
  return first && second && first->sameFile(*second);
}

std::optional<FileIdentity> fileIdentity(std::string_view path, Links links) {
  return hostFileIdentity(hostPath(path), links);
}

bool sameFile(std::string_view a, std::string_view b) { return sameHostFile(hostPath(a), hostPath(b)); }

bool isRegularHostFile(const fs::path& host) {
  auto info = statOf(host);
  return info && S_ISREG(info->st_mode);
}

bool isRegularFile(std::string_view path) { return isRegularHostFile(hostPath(path)); }

namespace {

// A process that has ended, also one killed whose parent has not yet collected it.
bool processGone(pid_t pid) {
  // Signal 0 only tests existence; ESRCH means gone, and any other error counts as alive.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  // The state letter follows the last ')', because the command name inside the parentheses may
  // hold blanks and ')'. Example: "123 (a b) Z ..." is a zombie. An unreadable stat file gives an
  // empty line and counts as alive.
  return close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// Working files of this target left by processes that were killed before they could remove them:
// ".~NAME.PID.N" whose process no longer exists.
void removeAbandonedWorkingFiles(const fs::path& target) {
  const std::string prefix = ".~" + target.filename().string() + ".";
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(target.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    // Example: ".~a.txt.42.1" yields the PID text "42". An empty PID, non-digits or more than nine
    // digits are skipped, which keeps `stol` in range.
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t dot = name.find('.', prefix.size());
    if (dot == std::string::npos || dot == prefix.size()) continue;
    const std::string pid = name.substr(prefix.size(), dot - prefix.size());
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
    if (processGone(static_cast<pid_t>(std::stol(pid)))) ::unlink(entry.path().c_str());
  }
}

}  // namespace

Replacement replacementFor(const fs::path& target) {
  std::error_code ec;
  // A link is resolved so that the working file sits beside the real file and the commit replaces
  // the real file, not the link; if resolving fails, the path is used as given.
  fs::path resolved = fs::is_symlink(fs::symlink_status(target, ec)) ? fs::canonical(target, ec) : target;
  if (ec || resolved.empty()) resolved = target;
  removeAbandonedWorkingFiles(resolved);
  return {resolved, workingSibling(resolved)};
}

bool Replacement::commit() const {
  // On failure the working file is removed, so a failed commit leaves no sibling behind.
  if (::rename(working.c_str(), target.c_str()) == 0) return true;
  discard();
  return false;
}

void Replacement::discard() const { ::unlink(working.c_str()); }

bool fileExists(std::string_view path) {
  // Audio tracks exist without any file on disk.
  if (audioTrackFile(path)) return true;
  auto info = statOf(hostPath(path));
  // Anything that is not a folder counts as a file.
  return info && !S_ISDIR(info->st_mode);
}

bool folderExists(std::string_view path) {
  auto info = statOf(hostPath(path));
  return info && S_ISDIR(info->st_mode);
}

std::optional<uint64_t> fileLength(std::string_view path) {
  if (std::optional<int> track = audioTrackFile(path)) return audioTrackDescriptor(*track).size();
  auto info = statOf(hostPath(path));
  if (!info || S_ISDIR(info->st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info->st_size);
}

std::optional<uint32_t> attributes(std::string_view path) {
  fs::path host = hostPath(path);
  auto info = statOf(host);
  if (!info) return std::nullopt;
  return attributesOf(host, *info);
}

bool setAttributes(std::string_view path, uint32_t attrs) {
  fs::path host = hostPath(path);
  auto info = statOf(host);
  if (!info) return false;
  mode_t mode = info->st_mode & 07777;
  // Read-only clears every write bit; writable adds only the owner's.
  mode = (attrs & kAttrReadOnly) != 0 ? mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
  return ::chmod(host.c_str(), mode) == 0;
}

bool deleteFile(std::string_view path) {
  fs::path host = hostPath(path);
  auto info = statOf(host);
  // Folders and read-only files are refused before any unlink.
  if (!info || S_ISDIR(info->st_mode) || (attributesOf(host, *info) & kAttrReadOnly) != 0) return false;
  return ::unlink(host.c_str()) == 0;
}

bool renameFile(std::string_view from, std::string_view to) {
  fs::path source = hostPath(from);
  fs::path target = hostPath(to);
  if (source.empty() || target.empty() || !statOf(source)) return false;
  if (statOf(target)) {
    // An existing target is allowed only when it is the source itself under another spelling.
    if (!sameHostFile(source, target)) return false;
    // The same file under another case: the new name is taken as written.
    size_t cut = to.find_last_of("\\/");
    // Only the last part of the new name is taken from `to`, so the case as written survives.
    // Example: "DIR\\Readme.TXT" renames to "Readme.TXT" in the resolved folder.
    target = target.parent_path() / common::ansiToUtf8(cut == std::string_view::npos ? to : to.substr(cut + 1));
  }
  return ::rename(source.c_str(), target.c_str()) == 0;
}

bool replaceFile(std::string_view from, std::string_view to) {
  fs::path source = hostPath(from);
  fs::path target = hostPath(to);
  if (source.empty() || target.empty()) return false;
  // No existence or attribute checks: an existing target is replaced.
  return ::rename(source.c_str(), target.c_str()) == 0;
}

bool copyFile(std::string_view from, std::string_view to, bool replace) {
  fs::path source = hostPath(from);
  fs::path target = hostPath(to);
  auto info = statOf(source);
  if (!info || S_ISDIR(info->st_mode) || target.empty()) return false;
  if (auto existing = statOf(target)) {
    // An existing target is refused when replacing was not asked for, when it is a folder, or when
    // it is the source itself.
    if (!replace || S_ISDIR(existing->st_mode) || sameHostFile(source, target)) return false;
    if ((attributesOf(target, *existing) & kAttrReadOnly) != 0) return false;
  }
  fs::path working = workingSibling(target);
  std::error_code ec;
  // A copy keeps the source's modification time, as the system's own copy does.
  const struct timespec times[2] = {info->st_atim, info->st_mtim};
  // The copy, the time stamp and the rename run in order; if any step fails, the working file is
  // removed and the target is untouched.
  if (!fs::copy_file(source, working, fs::copy_options::overwrite_existing, ec) ||
      ::utimensat(AT_FDCWD, working.c_str(), times, 0) != 0 || ::rename(working.c_str(), target.c_str()) != 0) {
    fs::remove(working, ec);
    return false;
  }
  return true;
}

bool linkOrCopyFile(std::string_view from, std::string_view to) {
  const fs::path source = hostPath(from);
  const fs::path target = hostPath(to);
  auto info = statOf(source);
  // A missing or non-regular source is handed to `copyFile`, which makes its own checks.
  if (target.empty() || !info || !S_ISREG(info->st_mode)) return copyFile(from, to);
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) == 0) {
    // The target is already this very file, so there is nothing to do.
    if (existing.st_dev == info->st_dev && existing.st_ino == info->st_ino) return true;
    // `lstat` judges a link at the target by itself; folders and non-writable targets are refused.
    if (S_ISDIR(existing.st_mode) || (existing.st_mode & S_IWUSR) == 0) return false;
  }
  const fs::path working = workingSibling(target);
  // Where a hard link cannot be made, the file is copied instead.
  if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, working.c_str(), AT_SYMLINK_FOLLOW) != 0) return copyFile(from, to);
  // The rename makes the target a second name of the source's file.
  if (::rename(working.c_str(), target.c_str()) != 0) {
    ::unlink(working.c_str());
    return false;
  }
  return true;
}

bool replaceFileContent(std::string_view path, std::string_view content) {
  fs::path target = hostPath(path);
  std::error_code ec;
  if (target.empty()) return false;
  // A link is resolved so that the rename replaces the file it points to.
  if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
  // A new file gets the usual mode less the umask (umask 022 gives 0644); an existing file keeps
  // its own mode.
  mode_t mode = 0666 & ~currentUmask();
  if (auto existing = statOf(target)) {
    if (!S_ISREG(existing->st_mode) || (existing->st_mode & S_IWUSR) == 0) return false;
    mode = existing->st_mode & 07777;
  }
  fs::path working = workingSibling(target);
  // `O_EXCL` fails if the working name exists; the mode stays 0600 until `fchmod`.
  int fd = ::open(working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = true;
  for (size_t done = 0; written && done < content.size();) {
    ssize_t put = ::write(fd, content.data() + done, content.size() - done);
    // Interrupted writes are retried; a write of 0 counts as failure, which ends the loop.
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) done += static_cast<size_t>(put);
  }
  // `fsync` comes before the rename, so the renamed file holds the data.
  written = written && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // Close is always attempted, even after an earlier failure.
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(working.c_str(), target.c_str()) != 0) {
    fs::remove(working, ec);
    return false;
  }
  return true;
}

bool createFolder(std::string_view path) {
  fs::path host = hostPath(path);
  // The 0777 mode is reduced by the umask.
  return !host.empty() && ::mkdir(host.c_str(), 0777) == 0;
}

bool removeFolder(std::string_view path) {
  fs::path host = hostPath(path);
  return !host.empty() && ::rmdir(host.c_str()) == 0;
}

bool wildcardMatch(std::string_view name, std::string_view pattern) {
  // "*" and "*.*" match every name, including names without a dot.
  if (pattern == "*.*" || pattern == "*") return true;
  // "NAME.*" also matches a bare "NAME": "readme.*" matches "readme".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      wildcardMatch(name, pattern.substr(0, pattern.size() - 2)))
    return true;
  // Backtracking match. `starP` is the pattern position after the last '*', and `starN` is the
  // name position that star reached. On a mismatch the star takes one more character: "a*c"
  // against "abc" fails at 'b' and resumes with the star covering it.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || common::toLowerAnsi(pattern[p]) == common::toLowerAnsi(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // True only when the whole pattern is used up; trailing stars match nothing.
  return p == pattern.size();
}

std::vector<std::string> listDirectory(std::string_view pattern, uint32_t wanted) {
  pattern = common::cutAtNul(pattern);
  size_t cut = pattern.find_last_of("\\/");
  std::string_view folder = cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
  std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  // Example: "c:*.mp3" becomes folder "c:" and pattern "*.mp3".
  if (folder.empty() && hasDriveLetter(namePattern)) {  // "c:*.mp3"
    folder = namePattern.substr(0, 2);
    namePattern.remove_prefix(2);
  }
  if (namePattern.empty()) namePattern = "*";
  // The folder is passed to `hostPath` with a trailing "."; with no folder, the current directory
  // is listed.
  fs::path host = folder.empty() ? fs::path(".") : hostPath(std::string(folder) + ".");
  std::vector<std::string> names;
  std::error_code ec;
  if (host.empty()) return names;
  for (const fs::directory_entry& entry : fs::directory_iterator(host, ec)) {
    // Names are converted to ANSI before matching and returned in that form.
    std::string name = common::utf8ToAnsi(entry.path().filename().string());
    if (!wildcardMatch(name, namePattern)) continue;
    auto info = statOf(entry.path());
    if (!info) continue;
    uint32_t attrs = attributesOf(entry.path(), *info);
    // Folders appear only when asked for, and hidden or system entries only when their bits are in
    // `wanted`.
    if ((attrs & kAttrDirectory) != 0 && (wanted & kAttrDirectory) == 0) continue;
    if ((attrs & (kAttrHidden | kAttrSystem) & ~wanted) != 0) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return common::compareNoCase(a, b) < 0; });
  return names;
}

namespace {

void removeFilesBelow(const fs::path& host, const std::string& folder, std::vector<std::string>& folders) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // Entries are gathered first, so deleting them cannot disturb the iteration; a read error stops
  // the gathering.
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  for (const fs::directory_entry& entry : entries) {
    const std::string name = common::utf8ToAnsi(entry.path().filename().string());
    // A link to a folder is removed as a link, not followed. Folders are kept and named parent
    // first: for "x\\" holding b, which holds c, the list is "x\\b", then "x\\b\\c".
    if (!entry.is_symlink(ec) && entry.is_directory(ec)) {
      folders.push_back(folder + name);
      removeFilesBelow(entry.path(), folder + name + "\\", folders);
      continue;
    }
    fs::remove(entry.path(), ec);
  }
}

}  // namespace

std::vector<std::string> removeFilesBelow(std::string_view folder) {
  std::vector<std::string> folders;
  const fs::path host = hostPath(folder);
  // Only files are removed; the folders are returned to the caller.
  if (!host.empty()) removeFilesBelow(host, std::string(folder), folders);
  return folders;
}

std::vector<FolderEntry> listFolder(std::string_view folder) {
  folder = common::cutAtNul(folder);
  // An absolute POSIX path keeps its names unconverted; any other path gets ANSI names.
  bool posix = !folder.empty() && folder[0] == '/';
  std::vector<FolderEntry> entries;
  fs::path host = hostPath(folder);
  DIR* listing = host.empty() ? nullptr : ::opendir(host.c_str());
  if (listing == nullptr) return entries;
  int descriptor = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = entry->d_type == DT_DIR;
    // The listing's own type saves a status call per entry; links and unknown types are looked at.
    if (entry->d_type != DT_DIR && entry->d_type != DT_REG) {
      struct stat info {};
      if (::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      bool link = S_ISLNK(info.st_mode);
      if (link && ::fstatat(descriptor, entry->d_name, &info, 0) != 0) continue;
      isFolder = S_ISDIR(info.st_mode);
      if ((isFolder && link) || (!isFolder && !S_ISREG(info.st_mode))) continue;
    }
    entries.push_back({posix ? std::move(name) : common::utf8ToAnsi(name), isFolder});
  }
  ::closedir(listing);
  // Folds ASCII letters only.
  auto key = [](const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
  };
  std::vector<std::pair<std::string, size_t>> keys;
  for (size_t i = 0; i < entries.size(); ++i) keys.emplace_back(key(entries[i].name), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    // Equal folded names fall back to exact order ("B" before "b"), so the order never depends on
    // the directory.
    if (a.first != b.first) return a.first < b.first;
    return entries[a.second].name < entries[b.second].name;
  });
  std::vector<FolderEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& [folded, index] : keys) sorted.push_back(std::move(entries[index]));
  return sorted;
}

std::optional<std::string> readFile(std::string_view path) {
  // An audio track reads as its descriptor text.
  if (std::optional<int> track = audioTrackFile(path)) return audioTrackDescriptor(*track);
  const fs::path host = hostPath(path);
  // Folders, devices and missing paths give nothing.
  if (!isRegularHostFile(host)) return std::nullopt;
  std::ifstream file(host, std::ios::binary);
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool writeFile(std::string_view path, std::string_view content) {
  // Writes in place with truncation, without the working-file step of `replaceFileContent`;
  // success is the stream's state after the flush.
  std::ofstream file(hostPath(path), std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace platform
