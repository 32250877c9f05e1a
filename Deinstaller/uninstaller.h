#pragma once
// Removes the suite as "detext" in the uninstaller's folder directs: files, folders, program groups,
// programs run before and after, and a batch file "deinst.bat" for what cannot go while it runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Deinstaller/script.h"

namespace deinstaller {

inline constexpr const char* kTitle = "Sonvia Deinstallation";
inline constexpr const char* kBatchFile = "deinst.bat";
inline constexpr int kWaitKillMs = 800;
// Pause between two tries of WaitKill, so that it waits instead of spinning.
inline constexpr int kWaitKillPauseMs = 10;

// folder + entry with every "\..\" taking away the component before it; empty when a ".." would climb
// above the drive's root. A ".." inside a name is no step up.
std::optional<std::string> ResolvePath(std::string_view folder, std::string_view entry);
// " | cd.. | rd CN | cd.. | rd CN-1 … | cd.. | rd C1" for the folder C:\C1\…\CN\; empty without ":\".
std::string RemoveFolderChain(std::string_view folder);
// The path up to and including its last "\" or "/".
std::string FolderPart(std::string_view path);
// The hard-delete lines of the n-th entry (from 1): label, delete and retry; empty from the 160th entry
// on, as a label is one character.
std::string hardDeleteLines(int n, std::string_view path);

class Uninstaller {
 public:
  Uninstaller();

  // Reads the script, asks whether to go on and fills the sets; false when the answer was No.
  bool ReadScript();
  // Runs the programs, writes "deinst.bat", removes the groups, files and folders and says goodbye.
  void RunUninstall();

  const std::string& folder() const { return folder_; }
  const std::vector<std::string>& fileSet() const { return files_; }
  const std::vector<std::string>& folderSet() const { return folders_; }
  const std::vector<std::string>& hardDeleteSet() const { return hardDeletes_; }
  // The two texts of the chosen language block.
  const std::string& question() const { return question_; }
  const std::string& closingMessage() const { return closing_; }

  // How a file is deleted; a test puts a file that stays locked for a while here.
  std::function<bool(const std::string&)> deleteFile;

  // Deletes a file, trying again for 800 ms while it stays.
  void WaitKill(const std::string& path);

 private:
  void readLists();
  void readLog(const std::string& logFile);
  void addResolved(std::vector<std::string>& set, std::string_view entry);
  void runPrograms(Section section);
  void DeleteProgramGroup(const std::string& name);

  Script script_;
  std::string folder_, windowsFolder_, systemFolder_;
  std::string question_, closing_;
  std::vector<std::string> files_, folders_, hardDeletes_;
};

}  // namespace deinstaller
