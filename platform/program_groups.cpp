/*
 * Keeps program groups as folders of .desktop entries under the Windows folder and carries out the
 * program manager's bracketed commands. programManagerExecute cuts the text at brackets, and
 * executeOne parses a verb and its comma-split arguments. The group functions check the name with
 * validGroupName before touching a folder.
 */
#include "platform/program_groups.h"

#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace platform {
namespace {

std::string groupFolder(std::string_view name) { return programGroupsFolder() + std::string(name); }

// Makes every missing folder of a Windows path that ends in "\".
bool createFolders(const std::string& folder) {
  // Searching from index 3 skips the backslash of a drive prefix like "C:\"; each prefix ending
  // before a later backslash is made, so a path must end in "\" for its last folder to be made.
  for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1)) {
    std::string part = folder.substr(0, at);
    if (!folderExists(part) && !createFolder(part)) return false;
  }
  return true;
}

// A file name made from an entry title: characters a file name cannot hold become "_".
std::string entryFileName(std::string_view title) {
  std::string name;
  for (char c : title) name += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) ? '_' : c;
  // Example: "A/B" becomes "A_B.desktop"; an empty title, "." or ".." becomes "_.desktop".
  if (name.empty() || name == "." || name == "..") return "_.desktop";
  return name + ".desktop";
}

// A value of a desktop entry holds no line break.
std::string oneLine(std::string_view text) {
  std::string out;
  for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}

// The arguments of "[Verb(a,b)]" split at commas; quotes around an argument are dropped.
std::vector<std::string> arguments(std::string_view inside) {
  std::vector<std::string> result;
  std::string current;
  bool quoted = false;
  for (char c : inside) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      result.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  // The last argument is always pushed, so an empty inside gives one empty argument, which
  // validGroupName then refuses.
  result.push_back(std::move(current));
  return result;
}

bool executeOne(std::string_view command) {
  size_t open = command.find('(');
  // The find fails first on an empty command, so back() is never read from an empty view.
  if (open == std::string_view::npos || command.back() != ')') return false;
  std::string_view verb = common::trimBlanks(command.substr(0, open));
  std::vector<std::string> args = arguments(command.substr(open + 1, command.size() - open - 2));
  if (common::equalsNoCase(verb, "DeleteGroup") && args.size() == 1) return deleteProgramGroup(args[0]);
  // Arguments after the first are ignored; any other verb or argument count is not understood.
  if (common::equalsNoCase(verb, "CreateGroup") && !args.empty()) return createProgramGroup(args[0]);
  return false;
}

}  // namespace

std::string programGroupsFolder() { return windowsFolder() + "Start Menu\\Programs\\"; }

bool validGroupName(std::string_view name) {
  if (common::trimBlanks(name).empty() || name.find_first_of("\\/") != std::string_view::npos ||
      name.find("..") != std::string_view::npos)
    return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32) return false;
  return true;
}

bool createProgramGroup(std::string_view name) {
  return validGroupName(name) && createFolders(groupFolder(name) + "\\");
}

bool addProgramItem(std::string_view group, std::string_view command, std::string_view title) {
  if (!createProgramGroup(group)) return false;
  // The group is made first, so an invalid group name writes nothing.
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + oneLine(common::ansiToUtf8(title)) +
                      "\nExec=" + oneLine(common::ansiToUtf8(command)) + "\n";
  return writeFile(groupFolder(group) + "\\" + entryFileName(title), entry);
}

bool deleteProgramGroup(std::string_view name) {
  if (!validGroupName(name) || !folderExists(groupFolder(name))) return false;
  std::string folder = groupFolder(name) + "\\";
  // Entry deletions are not checked; the result is that of removing the folder.
  for (const std::string& entry : listDirectory(folder + "*.desktop", kAttrHidden)) deleteFile(folder + entry);
  return removeFolder(groupFolder(name));
}

bool programManagerExecute(std::string_view commands) {
  bool all = true, any = false;
  for (size_t at = commands.find('['); at != std::string_view::npos; at = commands.find('[', at + 1)) {
    size_t end = commands.find(']', at);
    // An unclosed bracket stops at once, after the earlier commands have already run.
    if (end == std::string_view::npos) return false;
    // executeOne is evaluated before all so that each command runs even after one has failed.
    all = executeOne(commands.substr(at + 1, end - at - 1)) && all;
    any = true;
    at = end;
  }
  return any && all;
}

}  // namespace platform
