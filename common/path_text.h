#pragma once
// Text rules of the suite's paths as its controls apply them.

#include <string>
#include <string_view>

namespace common {

// Every doubled backslash collapsed to one, the leading pair too ("c:\a\\b" is "c:\a\b").
std::string cleanPath(std::string path);
// Every occurrence of find replaced, searching again from the start after each replacement; a replacement
// that holds find (which would never end) leaves the text as it is.
std::string replaceAll(std::string text, std::string_view find, std::string_view replacement);

}  // namespace common
