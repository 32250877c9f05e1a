// The launcher's description file "langinfo", and the hit test over the flags it places.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "language/lang_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  language::LangInfo info = language::readLangInfo(in);
  if (info.cells.size() > static_cast<size_t>(language::kMaxFlagCells)) __builtin_trap();
  for (const language::FlagCell& cell : info.cells) {
    (void)language::hitFlag(info, cell.left + 1, cell.top + 1);
    (void)language::hitFlag(info, cell.right, cell.bottom);
  }
  return 0;
}
