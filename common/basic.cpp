/*
 * BASIC-style text rules: reading a leading number, rounding half to even into 16- or 32-bit
 * integers, hexadecimal reading and writing, and a LIKE pattern match. leadingNumber copies a
 * number's characters into a buffer for strtod; decimalValue and longValue first check that the
 * whole text is a number, then round through roundHalfEven. like runs a matcher with one
 * backtracking point, and matchToken and matchBracket each consume one pattern token per text
 * character. The hexadecimal helpers all share hexDigitValue.
 */
#include "common/basic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/text.h"

namespace common {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <typename Int>
std::optional<Int> roundHalfEven(double value) {
  // NaN and infinities give empty.
  if (!std::isfinite(value)) return std::nullopt;
  double rounded = std::nearbyint(value);  // the default floating-point mode rounds halves to even
  // The range is checked after rounding: 32767.4 becomes 32767 and fits int16, but 32767.5 rounds
  // to the even 32768 and gives empty.
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(rounded);
}

// Matches one bracket list at pattern[p] (just after '['); sets p past the ']' and reports whether c is in
// it. Returns false with ok cleared when the list never closes.
bool matchBracket(char c, std::string_view pattern, size_t& p, bool& ok) {
  // A '!' right after '[' negates the list. An empty "[]" matches nothing and "[!]" matches every
  // character.
  bool negate = p < pattern.size() && pattern[p] == '!';
  if (negate) ++p;
  bool found = false;
  // Both sides are lowered, so "[A-Z]" compares as a to z; a range whose first is above its last
  // matches nothing.
  char lc = toLowerAnsi(c);
  while (p < pattern.size() && pattern[p] != ']') {
    char first = toLowerAnsi(pattern[p]);
    // A '-' makes a range only when a character other than ']' follows it, so "[a-]" holds 'a' and
    // '-' as single characters.
    if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
      char last = toLowerAnsi(pattern[p + 2]);
      auto u = static_cast<unsigned char>(lc);
      if (u >= static_cast<unsigned char>(first) && u <= static_cast<unsigned char>(last)) found = true;
      p += 3;
    } else {
      if (lc == first) found = true;
      ++p;
    }
  }
  if (p >= pattern.size()) {
    ok = false;
    return false;
  }
  ++p;  // past ']'
  return found != negate;
}

// Matches the single-character token at pattern[p] against c and moves p past it. A bracket list that
// never closes sets malformed.
bool matchToken(char c, std::string_view pattern, size_t& p, bool& malformed) {
  // p moves even when the match fails; likeMatch passes a copy and commits it only on success.
  char pc = pattern[p++];
  if (pc == '?') return true;
  if (pc == '#') return isDigit(c);
  if (pc == '[') {
    bool ok = true;
    bool in = matchBracket(c, pattern, p, ok);
    malformed = !ok;
    return ok && in;
  }
  return toLowerAnsi(pc) == toLowerAnsi(c);
}

// Every token but '*' matches exactly one character, so one backtracking point (the last star) is
// enough and the match stays linear in practice, whatever the pattern.
bool likeMatch(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    // A run of stars collapses to one; the pattern position after it and the text position are
    // kept as the single retry point.
    if (p < pattern.size() && pattern[p] == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      starP = p;
      starT = t;
      continue;
    }
    size_t next = p;
    bool malformed = false;
    if (p < pattern.size() && matchToken(text[t], pattern, next, malformed)) {
      p = next;
      ++t;
      continue;
    }
    // On a mismatch the last star absorbs one more character: with "*b" against "aab" the retry
    // starts at text positions 0, 1 and then 2, where it matches. A malformed bracket list ends
    // the match at once, without retrying.
    if (malformed || starP == std::string_view::npos) return false;
    p = starP;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

double leadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  std::string number;
  // The sign is kept only when digits follow, so "+" and "-." both give 0, while "-.5" gives -0.5.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (isDigit(text[i])) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += text[i];
  }
  if (!digits) return 0.0;
  // An exponent is appended only when a digit follows the 'e' and its optional sign, so "2e" and
  // "2e+" read as 2.
  if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t k = i + 1;
    std::string exponent = "e";
    if (text[k] == '+' || text[k] == '-') exponent += text[k++];
    if (k < text.size() && isDigit(text[k])) {
      while (k < text.size() && isDigit(text[k])) exponent += text[k++];
      number += exponent;
    }
  }
  double value = std::strtod(number.c_str(), nullptr);
  // An overflowing text such as "1e999" gives inf from strtod and is read as 0.
  return std::isfinite(value) ? value : 0.0;
}

