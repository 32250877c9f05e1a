// Colour texts and number texts as the host and the engine hand them to the controls, of any length and
// content: a colour read back is exactly the six digits after the lead-in, and what is published from it
// reads back as the same colour.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/basic.h"
#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto colour = common::readColourText(text)) {
    if (*colour > 0xFFFFFF) __builtin_trap();
    std::string again = common::colourText(*colour);
    if (!common::equalsNoCase(again.substr(2), text.substr(2, 6))) __builtin_trap();
    if (common::readColourText(again) != colour) __builtin_trap();
  } else if (size >= 8 && text.substr(2, 6).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
    __builtin_trap();  // six hex digits that were refused
  }
  if (auto value = common::longValue(text)) {
    // Whatever was read as a number is read the same once written as decimal text.
    if (common::longValue(std::to_string(*value)) != value) __builtin_trap();
  }
  return 0;
}
