/*
 * Table tests for text and number helpers. They cover reading a leading number, half-to-even
 * rounding into 16 and 32 bits, and the Like pattern matcher. They also cover padded, hex and
 * colour formatting and parsing.
 */
#include "common/basic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LeadingNumber, ReadsTheNumberATextBeginsWith) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"12", 12},         {"  12abc", 12},   {"\t-3.5", -3.5},  {"+7", 7},        {".5", 0.5},
      {"1.2.3", 1.2},     {"abc", 0},        {"", 0},           {"-", 0},         {"- 5", 0},
      {"1e3", 1000},      {"1e", 1},         {"2E-2x", 0.02},   {"1e+", 1},       {"007", 7},
      {"12 34", 12},      {"max", 0},        {"1e999", 0},      {"-0.5", -0.5},   {"\n42", 42},
  };
  // Leading blanks, tab and newline included, are skipped. An incomplete exponent is ignored ("1e"
  // reads as 1), a sign followed by a blank reads as nothing, and an overflowing "1e999" gives 0.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(common::leadingNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    int expected;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {3, 3}};
  // Both widths must round alike: 2.5 goes to 2, 1.5 goes to 2, and 2.5001 goes up to 3.
  for (const Case& c : cases) {
    EXPECT_EQ(common::roundToInt32(c.value), c.expected) << c.value;
    EXPECT_EQ(common::roundToInt16(c.value), c.expected) << c.value;
  }
}

TEST(Rounding, ValuesThatDoNotFitGiveNothing) {
  EXPECT_EQ(common::roundToInt16(32767.4), 32767);
  EXPECT_FALSE(common::roundToInt16(32767.5));  // rounds to 32768
  // -32768.5 rounds to the even -32768, which still fits.
  EXPECT_EQ(common::roundToInt16(-32768.5), -32768);
  // 2147483647.5 rounds to 2147483648, one past INT32_MAX.
  EXPECT_FALSE(common::roundToInt32(2147483647.5));
  EXPECT_EQ(common::roundToInt32(-2147483648.0), INT32_MIN);
  EXPECT_FALSE(common::roundToInt32(NAN));
  EXPECT_FALSE(common::roundToInt32(INFINITY));
  // An overflowing leading number gives 0, not a clipped value.
  EXPECT_EQ(common::leadingInt32("99999999999"), 0);
  EXPECT_EQ(common::leadingInt32(" 24.5"), 24);
}

// * matches any run, ? one character, # one digit, [a-c] a range and [!a-c] its complement. Case
// is ignored for accented Latin-1 letters too. A hyphen last in brackets is literal, and an
// unclosed bracket matches nothing.
TEST(Like, MatchesThePatternLanguage) {
  struct Case {
    const char* text;
    const char* pattern;
    bool expected;
  } cases[] = {
      {"Song.MP3", "*.mp3", true},     {"song.mp3x", "*.mp3", false},    {"abc", "a?c", true},
      {"ac", "a?c", false},            {"a1c", "a#c", true},             {"abc", "a#c", false},
      {"b", "[a-c]", true},            {"B", "[a-c]", true},             {"d", "[a-c]", false},
      {"d", "[!a-c]", true},           {"b", "[!a-c]", false},           {"x", "[xyz]", true},
      {"-", "[a-]", true},             {"", "*", true},                  {"", "", true},
      {"a", "", false},                {"abc", "[a", false},             {"aXbXc", "*b*c", true},
      {"mississippi", "*s?pp*", true}, {"mississippi", "*ss*ss*x", false}, {"*", "[*]", true},
      {"\xD6lm\xFChle", "\xF6LM*", true},       {"[", "[[]", true},               {"ab", "a**b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(common::like(c.text, c.pattern), c.expected) << c.text << " like " << c.pattern;
}

TEST(Formatting, PaddingAndHex) {
  EXPECT_EQ(common::twoDigits(5), "05");
  EXPECT_EQ(common::twoDigits(123), "123");
  EXPECT_EQ(common::zeroPadded(-5, 3), "-005");
  EXPECT_EQ(common::hexText(255), "FF");
  EXPECT_EQ(common::hexText(0), "0");
  // -1 shows as its 32-bit two's complement. colourText keeps only the low 24 bits, so 0x12ABCDEF
  // gives 0xABCDEF.
  EXPECT_EQ(common::hexText(-1), "FFFFFFFF");
  EXPECT_EQ(common::colourText(0xFF), "0x0000FF");
  EXPECT_EQ(common::colourText(0x12ABCDEF), "0xABCDEF");
  // parseHex takes a 0x or &H lead-in, or none. No digits, a bad digit or more than eight digits
  // give nothing.
  EXPECT_EQ(common::parseHex("0x00ff10"), 0xFF10u);
  EXPECT_EQ(common::parseHex("&HFF"), 0xFFu);
  EXPECT_EQ(common::parseHex("abc"), 0xABCu);
  EXPECT_FALSE(common::parseHex("0x"));
  EXPECT_FALSE(common::parseHex("0xZZ"));
  EXPECT_FALSE(common::parseHex("0x123456789"));
  // Two digits at a position, never read past the text's end.
  EXPECT_EQ(common::hexByteAt("\\'e9x", 2), 0xE9);
  EXPECT_EQ(common::hexByteAt("x7F", 1), 0x7F);
  // hexByteAt needs both digits inside the text, and "x7" holds only one from position 1.
  EXPECT_FALSE(common::hexByteAt("x7", 1));
  EXPECT_FALSE(common::hexByteAt("x7", 2));
  EXPECT_FALSE(common::hexByteAt("x7", 5));
  EXPECT_FALSE(common::hexByteAt("xg7", 1));
}

TEST(ColourText, SixHexDigitsAfterTheLeadIn) {
  struct Case {
    const char* text;
    std::optional<uint32_t> colour;
  };
  // Exactly six hex digits must follow the lead-in. Text after them is ignored, but five digits, a
  // blank or a sign give nothing.
  const Case cases[] = {
      {"0x0000FF", 0xFFu},         {"0xFF0000", 0xFF0000u},  {"&Habcdef", 0xABCDEFu},  {"0x00FF00zz", 0xFF00u},
      {"0x00FF0", std::nullopt},   {"0x", std::nullopt},     {"", std::nullopt},       {"0x00FG00", std::nullopt},
      {"0x 00FF0", std::nullopt},  {"0x-0FF00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(common::readColourText(c.text), c.colour) << c.text;
}

TEST(LongValue, HexOrWholeDecimalText) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  // &H text is read as a 32-bit pattern, so &HFFFFFFFF is -1. Decimal text may have blanks and an
  // exponent and rounds half to even (2.5 to 2, 3.5 to 4). Trailing letters, a 0x lead-in or a
  // value beyond int32 give nothing.
  const Case cases[] = {
      {"&H00FF00", 65280},        {"&hff", 255},           {"&HFFFFFFFF", -1},        {" 255 ", 255},
      {"-12", -12},               {"2.5", 2},              {"3.5", 4},                {"1e3", 1000},
      {"&H", std::nullopt},       {"&H123456789", std::nullopt}, {"0x00FF00", std::nullopt},
      {"12abc", std::nullopt},    {"", std::nullopt},      {"1e", std::nullopt},      {"3000000000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(common::longValue(c.text), c.value) << c.text;
  EXPECT_FALSE(common::decimalValue("&HFF"));  // decimal only
  EXPECT_EQ(common::decimalValue(" 84 "), 84);
}

}  // namespace
