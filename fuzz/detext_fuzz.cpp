// The uninstaller's script "detext" and the path rules applied to its entries.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Deinstaller/script.h"
#include "Deinstaller/uninstaller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  deinstaller::Script script = deinstaller::readScript(in);
  int n = 0;
  for (const auto& entries : script.entries) {
    for (const std::string& entry : entries) {
      auto path = deinstaller::ResolvePath("C:\\Program Files\\Sonvia\\Deinst\\", entry);
      // A resolved path never leaves the drive and never keeps a step up.
      if (path && (path->rfind("C:\\", 0) != 0 || path->find("\\..\\") != std::string::npos)) __builtin_trap();
      (void)deinstaller::RemoveFolderChain(entry);
      (void)deinstaller::FolderPart(entry);
      (void)deinstaller::hardDeleteLines(++n, entry);
    }
  }
  for (const auto& block : script.languageBlocks)
    if (block.size() > deinstaller::kMaxLanguageTexts) __builtin_trap();
  return 0;
}
