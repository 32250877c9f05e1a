#pragma once
// The rich-text box without its window: a document of paragraphs of formatted characters, loaded from and
// written back to RTF, with a selection on which formatting is read and set.
//
// Positions count characters (Unicode code points); the break between two paragraphs counts as one
// character, as in the box. Texts the suite exchanges (plain text in and out) are Windows-1252; what
// layout uses (`paragraphs`) is UTF-8.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace platform {

// The box's values for paragraph alignment: left 0, right 1, centre 2.
enum class Alignment : int { Left = 0, Right = 1, Center = 2, Justify = 3 };

struct CharFormat {
  std::string font = "Arial";  // UTF-8
  double size = 12;            // points
  bool bold = false, italic = false, underline = false, strike = false;
  uint32_t color = 0;  // 0xBBGGRR

  bool operator==(const CharFormat&) const = default;
};

struct TextRun {
  std::string text;  // UTF-8; '\t' a tab, '\v' a line break inside the paragraph
  CharFormat format;
};

struct TextParagraph {
  Alignment alignment = Alignment::Left;
  std::vector<TextRun> runs;  // neighbouring runs differ in format; an empty paragraph has none
  CharFormat endFormat;       // the format of the paragraph's end (its height when it is empty)
};

class RichTextDocument {
 public:
  RichTextDocument();

  // Replaces the document by RTF text. Text that is not RTF (no "{\rtf" at its start) is taken as plain
  // text, as the box does. Damaged RTF loads as far as it can be read; nothing is ever refused.
  void loadRtf(std::string_view rtf);
  // Replaces the document by plain Windows-1252 text; CR LF, CR or LF end a paragraph.
  void setText(std::string_view ansi);
  void clear();

  // The document as RTF (Windows-1252 with escapes), lines ended by CR LF where no reader sees them.
  std::string rtf() const;
  // The plain text, Windows-1252, paragraphs separated by CR LF.
  std::string text() const;
  std::vector<TextParagraph> paragraphs() const;
  // True when nothing but empty paragraphs is in the document.
  bool empty() const;
  // Characters in the document, paragraph breaks included.
  size_t length() const;

  // Selection: clamped to the document.
  void select(size_t start, size_t length);
  void selectAll();
  size_t selectionStart() const { return selStart_; }
  size_t selectionLength() const { return selLength_; }
  // The selected text, Windows-1252, paragraph breaks as CR LF.
  std::string selectedText() const;

  // The alignment of every paragraph the selection touches (the caret's paragraph when it is empty);
  // reading gives nothing when they differ.
  void setSelectionAlignment(Alignment alignment);
  std::optional<Alignment> selectionAlignment() const;

  // Character formatting of the selection: each field that is set is applied to every selected
  // character, unset fields stay as they are. With an empty selection it becomes the format of text typed
  // or set next at the caret, as in the box. Reading leaves a field unset when the selection mixes values
  // for it; an empty selection reports the format at the caret.
  void setSelectionFormat(const FontChoice& format);
  FontChoice selectionFormat() const;

  // The format given to text that has none (plain text loaded, RTF without formatting).
  const CharFormat& defaultFormat() const { return defaultFormat_; }
  void setDefaultFormat(const CharFormat& format) { defaultFormat_ = format; }

  // How deep RTF groups may nest before deeper groups stop being kept apart (their text still loads).
  static constexpr size_t kMaxGroupDepth = 512;

 private:
  friend class RtfReader;
  friend class RtfWriter;
  uint32_t formatId(const CharFormat& format);
  void appendText(std::u32string_view text, const CharFormat& format);
  void endParagraph(Alignment alignment, const CharFormat& format);
  size_t paragraphIndexAt(size_t position) const;
  uint32_t caretFormatAt(size_t position) const;
  void compactFormats();

  std::u32string chars_;               // '\r' ends a paragraph
  std::vector<uint32_t> charFormats_;  // one per character, index into formats_
  std::vector<CharFormat> formats_;
  struct FormatOrder {
    bool operator()(const CharFormat& a, const CharFormat& b) const;
  };
  std::map<CharFormat, uint32_t, FormatOrder> formatIds_;  // formats_ by value
  std::vector<Alignment> alignments_;  // one per paragraph: breaks in chars_ + 1
  uint32_t caretFormat_ = 0;
  CharFormat defaultFormat_;
  size_t selStart_ = 0, selLength_ = 0;
};

}  // namespace platform
