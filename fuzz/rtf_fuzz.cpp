// The rich-text reader and writer: any input loads, and what is written back loads to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/graphics/rich_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  platform::RichTextDocument document;
  document.loadRtf(input);
  // Formatting half of it exercises splitting runs and the mixed-format report.
  document.select(document.length() / 4, document.length() / 2);
  document.setSelectionFormat(platform::FontChoice{std::nullopt, 20.0, true, std::nullopt, true, std::nullopt, 0x0000FF});
  document.setSelectionAlignment(platform::Alignment::Center);
  (void)document.selectionFormat();
  (void)document.selectionAlignment();
  (void)document.paragraphs();

  platform::RichTextDocument again;
  again.loadRtf(document.rtf());
  if (again.text() != document.text() || again.rtf() != document.rtf()) std::abort();
  return 0;
}
