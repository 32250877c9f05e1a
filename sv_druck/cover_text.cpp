#include "sv_druck/cover_text.h"

#include <cmath>
#include <cstdio>

#include "common/basic.h"

namespace druck {

std::string cleanPath(std::string path) {
  for (size_t at = path.find("\\\\"); at != std::string::npos; at = path.find("\\\\")) path.erase(at, 1);
  return path;
}

std::string fileNamePart(std::string_view path) {
  if (size_t cut = path.rfind('\\'); cut != std::string_view::npos) path.remove_prefix(cut + 1);
  if (size_t cut = path.rfind('/'); cut != std::string_view::npos) path.remove_prefix(cut + 1);
  return std::string(path);
}

std::string folderPart(std::string_view path) {
  size_t at = path.find(fileNamePart(path));
  return std::string(path.substr(0, at == std::string_view::npos ? 0 : at));
}

std::string replaceAll(std::string text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return text;
  bool replacementHoldsFind = replacement.find(find) != std::string_view::npos;
  size_t from = 0;
  for (size_t at = text.find(find, from); at != std::string::npos; at = text.find(find, from)) {
    text.replace(at, find.size(), replacement);
    // Nothing before `at` matched, so a new match can only begin where the replacement joins its left side.
    from = replacementHoldsFind ? at + replacement.size() : at - std::min(at, find.size() - 1);
  }
  return text;
}

std::string formatCm(std::string_view number) {
  std::string text(number);
  size_t point = text.find('.');
  if (point == std::string::npos) return text + ".00cm";
  size_t decimals = text.size() - point - 1;
  if (decimals == 0) return text + "00cm";
  if (decimals == 1) return text + "0cm";
  return text.substr(0, point + 3) + "cm";
}

namespace {
std::string_view beforeCm(std::string_view length) { return length.substr(0, length.find("cm")); }
}  // namespace

std::string addCm(std::string_view offset, std::string_view coordinate) {
  // The sum in single precision written with at most 7 significant digits, as the system writes a
  // single; with two decimals in each term that is the exact sum for any length on a page.
  float sum = static_cast<float>(common::leadingNumber(beforeCm(offset))) +
              static_cast<float>(common::leadingNumber(beforeCm(coordinate)));
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(sum));
  return formatCm(text);
}

double cmOf(std::string_view length) { return common::leadingNumber(length); }

std::string cmText(double cm) {
  double hundredths = std::round(cm * 100.0);
  if (hundredths == 0) hundredths = 0;  // no "-0.00cm"
  char text[48];
  std::snprintf(text, sizeof text, "%.2fcm", hundredths / 100.0);
  return text;
}

namespace {

// The byte of the two hex digits at a position of the text.
std::optional<int> hexPair(std::string_view text, size_t at) {
  std::optional<uint8_t> byte = common::hexByteAt(text, at);
  return byte ? std::optional<int>(*byte) : std::nullopt;
}

// Follows RTF text as it is written, so that a line break can be judged by what precedes it.
class RtfTail {
 public:
  void append(char c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'), digit = c >= '0' && c <= '9';
    if (letter) {
      word_ = (backslashes_ % 2 == 1 || word_ == Word::Letters) ? Word::Letters : Word::None;
    } else if (c == '-') {
      word_ = word_ == Word::Letters ? Word::Minus : Word::None;
    } else if (digit) {
      word_ = word_ == Word::None ? Word::None : Word::Digits;
    } else {
      word_ = Word::None;
    }
    backslashes_ = c == '\\' ? backslashes_ + 1 : 0;
  }
  // After an unescaped backslash, letters and an optional signed number.
  bool endsInControlWord() const { return word_ == Word::Letters || word_ == Word::Digits; }
  bool endsInLoneBackslash() const { return backslashes_ % 2 == 1; }

 private:
  enum class Word { None, Letters, Minus, Digits } word_ = Word::None;
  size_t backslashes_ = 0;
};

}  // namespace

ColourParts colourParts(std::string_view text) { return {hexPair(text, 6), hexPair(text, 4), hexPair(text, 2)}; }

std::string withoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (!text.starts_with("{\\rtf")) {
    for (char c : text)
      if (c != '\r' && c != '\n') out += c;
    return out;
  }
  RtfTail tail;
  auto put = [&](std::string_view piece) {
    out += piece;
    for (char c : piece) tail.append(c);
  };
  for (char c : text) {
    if (c != '\r' && c != '\n') {
      put(std::string_view(&c, 1));
    } else if (tail.endsInLoneBackslash()) {
      put("par ");
    } else if (tail.endsInControlWord()) {
      put(" ");
    }
  }
  return out;
}

}  // namespace druck
