// wavedesk.ini and every other ini-style file the suite reads: every key read is found again, with a
// value, section and key that all stand in the file's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ini.h"
#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  common::IniFile ini = common::IniFile::parse(text);
  const auto& entries = ini.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const common::IniEntry& entry = entries[i];
    const std::optional<std::string> value = ini.value(entry.section, entry.key);
    // The last of the same section and key (in any letter case) gives the value.
    const bool last = std::none_of(entries.begin() + static_cast<long>(i) + 1, entries.end(), [&](const auto& later) {
      return common::equalsNoCase(later.section, entry.section) && common::equalsNoCase(later.key, entry.key);
    });
    if (last && value != entry.value) __builtin_trap();
    if (!value || text.find(*value) == std::string_view::npos || text.find(entry.key) == std::string_view::npos ||
        text.find(entry.section) == std::string_view::npos || entry.key.empty())
      __builtin_trap();
  }
  return 0;
}
