/*
 * Holds the machine configuration of a prefix and translates between the suite's drive paths and
 * host paths. MachineConfig::load reads wavedesk.ini, then the drives, then the folders, and only
 * then creates the default folders, because that last step looks up the drive each folder names.
 * One immutable configuration is shared by the whole process behind a mutex. Callers keep the
 * shared_ptr they got, so a later usePrefix never changes a configuration that is in use. hostPath
 * maps a drive path to a host path one component at a time, matching each component without regard
 * to case; windowsPath maps back by choosing the drive folder nearest the host file.
 */
#include "platform/paths.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/text.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// Guards currentConfig only; a configuration is never changed after load, so it is read without
// the lock.
std::mutex configMutex;
std::shared_ptr<const MachineConfig> currentConfig;

// Matches a drive type name from the ini without regard to case; an unknown name gives none, which
// readDrives reports and takes as fixed.
std::optional<DriveType> driveTypeNamed(std::string_view name) {
  struct Named {
    const char* name;
    DriveType type;
  };
  static constexpr Named kTypes[] = {{"fixed", DriveType::Fixed},   {"cdrom", DriveType::CdRom},
                                     {"removable", DriveType::Removable}, {"remote", DriveType::Remote},
                                     {"ramdisk", DriveType::RamDisk}};
  for (const Named& named : kTypes)
    if (common::equalsNoCase(name, named.name)) return named.type;
  return std::nullopt;
}

// "500M", "2G", "1048576": a byte count with an optional K, M or G (powers of 1024).
std::optional<uint64_t> parseSize(std::string_view text) {
  text = common::trimBlanks(text);
  if (text.empty()) return std::nullopt;
  uint64_t factor = 1;
  char unit = common::toUpperAnsi(text.back());
  // A trailing B is dropped before the unit is read, so "500MB" reads as "500M" = 500 × 2^20 =
  // 524288000; a lone "B" leaves nothing and gives none.
  if (unit == 'B') {
    text.remove_suffix(1);
    unit = text.empty() ? '\0' : common::toUpperAnsi(text.back());
  }
  if (unit == 'K' || unit == 'M' || unit == 'G') {
    factor = unit == 'K' ? 1ull << 10 : unit == 'M' ? 1ull << 20 : 1ull << 30;
    text.remove_suffix(1);
  }
  // At most 12 digits are taken; signs, inner blanks or decimals make the text not a size.
  if (text.empty() || text.size() > 12) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value * factor;
}

// Always gives at least one field, each trimmed: "" gives one empty field and "d:\x, cdrom" gives
// "d:\x" and "cdrom". readDrives reads fields[0] without checking the size on that account.
std::vector<std::string> splitFields(std::string_view text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // When no comma is left, comma - start with npos still takes the rest of the text.
    fields.emplace_back(common::trimBlanks(text.substr(start, comma - start)));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

std::string withTrailingBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The host name of one component inside folder: the entry that exists as written, else the entry whose
// name matches without regard to case, else the name as written (for something yet to be created).
std::string resolveComponent(const fs::path& folder, std::string_view ansiName, bool& exists) {
  std::string asWritten = common::ansiToUtf8(ansiName);
  std::error_code ec;
  // exists is carried across the components of one path: once a component is not found, nothing
  // below it can exist, so later components are returned as written without a search.
  if (!exists) return asWritten;
  // symlink_status counts a link as present even when its target is missing.
  if (fs::symlink_status(folder / asWritten, ec).type() != fs::file_type::not_found && !ec) return asWritten;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    std::string hostName = entry.path().filename().string();
    // Host names are compared after conversion to Windows-1252, the encoding of the suite's names;
    // the first match in directory order wins.
    if (common::equalsNoCase(common::utf8ToAnsi(hostName), ansiName)) return hostName;
  }
  exists = false;
  return asWritten;
}

