#include "common/path_text.h"

namespace common {

// Collapsing the first doubled backslash until none is left makes every run of backslashes one.
std::string cleanPath(std::string path) {
  std::string clean;
  clean.reserve(path.size());
  for (char c : path)
    if (c != '\\' || clean.empty() || clean.back() != '\\') clean += c;
  return clean;
}

std::string replaceAll(std::string text, std::string_view find, std::string_view replacement) {
  if (find.empty() || replacement.find(find) != std::string_view::npos) return text;
  // Text before a replacement held no match, so a new one can only begin within find's length before it.
  for (size_t at = text.find(find); at != std::string::npos;) {
    text.replace(at, find.size(), replacement);
    at = text.find(find, at >= find.size() - 1 ? at - (find.size() - 1) : 0);
  }
  return text;
}

}  // namespace common
