// The cover file reader on any bytes: it reads what it can, and what the writer makes of the result reads
// back to the same file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sv_druck/cover_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  druck::CoverDocument document;
  druck::readCoverFileText(std::string_view(reinterpret_cast<const char*>(data), size), document);
  std::string written = druck::coverFileText(document);
  druck::CoverDocument again;
  druck::readCoverFileText(written, again);
  if (druck::coverFileText(again) != written) std::abort();
  return 0;
}
