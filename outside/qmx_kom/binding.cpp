/*
 * Writes text into the library's slots, choosing the call by the functions the loaded library
 * exports.
 */
#include "outside/qmx_kom/binding.h"

namespace qmxkom {

void Channel::KomSetString(std::string_view text, int32_t slot) {
  using SetBytes = int32_t(const char*, int32_t, int32_t);
  // Only text with a NUL in it needs the length-taking KomSetBytes; otherwise, or when that
  // function is missing, the text goes to KomSetString as a C string.
  if (text.find('\0') != std::string_view::npos && library_.function<SetBytes>("KomSetBytes") != nullptr) {
    library_.call<SetBytes>("KomSetBytes", text.data(), static_cast<int32_t>(text.size()), slot);
    return;
  }
  std::string terminated(text);
  library_.call<int32_t(const char*, int32_t)>("KomSetString", terminated.c_str(), slot);
}

bool Channel::KomReplaceString(std::string_view text, int32_t slot, const std::optional<std::string>& seen) {
  using Replace = int32_t(const char*, int32_t, const char*, int32_t, int32_t);
  if (library_.function<Replace>("KomReplaceBytes") == nullptr) {
    KomSetString(text, slot);
    return true;
  }
  // With no seen text, a null pointer and a length of -1 are passed.
  int32_t seenLength = seen ? static_cast<int32_t>(seen->size()) : -1;
  return library_.call<Replace>("KomReplaceBytes", seen ? seen->data() : nullptr, seenLength, text.data(),
                                static_cast<int32_t>(text.size()), slot) != 0;
}

}  // namespace qmxkom