// Appends the components of a backslash or slash separated tail to base, resolving each.
fs::path resolveTail(fs::path base, std::string_view tail, const fs::path& floor) {
  bool exists = true;
  size_t pos = 0;
  // pos <= size lets the last component, which has no separator after it, be read; after it pos
  // passes the end.
  while (pos <= tail.size()) {
    size_t end = pos;
    while (end < tail.size() && !isSeparator(tail[end])) ++end;
    std::string_view component = tail.substr(pos, end - pos);
    pos = end + 1;
    // Empty and "." components are skipped, so "a\\b\" and "a/./b" both give base/a/b.
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // ".." never climbs above floor or the file system root, so "c:\..\..\etc" stays in drive
      // C's folder. Existence is checked again because a parent may exist where the child did not.
      if (base != floor && base.has_parent_path() && base.has_relative_path()) base = base.parent_path();
      std::error_code ec;
      exists = fs::is_directory(base, ec);
      continue;
    }
    base /= resolveComponent(base, component, exists);
  }
  return base;
}

// The executable's folder, read from /proc/self/exe; $WAVEDESK_PROGRAM_DIR overrides it, and the
// current folder is used when the link cannot be read.
fs::path programFolderHost() {
  if (const char* dir = std::getenv("WAVEDESK_PROGRAM_DIR"); dir != nullptr && *dir != '\0') return dir;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

}  // namespace

std::shared_ptr<const MachineConfig> MachineConfig::load(const fs::path& prefix) {
  auto config = std::make_shared<MachineConfig>();
  config->prefix_ = prefix;
  // A missing ini is no problem: the defaults apply and problems stays empty.
  std::ifstream file(prefix / "wavedesk.ini", std::ios::binary);
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    config->ini_ = common::IniFile::parse(text.str());
    for (int line : config->ini_.badLines())
      config->problems_.push_back("wavedesk.ini line " + std::to_string(line) + ": not a section or key = value");
  }
  config->readDrives();
  config->readFolders();
  config->createDefaultFolders();
  return config;
}

void MachineConfig::readDrives() {
  // C and Z go in first so that an ini entry for either replaces them.
  drives_.push_back({'c', prefix_ / "drive_c", DriveType::Fixed, std::nullopt});
  drives_.push_back({'z', "/", DriveType::Fixed, std::nullopt});
  for (const common::IniEntry& entry : ini_.section("drives")) {
    auto where = "wavedesk.ini line " + std::to_string(entry.line) + ": ";
    std::string key = common::lowerCase(entry.key);
    // Keys are lower-cased, so "D" and "d" name the same drive; anything but one letter is
    // reported and skipped.
    if (key.size() != 1 || key[0] < 'a' || key[0] > 'z') {
      problems_.push_back(where + "'" + entry.key + "' is not a drive letter");
      continue;
    }
    std::vector<std::string> fields = splitFields(entry.value);
    // An entry reads "folder, type, free space", e.g. "d = cd, cdrom, 650M" gives folder
    // prefix/cd, type CdRom and at most 681574400 free bytes.
    Drive drive{key[0], fs::path(fields[0]), DriveType::Fixed, std::nullopt};
    if (fields[0].empty()) {
      problems_.push_back(where + "drive " + key + " names no folder");
      continue;
    }
    if (drive.folder.is_relative()) drive.folder = prefix_ / drive.folder;
    if (fields.size() > 1) {
      std::optional<DriveType> type = driveTypeNamed(fields[1]);
      if (!type) problems_.push_back(where + "unknown drive type '" + fields[1] + "', taken as fixed");
      // A bad type or size is reported, but the drive is still kept, as fixed or without a limit.
      drive.type = type.value_or(DriveType::Fixed);
    }
    if (fields.size() > 2) {
      drive.freeLimit = parseSize(fields[2]);
      if (!drive.freeLimit) problems_.push_back(where + "free space '" + fields[2] + "' is not a size");
    }
    // A later entry for the same letter replaces the earlier one, defaults included, so each
    // letter appears once.
    std::erase_if(drives_, [&](const Drive& d) { return d.letter == drive.letter; });
    drives_.push_back(drive);
  }
}

