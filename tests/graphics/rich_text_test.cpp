/*
 * Tests the rich-text document model. It loads RTF from sample files and inline strings, and reads
 * back paragraphs with their runs and formats. It also writes RTF that loads to the same content,
 * treats non-RTF as plain text, and edits the format and alignment of a selection. Offsets given
 * to select count each paragraph break as one character, as the plain-text length of 23 shows.
 * Damaged input is expected to load whatever text it can read rather than fail.
 */
#include "platform/graphics/rich_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using platform::Alignment;
using platform::FontChoice;
using platform::RichTextDocument;
using platform::TextParagraph;

std::string sample(const std::string& name) {
  // RTF_SAMPLES must be defined as a folder path when this file is compiled; a file that cannot be
  // opened yields an empty string.
  std::ifstream in(std::string(RTF_SAMPLES) + "/" + name, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Whatever loadRtf returns is ignored; each test judges the load by the document's content.
RichTextDocument loaded(std::string_view rtf) {
  RichTextDocument document;
  document.loadRtf(rtf);
  return document;
}

// Brackets mark run boundaries, so a split such as "[pl][ain ]" is visible in one string.
std::string runTexts(const TextParagraph& paragraph) {
  std::string out;
  for (const auto& run : paragraph.runs) out += "[" + run.text + "]";
  return out;
}

TEST(RichText, LoadsWhatTheSimpleEditorWrites) {
  RichTextDocument document = loaded(sample("wordpad.rtf"));
  // The literal is split after \xDF so that the hex escape does not take the following e as
  // another digit.
  EXPECT_EQ(document.text(), "Gr\xFC\xDF" "e fett und kursiv\r\nrot unterstrichen\r\ndurch Gro\xDF\r\n");
  const auto paragraphs = document.paragraphs();
  // Three paragraph breaks give four paragraphs, the last of them the empty one after the final
  // break.
  ASSERT_EQ(paragraphs.size(), 4u);
  EXPECT_EQ(paragraphs[0].alignment, Alignment::Center);
  EXPECT_EQ(paragraphs[1].alignment, Alignment::Left);  // \pard resets the alignment
  EXPECT_EQ(runTexts(paragraphs[0]), "[Grüße ][fett][ und ][kursiv]");
  EXPECT_EQ(paragraphs[0].runs[0].format.font, "Calibri");
  EXPECT_EQ(paragraphs[0].runs[0].format.size, 11);
  EXPECT_TRUE(paragraphs[0].runs[1].format.bold);
  EXPECT_TRUE(paragraphs[0].runs[3].format.italic);
  EXPECT_FALSE(paragraphs[0].runs[3].format.bold);
  // Colours in runs use 0xBBGGRR, so 0x0000FF is pure red.
  EXPECT_EQ(paragraphs[1].runs[0].format.color, 0x0000FFu);  // red, as 0xBBGGRR
  EXPECT_TRUE(paragraphs[1].runs[0].format.underline);
  EXPECT_EQ(paragraphs[2].runs[0].format.color, 0xBB4D00u);
  EXPECT_TRUE(paragraphs[2].runs[0].format.strike);
  EXPECT_EQ(paragraphs[2].runs.back().format.font, "Arial");
  EXPECT_EQ(paragraphs[2].runs.back().format.size, 16);
}

TEST(RichText, LoadsWhatTheOfficeSuiteWrites) {
  RichTextDocument document = loaded(sample("libreoffice.rtf"));
  const auto paragraphs = document.paragraphs();
  ASSERT_GE(paragraphs.size(), 2u);
  EXPECT_EQ(paragraphs[0].alignment, Alignment::Center);
  EXPECT_EQ(runTexts(paragraphs[0]), "[Sommer ][Hits]");
  EXPECT_EQ(paragraphs[0].runs[0].format.font, "Liberation Sans");  // the alternative name is skipped
  EXPECT_EQ(paragraphs[0].runs[0].format.size, 20);
  EXPECT_TRUE(paragraphs[0].runs[0].format.bold);
  EXPECT_EQ(paragraphs[0].runs[1].format.color, 0x0000FFu);
  EXPECT_TRUE(paragraphs[0].runs[1].format.italic);
  EXPECT_FALSE(paragraphs[0].runs[1].format.bold);  // the bold group has closed
  EXPECT_EQ(paragraphs[1].alignment, Alignment::Right);
  // \u with its stand-in character skipped, \'80 as the euro sign of Windows-1252
  EXPECT_EQ(runTexts(paragraphs[1]), "[Café €]");
  EXPECT_EQ(paragraphs[1].runs[0].format.font, "Liberation Serif");
  EXPECT_TRUE(paragraphs[1].runs[0].format.underline);
  // Nothing of the style sheet, the information block or the page styles shows as text.
  EXPECT_EQ(document.text().find("Normal"), std::string::npos);
  EXPECT_EQ(document.text().find("Default"), std::string::npos);
}

TEST(RichText, WrittenRtfReadsBackTheSame) {
  // Each sample is loaded, written as RTF and loaded again, and the two documents must agree in
  // text, alignments, run boundaries and formats.
  for (const char* name : {"wordpad.rtf", "libreoffice.rtf", "unicode.rtf"}) {
    SCOPED_TRACE(name);
    RichTextDocument first = loaded(sample(name));
    RichTextDocument second = loaded(first.rtf());
    EXPECT_EQ(second.text(), first.text());
    const auto a = first.paragraphs(), b = second.paragraphs();
    ASSERT_EQ(a.size(), b.size());
    for (size_t p = 0; p < a.size(); ++p) {
      EXPECT_EQ(a[p].alignment, b[p].alignment);
      ASSERT_EQ(a[p].runs.size(), b[p].runs.size());
      for (size_t r = 0; r < a[p].runs.size(); ++r) {
        EXPECT_EQ(a[p].runs[r].text, b[p].runs[r].text);
        EXPECT_TRUE(a[p].runs[r].format == b[p].runs[r].format);
      }
    }
  }
}

TEST(RichText, WritesStandardRtfWithEscapes) {
  RichTextDocument document;
  document.setText("a{b}\\c \x80 caf\xE9");
  const std::string rtf = document.rtf();
  EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1252"));
  // Braces and the backslash get a backslash before them, and bytes above 0x7F are written as \'
  // with two lowercase hex digits.
  EXPECT_NE(rtf.find("a\\{b\\}\\\\c \\'80 caf\\'e9"), std::string::npos) << rtf;
  // Line ends only where no reader sees them, so removing CR LF pairs keeps the text.
  std::string oneLine = rtf;
  // Every CR LF pair is removed to check that the written line ends fall only where an RTF reader
  // ignores them.
  for (size_t at; (at = oneLine.find("\r\n")) != std::string::npos;) oneLine.erase(at, 2);
  EXPECT_EQ(loaded(oneLine).text(), document.text());
  // A character outside Windows-1252 survives as \u.
  RichTextDocument greek = loaded("{\\rtf1 \\u937?}");
  EXPECT_EQ(loaded(greek.rtf()).paragraphs()[0].runs[0].text, "Ω");
}

TEST(RichText, TextThatIsNotRtfLoadsAsPlainText) {
  RichTextDocument document = loaded("Zeile 1\r\nZeile 2\nZeile 3");
  EXPECT_EQ(document.text(), "Zeile 1\r\nZeile 2\r\nZeile 3");
  EXPECT_EQ(document.paragraphs().size(), 3u);
  // The text has 7 + 1 + 7 + 1 + 7 = 23 characters when each break counts once, whether it was CR
  // LF or LF alone.
  EXPECT_EQ(document.length(), 23u);  // each break one character
  EXPECT_TRUE(loaded("").empty());
}

TEST(RichText, SelectionFormatIsOneValueOrMixed) {
  // The plain text is "plain bold mono": \b0 and \f1 each take their following space as a
  // delimiter, so only one space stays between bold and mono. \fs20 counts half-points, giving
  // size 10.
  RichTextDocument document = loaded("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}\\f0\\fs20 plain \\b bold\\b0  \\f1 mono}");
  document.select(6, 4);  // "bold"
  FontChoice bold = document.selectionFormat();
  EXPECT_EQ(bold.bold, true);
  EXPECT_EQ(bold.name, "Arial");
  EXPECT_EQ(bold.size, 10.0);

  document.selectAll();
  FontChoice all = document.selectionFormat();
  // Bold and font differ across the whole text, so they are unset, while size and italic, which
  // are the same throughout, keep their values.
  EXPECT_FALSE(all.bold.has_value());
  EXPECT_FALSE(all.name.has_value());
  EXPECT_EQ(all.size, 10.0);
  EXPECT_EQ(all.italic, false);

  // Setting fields on part of the text splits runs and leaves unset fields alone.
  document.select(2, 6);  // "ain bo"
  // Judging by the checks below, the set fields are size 14, italic and colour 0xFF0000; bold and
  // font are left as they were.
  document.setSelectionFormat(FontChoice{std::nullopt, 14.0, std::nullopt, true, std::nullopt, std::nullopt, 0xFF0000});
  const auto runs = document.paragraphs()[0].runs;
  // Offsets 2 to 7 cut the "plain " run after "pl" and the "bold" run after "bo", giving six runs.
  ASSERT_EQ(runTexts(document.paragraphs()[0]), "[pl][ain ][bo][ld][ ][mono]");
  EXPECT_EQ(runs[1].format.size, 14);
  EXPECT_TRUE(runs[1].format.italic);
  EXPECT_FALSE(runs[1].format.bold);
  EXPECT_TRUE(runs[2].format.bold);
  EXPECT_EQ(runs[2].format.color, 0xFF0000u);
  EXPECT_EQ(runs[3].format.size, 10);
  document.select(2, 6);
  EXPECT_EQ(document.selectionFormat().italic, true);
  EXPECT_FALSE(document.selectionFormat().bold.has_value());
}

TEST(RichText, AlignmentAppliesToTouchedParagraphs) {
  RichTextDocument document = loaded("eins\r\nzwei\r\ndrei");
  // With one-character breaks, "zwei" spans 5 to 8 and "drei" starts at 10, so offsets 6 to 10
  // touch the second and third paragraphs.
  document.select(6, 5);  // from inside "zwei" to the first letter of "drei"
  document.setSelectionAlignment(Alignment::Right);
  auto paragraphs = document.paragraphs();
  EXPECT_EQ(paragraphs[0].alignment, Alignment::Left);
  EXPECT_EQ(paragraphs[1].alignment, Alignment::Right);
  EXPECT_EQ(paragraphs[2].alignment, Alignment::Right);
  // A selection that ends with a paragraph break does not reach into the next paragraph.
  document.select(0, 5);
  document.setSelectionAlignment(Alignment::Justify);
  EXPECT_EQ(document.paragraphs()[1].alignment, Alignment::Right);
  document.selectAll();
  // The paragraphs now hold Justify, Right and Right, so the whole selection has no single
  // alignment.
  EXPECT_FALSE(document.selectionAlignment().has_value());
  document.setSelectionAlignment(Alignment::Center);
  EXPECT_EQ(document.selectionAlignment(), Alignment::Center);
  EXPECT_NE(document.rtf().find("\\qc"), std::string::npos);
}

TEST(RichText, SelectionIsClampedToTheDocument) {
  RichTextDocument document = loaded("abc");
  document.select(2, 100);
  EXPECT_EQ(document.selectionStart(), 2u);
  // A length past the end is cut back to the remaining text, and a start past the end is moved to
  // the end with length 0.
  EXPECT_EQ(document.selectionLength(), 1u);
  EXPECT_EQ(document.selectedText(), "c");
  document.select(50, 1);
  EXPECT_EQ(document.selectionStart(), 3u);
  EXPECT_EQ(document.selectionLength(), 0u);
}

TEST(RichText, DamagedInputLoadsWhatCanBeRead) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string text;
  };
  const Case cases[] = {
      {"deep nesting", "{\\rtf1 " + std::string(10000, '{') + "deep" + std::string(10000, '}') + " end}", "deep end"},
      {"never closed", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 open {\\b bold", "open bold"},
      {"binary data", "{\\rtf1 a{\\*\\blob \\bin3 }}}b}c}", "ac"},
      {"ignorable and unknown", "{\\rtf1 x{\\*\\unknown hidden}\\unknownword  y\\'zz}", "x yzz"},
      {"text after the end", "{\\rtf1 in}out", "in"},
      {"hidden text", "{\\rtf1 shown{\\v hidden} \\v hidden\\v0 too}", "shown too"},
      {"stray closing braces", "{\\rtf1 a}}}}", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loaded(c.rtf).text(), c.text);
  }
}

}  // namespace
