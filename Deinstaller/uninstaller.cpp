/*
 * ReadScript turns the parsed script into work: it settles the uninstaller's folder, asks the
 * user, and fills the file, folder and hard-delete sets from script entries, listed files and
 * install logs. RunUninstall relies on those sets, so it comes after ReadScript. It runs the start
 * programs, removes program groups, files and folders, and collects whatever stays into one batch
 * text for deinst.bat, which ends by deleting itself and climbing out of the folder chain.
 */
#include "Deinstaller/uninstaller.h"

#include <optional>
#include <sstream>

#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/person.h"
#include "platform/process.h"
#include "platform/program_groups.h"

namespace deinstaller {
namespace {

constexpr char kQuote = '"';

// Calls `each` with every line of a file of the suite (line ends removed); nothing when it cannot be read.
// Only plain files are read: a device or a pipe named in a script could deliver lines without end.
template <typename Each>
void forEachLine(const std::string& path, Each each) {
  std::optional<std::string> text = platform::readFile(path);
  if (!text) return;
  std::istringstream file(*text);
  std::string line;
  while (file && std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are skipped, so callers never get an empty path.
    if (!common::trimBlanks(line).empty()) each(line);
  }
}

std::string withoutFinalBackslash(std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

std::string textOf(const std::vector<std::string>& block, size_t number) {
  // Numbers count from 1; a number past the block's end gives an empty text.
  return number <= block.size() ? block[number - 1] : std::string();
}

}  // namespace

std::optional<std::string> ResolvePath(std::string_view folder, std::string_view entry) {
  std::string path = std::string(folder) + std::string(entry);
  // Every collapse rescans from the start, so "c:\a\b\..\..\x" collapses twice to "c:\x".
  for (size_t from = 0;;) {
    size_t up = path.find("\\..", from);
    if (up == std::string::npos) return path;
    size_t after = up + 3;
    if (after < path.size() && path[after] != '\\') {  // "\..name" is a name
      from = after;
      continue;
    }
    size_t before = up == 0 ? std::string::npos : path.rfind('\\', up - 1);
    std::string_view component =
        before == std::string::npos ? std::string_view(path).substr(0, up) : std::string_view(path).substr(before + 1, up - before - 1);
    // No backslash before the step means it would climb past the first component, as in "c:\..\x";
    // a component holding ':' is a drive; both give no path.
    if (before == std::string::npos || component.find(':') != std::string_view::npos) return std::nullopt;
    // The following backslash goes too; a trailing "\.." keeps the parent's backslash, so
    // "c:\a\b\.." becomes "c:\a\".
    path.erase(before + 1, after + (after < path.size() ? 1 : 0) - (before + 1));
    from = 0;
  }
}

std::string RemoveFolderChain(std::string_view folder) {
  std::string path(folder);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  size_t root = path.find(":\\");
  // A bare root such as "c:\" gives no chain, so nothing above the drive is removed.
  if (root == std::string::npos || root + 2 >= path.size()) return {};
  std::vector<std::string> components;
  std::string_view rest = std::string_view(path).substr(root + 2);
  for (size_t start = 0;;) {
    size_t end = rest.find('\\', start);
    components.emplace_back(rest.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string chain;
  // Deepest first: "c:\a\b\" gives " | cd.. | rd b | cd.. | rd a".
  for (auto it = components.rbegin(); it != components.rend(); ++it) chain += " | cd.. | rd " + *it;
  return chain;
}

std::string FolderPart(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string hardDeleteLines(int n, std::string_view path) {
  // Labels run from 'a' for n = 1 (96 + 1); past 255 a char cannot hold the label.
  if (n < 1 || 96 + n > 255) return {};
  std::string label(1, static_cast<char>(96 + n));
  std::string p(path);
  // The batch loops back to the label while the file still exists.
  return "echo off\r\n:" + label + "\r\ndel " + p + "\r\nif exist " + p + " goto " + label + "\r\n";
}

Uninstaller::Uninstaller() : deleteFile([](const std::string& path) { return platform::deleteFile(path); }) {}

bool Uninstaller::ReadScript() {
  folder_ = platform::programFolder();
  if (folder_.empty() || folder_.back() != '\\') folder_ += '\\';
  windowsFolder_ = platform::askedFolder(platform::windowsFolder(), "c:\\windows\\");
  if (systemFolder_.empty()) systemFolder_ = platform::askedFolder(platform::systemFolder(), "c:\\windows\\system\\");

  // Without a readable "detext" the script stays empty: no texts, no entries, and an empty
  // question is still shown.
  if (std::optional<std::string> text = platform::readFile(folder_ + "detext")) {
    std::istringstream file(*text);
    script_ = readScript(file);
  }

  size_t block = static_cast<size_t>(languageBlockFor(platform::defaultLanguageId()));
  // The block number is 1 to 3, so block - 1 is used as an index only when that many blocks were
  // read.
  if (block <= script_.languageBlocks.size()) {
    question_ = textOf(script_.languageBlocks[block - 1], 1);
    closing_ = textOf(script_.languageBlocks[block - 1], 2);
  }
  std::string answer = platform::showMessage(kTitle, question_, platform::MessageButtons::YesNo);
  platform::reportShownMessages();
  // Any answer other than "yes" returns before any set is filled.
  if (answer != "yes") return false;

  for (const std::string& entry : script_[Section::DeleteAdditionalFile])
    addResolved(entry.back() == '\\' ? folders_ : files_, entry);
  for (const std::string& entry : script_[Section::DeleteWindowsFile]) files_.push_back(windowsFolder_ + entry);
  for (const std::string& entry : script_[Section::DeleteSystemFile]) files_.push_back(windowsFolder_ + entry);
  readLists();
  for (const std::string& entry : script_[Section::DeleteHard]) addResolved(hardDeletes_, entry);
  // Log files are read last, so the folders they record are appended after all others.
  for (const std::string& log : script_[Section::UseUninstallLog]) readLog(folder_ + log);
  return true;
}

void Uninstaller::addResolved(std::vector<std::string>& set, std::string_view entry) {
  if (auto path = ResolvePath(folder_, entry)) set.push_back(std::move(*path));
}

void Uninstaller::readLists() {
  for (const std::string& list : script_[Section::UseFileList])
    forEachLine(folder_ + list, [&](const std::string& line) { addResolved(files_, line); });
  for (const std::string& list : script_[Section::UseDirList])
    forEachLine(list, [&](const std::string& line) { folders_.push_back(line); });
}

void Uninstaller::readLog(const std::string& logFile) {
  static constexpr std::string_view kMadeDir = "Made Dir: ", kFileCopy = "File Copy: ";
  forEachLine(logFile, [&](const std::string& line) {
    // What the installer put into the system folder is shared with other programs and stays.
    if (common::findNoCase(line, systemFolder_) != std::string::npos) return;
    if (line.rfind(kMadeDir, 0) == 0) folders_.push_back(line.substr(kMadeDir.size()));
    else if (line.rfind(kFileCopy, 0) == 0) files_.push_back(line.substr(kFileCopy.size()));
  });
}

void Uninstaller::runPrograms(Section section) {
  for (const std::string& entry : script_[section]) {
    auto program = ResolvePath(folder_, entry);
    // Entries that would climb above the root are skipped; each program starts hidden in its own
    // folder.
    if (program)
      platform::shellOpen(*program, "", withoutFinalBackslash(FolderPart(*program)), platform::ShowMode::Hidden);
  }
}

void Uninstaller::DeleteProgramGroup(const std::string& name) {
  // The program manager takes its commands between passes of the event loop, as a conversation would.
  for (int i = 0; i < 8; ++i) platform::doEvents();
  platform::programManagerExecute("[DeleteGroup(" + name + ")]");
  platform::doEvents();
}

void Uninstaller::WaitKill(const std::string& path) {
  int64_t start = platform::nowMs();
  for (;;) {
    // Each pass clears the attributes before deleting; the time limit is checked only after a try,
    // and the pause comes only while the file is still there.
    if (!platform::fileExists(path)) return;
    platform::setAttributes(path, platform::kAttrNormal);
    deleteFile(path);
    if (platform::nowMs() - start > kWaitKillMs) return;
    if (platform::fileExists(path)) platform::sleepMs(kWaitKillPauseMs);
  }
}

void Uninstaller::RunUninstall() {
  runPrograms(Section::ExecuteProgramStart);

  // An older, longer batch file must leave nothing of its own behind: it is written whole.
  std::string batch;
  auto write = [&](const std::string& text) { batch += text; };
  int n = 0;
  // Hard deletes open the batch, labelled 'a', 'b', and so on in set order.
  for (const std::string& path : hardDeletes_) write(hardDeleteLines(++n, path));

  for (const std::string& group : script_[Section::DeleteProgramGroup]) DeleteProgramGroup(group);

  for (const std::string& file : files_) {
    // These two are left for the batch's last line, which deletes them itself.
    if (common::equalsNoCase(file, folder_ + "deinst.pif") || common::equalsNoCase(file, folder_ + kBatchFile))
      continue;
    WaitKill(file);
    if (platform::fileExists(file)) write("del " + std::string(1, kQuote) + file + kQuote + "\r\n");
  }
  // Reverse order removes folders recorded after their parents, such as nested "Made Dir" lines,
  // before those parents.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    std::string folder = withoutFinalBackslash(*it);
    platform::removeFolder(folder);
    if (platform::folderExists(folder)) write("rd " + std::string(1, kQuote) + folder + kQuote + "\r\n");
  }
  // The batch ends by deleting itself and the pif, then climbs out of folder_, removing each
  // folder up to the drive.
  write("del deinst.pif | del deinst.bat" + RemoveFolderChain(folder_));
  platform::writeFile(folder_ + kBatchFile, batch);

  platform::showMessage(kTitle, closing_, platform::MessageButtons::Ok);
  platform::reportShownMessages();
  // End programs run after the batch is written and the closing message is shown.
  runPrograms(Section::ExecuteProgramEnd);
}

}  // namespace deinstaller