void MachineConfig::readFolders() {
  auto folder = [&](const char* key, std::string& target) {
    std::optional<std::string> value = ini_.value("folders", key);
    if (!value) return;
    // The value needs a letter, a colon and one more character, e.g. "d:\apps" becomes "d:\apps\";
    // "c:" or "windows" is reported and the default folder is kept.
    if (hasDriveLetter(*value) && value->size() >= 3) {
      target = withTrailingBackslash(*value);
    } else {
      problems_.push_back(std::string("wavedesk.ini: folder '") + key + "' must be a drive path such as c:\\" + key);
    }
  };
  folder("windows", windowsFolder_);
  folder("system", systemFolder_);
  folder("temp", tempFolder_);
}

// A fresh prefix looks like an installed system: drive C with its Windows, system and temporary folders.
void MachineConfig::createDefaultFolders() const {
  std::error_code ec;
  const Drive* c = drive('c');
  // drive_c is created only while C still maps to its default folder; a mapped C must already
  // exist.
  if (c != nullptr && c->folder == prefix_ / "drive_c") fs::create_directories(c->folder, ec);
  for (const std::string* folder : {&windowsFolder_, &systemFolder_, &tempFolder_}) {
    const Drive* d = drive(common::toLowerAnsi((*folder)[0]));
    // Folders are made only under a drive folder that already is a directory, so a missing mapped
    // drive is never created; errors are ignored.
    if (d == nullptr || !fs::is_directory(d->folder, ec)) continue;
    // substr(2) drops the "x:". resolveTail matches existing components without regard to case, so
    // a host folder that differs only in case is reused rather than made again.
    fs::create_directories(resolveTail(d->folder, std::string_view(*folder).substr(2), d->folder), ec);
  }
}

// Letters are compared lower-cased, as readDrives stores them.
const Drive* MachineConfig::drive(char letter) const {
  letter = common::toLowerAnsi(letter);
  for (const Drive& d : drives_)
    if (d.letter == letter) return &d;
  return nullptr;
}

// A relative $WAVEDESK_PREFIX is made absolute against the current folder; without HOME the prefix
// goes under /tmp.
fs::path defaultPrefix() {
  std::error_code ec;
  if (const char* prefix = std::getenv("WAVEDESK_PREFIX"); prefix != nullptr && *prefix != '\0')
    return fs::absolute(prefix, ec);
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".wavedesk";
}

std::shared_ptr<const MachineConfig> machine() {
  std::lock_guard lock(configMutex);
  // The load happens under the lock, so concurrent first calls load the configuration only once.
  if (!currentConfig) currentConfig = MachineConfig::load(defaultPrefix());
  return currentConfig;
}

void usePrefix(const fs::path& prefix) {
  // Loads before taking the lock so file work does not block machine(); holders of the old
  // configuration keep it.
  auto config = MachineConfig::load(fs::absolute(prefix));
  std::lock_guard lock(configMutex);
  currentConfig = config;
}

bool hasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

std::optional<std::string> pathFromTerminal(std::string_view typed) {
  if (!typed.empty() && typed[0] == '/') return std::string(typed);
  if (!common::fitsAnsi(typed)) return std::nullopt;
  return common::utf8ToAnsi(typed);
}

fs::path hostPath(std::string_view path) {
  // Text after a NUL is ignored, as in a fixed buffer.
  path = common::cutAtNul(path);
  if (!path.empty() && path[0] == '/') return fs::path(std::string(path));
  if (hasDriveLetter(path)) {
    auto config = machine();
    const Drive* drive = config->drive(path[0]);
    if (drive == nullptr) return {};
    return resolveTail(drive->folder, path.substr(2), drive->folder);
  }
  // A path starting with one separator is taken on drive C, e.g. "\data" as "c:\data"; two
  // separators name a share.
  if (!path.empty() && isSeparator(path[0])) {
    if (path.size() > 1 && isSeparator(path[1])) return {};  // network shares are not reachable
    return hostPath("c:" + std::string(path));
  }
  // Relative paths resolve below the current folder with "." as floor, so ".." components never
  // climb above it.
  return resolveTail(".", path, ".");
}

