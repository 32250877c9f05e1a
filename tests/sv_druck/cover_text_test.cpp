/*
 * Checks the cover designer's text helpers against fixed inputs: cleaning and splitting file
 * paths, repeated text replacement, centimetre lengths as text and their sums, hex colours split
 * into red, green and blue, and line breaks removed from plain or RTF text.
 */
#include <gtest/gtest.h>

#include <string>

#include "sv_druck/cover_text.h"

namespace {

using namespace druck;

TEST(CoverPaths, CleanFileAndFolderParts) {
  // Every run of backslashes collapses to one, including the leading pair of a network path.
  EXPECT_EQ(cleanPath("\\\\server\\\\a\\\\\\b"), "\\server\\a\\b");
  EXPECT_EQ(cleanPath("c:\\prog\\\\Cover\\cover.svc"), "c:\\prog\\Cover\\cover.svc");
  EXPECT_EQ(fileNamePart("c:\\covers\\a.svc"), "a.svc");
  EXPECT_EQ(fileNamePart("c:\\covers/sub/b.svc"), "b.svc");
  EXPECT_EQ(fileNamePart("plain"), "plain");
  EXPECT_EQ(folderPart("c:\\covers\\a.svc"), "c:\\covers\\");
  EXPECT_EQ(folderPart("/home/x/b.svc"), "/home/x/");
  // The folder ends before the first occurrence of the file name, as the dialogs have always been set up.
  EXPECT_EQ(folderPart("c:\\a.svc\\a.svc"), "c:\\");
  // A path that ends in a separator has an empty file name, and its folder part comes back empty
  // too.
  EXPECT_EQ(folderPart("c:\\covers\\"), "");
}

TEST(CoverPaths, ReplaceAllSearchesAgainAndAlwaysEnds) {
  EXPECT_EQ(replaceAll("a\r\nb\r\n", "\r\n", ""), "ab");
  // Removing a pair can join the halves of another.
  EXPECT_EQ(replaceAll("x\r\r\n\ny", "\r\n", ""), "xy");
  // An empty search text leaves the input as it is, so the search cannot loop.
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
  // Text that a replacement inserts is not searched again, so each "a" doubles only once.
  EXPECT_EQ(replaceAll("aXa", "a", "aa"), "aaXaa");
}

TEST(CoverLengths, FormatCm) {
  // Decimals beyond two are cut off, not rounded: 1.257 gives 1.25, and a trailing point reads as
  // 1.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "1.00cm"}, {"1.", "1.00cm"}, {"1.5", "1.50cm"}, {"1.257", "1.25cm"}, {"-0.3", "-0.30cm"}, {"0", "0.00cm"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(formatCm(in), out) << in;
}

TEST(CoverLengths, AddCmInSinglePrecisionWithTwoDecimals) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"0.50cm", "-1.00cm", "-0.50cm"}, {"0.00cm", "12.30cm", "12.30cm"}, {"0.30cm", "-0.10cm", "0.20cm"},
      {"1.25cm", "14.45cm", "15.70cm"}, {"-0.20cm", "0.20cm", "0.00cm"},  {"2cm", "0.05cm", "2.05cm"},
      {"$%$.00cm", "1.00cm", "1.00cm"}};
  for (const auto& [offset, coordinate, sum] : cases) EXPECT_EQ(addCm(offset, coordinate), sum) << offset << coordinate;
  EXPECT_DOUBLE_EQ(cmOf("-0.50cm"), -0.5);
  EXPECT_EQ(cmText(-0.2), "-0.20cm");
  // A value that shows as zero at two decimals loses its minus sign.
  EXPECT_EQ(cmText(-0.001), "0.00cm");
}

TEST(CoverColours, PairsOfHexDigitsBlueGreenRed) {
  // The six digits after "0x" are read as pairs for blue, green and red in that order, so
  // "0x0000FF" is pure red.
  ColourParts red = colourParts("0x0000FF");
  EXPECT_EQ(red.red, 255);
  EXPECT_EQ(red.green, 0);
  EXPECT_EQ(red.blue, 0);
  ColourParts mixed = colourParts("0x1a2B3c");
  EXPECT_EQ(mixed.red, 0x3c);
  EXPECT_EQ(mixed.green, 0x2b);
  EXPECT_EQ(mixed.blue, 0x1a);
  // A short text or a pair that is no hex number leaves those parts unknown.
  ColourParts shortText = colourParts("0x12345");
  EXPECT_FALSE(shortText.red);
  EXPECT_EQ(shortText.green, 0x34);
  EXPECT_EQ(shortText.blue, 0x12);
  EXPECT_FALSE(colourParts("0xZZ00-1").blue);
  EXPECT_FALSE(colourParts("0xZZ00-1").red);
  EXPECT_EQ(colourParts("0xZZ00-1").green, 0);
}

TEST(CoverLines, LineBreaksLeaveTheRtfMeaningAlone) {
  // A break that ends an RTF control word becomes a space, and a backslash just before a break
  // becomes \par. Every other break simply disappears.
  const std::pair<const char*, const char*> cases[] = {
      {"{\\rtf1 Hello\\par\r\nWorld\\par\r\n}", "{\\rtf1 Hello\\par World\\par }"},
      {"{\\rtf1\\fs20\r\n12}", "{\\rtf1\\fs20 12}"},
      {"{\\rtf1 a\\\r\nb}", "{\\rtf1 a\\par b}"},
      {"{\\rtf1 a\\\\par\r\nb}", "{\\rtf1 a\\\\parb}"},  // an escaped backslash starts no control word
      {"{\\rtf1 {\\b x}\r\n{y}}", "{\\rtf1 {\\b x}{y}}"},
      {"line one\rline two\nthree", "line oneline twothree"},
      {"plain \\word\r\nnext", "plain \\wordnext"},  // plain text is no RTF
      {"\r\n\r\n", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(withoutLineBreaks(in), out) << in;
}

}  // namespace