std::optional<int16_t> roundToInt16(double value) { return roundHalfEven<int16_t>(value); }
std::optional<int32_t> roundToInt32(double value) { return roundHalfEven<int32_t>(value); }

// Out-of-range values collapse to 0: "3e9" gives 0.
int32_t leadingInt32(std::string_view text) { return roundToInt32(leadingNumber(text)).value_or(0); }

bool like(std::string_view text, std::string_view pattern) { return likeMatch(text, pattern); }

std::string zeroPadded(long long value, int width) {
  char buffer[32];
  // For negatives the '-' counts toward the field width, so -5 with width 2 becomes "-05".
  std::snprintf(buffer, sizeof buffer, "%0*lld", value < 0 ? width + 1 : width, value);
  return buffer;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint8_t> hexByteAt(std::string_view text, size_t at) {
  if (at >= text.size() || text.size() - at < 2) return std::nullopt;
  const int high = hexDigitValue(text[at]), low = hexDigitValue(text[at + 1]);
  if (high < 0 || low < 0) return std::nullopt;
  // For example "7F" gives 127.
  return static_cast<uint8_t>(high * 16 + low);
}

std::string hexText(int32_t value) {
  char buffer[16];
  // The unsigned cast prints the two's complement: -1 gives "FFFFFFFF".
  std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(value));
  return buffer;
}

std::string colourText(uint32_t bgr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%06X", bgr & 0xFFFFFFu);
  return buffer;
}

std::optional<uint32_t> parseHex(std::string_view text) {
  text = trimBlanks(text);
  // At most one lead-in is removed, in either case.
  if (startsWithNoCase(text, "0x") || startsWithNoCase(text, "&h")) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = hexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Checked after every digit, so a value too large for 32 bits stops before the 64-bit sum
    // could overflow; leading zeros are allowed.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> readColourText(std::string_view text) {
  if (text.size() < 8) return std::nullopt;
  std::string_view digits = text.substr(2, 6);
  // Checked here so that parseHex never trims blanks or strips a "0x" from the middle of the text:
  // "xx0x1234" is rejected, not read as 0x1234.
  for (char c : digits)
    if (hexDigitValue(c) < 0) return std::nullopt;
  return parseHex(digits);
}

std::optional<int32_t> longValue(std::string_view text) {
  text = trimBlanks(text);
  if (startsWithNoCase(text, "&h")) {
    // "&H" plus eight digits is ten characters.
    if (text.size() > 10) return std::nullopt;
    std::optional<uint32_t> bits = parseHex(text);
    if (!bits) return std::nullopt;
    // A set high bit comes out negative: "&HFFFFFFFF" gives -1.
    return static_cast<int32_t>(*bits);
  }
  // A "0x" lead-in is not accepted here; "0x10" fails the whole-text check in decimalValue.
  return decimalValue(text);
}

std::optional<int32_t> decimalValue(std::string_view text) {
  text = trimBlanks(text);
  // A decimal number and nothing else: what leadingNumber reads must be the whole text.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0, points = 0;
  for (; i < text.size(); ++i) {
    if (isDigit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && points == 0) {
      ++points;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t k = i + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (k == text.size() || !isDigit(text[k])) return std::nullopt;
    while (k < text.size() && isDigit(text[k])) ++k;
    i = k;
  }
  // Anything after the number, even blanks inside the text, makes it empty.
  if (i != text.size()) return std::nullopt;
  // The checked text is read again by leadingNumber and rounded: "2.5" gives 2 and "-3.5" gives
  // -4.
  return roundToInt32(leadingNumber(text));
}

}  // namespace common