std::string windowsPath(const fs::path& host) {
  std::error_code ec;
  // Both sides are made canonical so that links and ".." cannot hide a file that lies inside a
  // drive's folder.
  fs::path target = fs::weakly_canonical(fs::absolute(host, ec), ec);
  auto config = machine();
  const Drive* best = nullptr;
  fs::path bestRest;
  for (const Drive& drive : config->drives()) {
    fs::path root = fs::weakly_canonical(drive.folder, ec);
    fs::path rest = target.lexically_relative(root);
    // An empty result or one that starts with ".." means the file is not inside this drive's
    // folder.
    if (rest.empty() || *rest.begin() == "..") continue;
    // The drive that leaves the fewest components wins, the first on a tie. With prefix
    // /h/.wavedesk, /h/.wavedesk/drive_c/a.txt is one component below C and five below Z, giving
    // "c:\a.txt".
    if (best == nullptr || std::distance(rest.begin(), rest.end()) < std::distance(bestRest.begin(), bestRest.end())) {
      best = &drive;
      bestRest = rest;
    }
  }
  if (best == nullptr) return {};
  std::string out{best->letter, ':', '\\'};
  // The drive folder itself relates as ".", which gives the root, e.g. "c:\".
  std::string tail = bestRest == "." ? "" : bestRest.string();
  for (char& c : tail)
    if (c == '/') c = '\\';
  return out + common::utf8ToAnsi(tail);
}

std::string programFolder() { return withTrailingBackslash(windowsPath(programFolderHost())); }
std::string windowsFolder() { return machine()->windowsFolder(); }

std::string askedFolder(std::string_view given, std::string_view fallback) {
  // Only the first 200 characters count, as in the program's buffer; e.g. "c:\data  " gives
  // "C:\DATA\".
  std::string folder(common::trimRightBlanks(common::cutAtNul(given.substr(0, 200))));
  if (folder.empty()) return std::string(fallback);
  if (folder.back() != '\\') folder += '\\';
  return common::upperCase(folder);
}

std::string systemFolder() { return machine()->systemFolder(); }
std::string tempFolder() { return machine()->tempFolder(); }

namespace {

// The configuration is handed back through config because the returned drive points into its drive
// list and must outlive its use, even if usePrefix swaps the process's configuration.
const Drive* driveOf(std::string_view path, std::shared_ptr<const MachineConfig>& config) {
  config = machine();
  if (hasDriveLetter(path)) return config->drive(path[0]);
  // A path without a drive letter is mapped to the host and back, so a host or relative path finds
  // its drive, Z at worst.
  std::string windows = windowsPath(hostPath(path));
  return windows.empty() ? nullptr : config->drive(windows[0]);
}

}  // namespace

DriveType driveType(std::string_view path) {
  std::shared_ptr<const MachineConfig> config;
  const Drive* drive = driveOf(path, config);
  std::error_code ec;
  // A drive whose host folder is gone reports NoRoot, as a drive without a root would.
  if (drive == nullptr || !fs::exists(drive->folder, ec)) return DriveType::NoRoot;
  return drive->type;
}

std::optional<uint64_t> freeBytes(std::string_view path) {
  std::shared_ptr<const MachineConfig> config;
  const Drive* drive = driveOf(path, config);
  struct statvfs info {};
  if (drive == nullptr || statvfs(drive->folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks free to unprivileged users, in units of f_frsize; freeLimit caps
  // the result, so a 650M limit reports at most 681574400 bytes on a larger host disk.
  uint64_t bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return drive->freeLimit ? std::min(bytes, *drive->freeLimit) : bytes;
}

}  // namespace platform
