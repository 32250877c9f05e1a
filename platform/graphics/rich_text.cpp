/*
 * Converts between RTF bytes and a RichTextDocument, which stores its text as characters that each
 * carry an index into a table of distinct character formats, plus one alignment per paragraph.
 * RtfReader walks the input once with a stack of group states, gathers characters of one format
 * into pieces and hands them to appendText and endParagraph; loadRtf then runs compactFormats.
 * RtfWriter goes the other way: it collects the fonts and colours the stored characters use,
 * writes both tables, then writes each paragraph with only the control words that change the
 * format. The remaining methods read and edit the document through a selection (selStart_,
 * selLength_) and through a caret format used when nothing is selected. Paragraph marks are stored
 * as characters in chars_, and each endParagraph call adds both a mark and an alignment entry,
 * which keeps alignments_ one entry longer than the number of marks.
 */
#include "platform/graphics/rich_text.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "common/basic.h"
#include "common/text.h"

namespace platform {
namespace {

// The stored paragraph mark. character() drops it from RTF text, so only endParagraph puts it into
// chars_, which keeps marks and alignments_ in step.
constexpr char32_t kParagraphBreak = U'\r';
// Stored form of a line break inside a paragraph; \line reads into it and the writer writes it
// back as \line.
constexpr char32_t kLineBreak = U'\v';
constexpr int kDefaultHalfPoints = 24;  // 12 points, what RTF assumes without \fs
// Size range in points for resolve and applyChoice. The reader caps \fs at 3276 half points, which
// resolves to exactly 1638 points, the top of this range.
constexpr double kMinSize = 1, kMaxSize = 1638;
// Font and colour tables of damaged input must not grow without end.
constexpr size_t kMaxTableEntries = 4096;

double clampSize(double points) { return std::clamp(points, kMinSize, kMaxSize); }

// Works on a copy and changes only the fields the choice sets. An empty name or a size of zero or
// less leaves font and size as they were, and the colour keeps only its low three bytes (red,
// green, blue, as the writer splits them).
CharFormat applyChoice(CharFormat format, const FontChoice& choice) {
  if (choice.name && !choice.name->empty()) format.font = *choice.name;
  if (choice.size && *choice.size > 0) format.size = clampSize(*choice.size);
  if (choice.bold) format.bold = *choice.bold;
  if (choice.italic) format.italic = *choice.italic;
  if (choice.underline) format.underline = *choice.underline;
  if (choice.strike) format.strike = *choice.strike;
  if (choice.color) format.color = *choice.color & 0xFFFFFF;
  return format;
}

// Narrows a value gathered over a selection: once any value differs from the kept one the field
// becomes empty, meaning mixed, and stays empty because an empty field is never set again here.
template <typename T>
void keepIfSame(std::optional<T>& field, const T& value) {
  if (field && !(*field == value)) field.reset();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Reading RTF. One pass over the bytes with an explicit stack of group states, so deep nesting costs
// memory in proportion to the kept depth only and never recursion.

class RtfReader {
 public:
  // Keeps a reference to the document and a view of the input, so both must outlive read().
  RtfReader(RichTextDocument& document, std::string_view input) : doc_(document), in_(input) {}

  void read() {
    // Starting at 1 relies on the first byte being '{', which loadRtf checks before making a
    // reader. The outermost group is pushed here rather than through openGroup.
    pos_ = 1;  // the outermost group is open; "\rtf1" follows as a word of no effect
    stack_.push_back(GroupState{});
    stack_.back().format.halfPoints = kDefaultHalfPoints;
    // Reading stops when the input ends or the outermost group closes and empties the stack;
    // anything after the final '}' is ignored.
    while (pos_ < in_.size() && !stack_.empty()) {
      const char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        openGroup();
      } else if (c == '}') {
        ++pos_;
        closeGroup();
      } else if (c == '\\') {
        controlAt();
      } else {
        ++pos_;
        // Raw line ends and NUL bytes only lay out the file; paragraphs come from \par alone.
        if (c == '\r' || c == '\n' || c == '\0') continue;
        byteChar(static_cast<unsigned char>(c));
      }
    }
    // Text still pending is flushed, and the last paragraph, which never met a \par, takes the
    // alignment most recently in force. clear() leaves one alignment entry, so back() exists.
    flushText();
    doc_.alignments_.back() = lastAlignment_;
  }

 private:
  // Where the current group's characters go. Skip drops everything until the group closes, and
  // groups opened inside inherit it because openGroup copies the top state.
  enum class Destination { Text, FontTable, ColorTable, Skip };
  // Format as the RTF states it, with font and colour as table numbers; resolve turns it into a
  // CharFormat with the tables as read so far.
  struct ReaderFormat {
    int font = -1;  // -1: the default font
    int halfPoints = kDefaultHalfPoints;
    bool bold = false, italic = false, underline = false, strike = false;
    bool hidden = false;  // \v: text the box does not show, dropped
    int color = 0;
    bool operator==(const ReaderFormat&) const = default;
  };
  struct GroupState {
    ReaderFormat format;
    Alignment alignment = Alignment::Left;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
  };

  GroupState& top() { return stack_.back(); }

  void openGroup() {
    skipPending_ = 0;
    if (stack_.size() >= RichTextDocument::kMaxGroupDepth) {
      ++overflowDepth_;
      return;
    }
    stack_.push_back(top());
  }

  void closeGroup() {
    skipPending_ = 0;
    if (overflowDepth_ > 0) {
      --overflowDepth_;
      return;
    }
    // A last font name without a closing ';' is still stored when its group closes.
    if (top().destination == Destination::FontTable) finishFontName();
    const Destination closed = top().destination;
    stack_.pop_back();
    // Alignment reverts with a group only when text closes into text, so closing a table or
    // skipped group leaves the alignment the last paragraph will get untouched.
    if (!stack_.empty() && closed == Destination::Text && top().destination == Destination::Text)
      lastAlignment_ = top().alignment;
  }

  // A control word (letters, an optional signed number, one blank eaten as its delimiter) or a control
  // symbol (a backslash and one other character).
  void controlAt() {
    ++pos_;
    if (pos_ >= in_.size()) return;
    const char first = in_[pos_];
    if (!isLetter(first)) {
      ++pos_;
      controlSymbol(first);
      return;
    }
    const size_t wordStart = pos_;
    while (pos_ < in_.size() && isLetter(in_[pos_]) && pos_ - wordStart < 32) ++pos_;
    const std::string_view word = in_.substr(wordStart, pos_ - wordStart);
    while (pos_ < in_.size() && isLetter(in_[pos_])) ++pos_;  // an overlong word is cut, not split
    std::optional<long> parameter;
    bool negative = false;
    // The minus counts only when a digit follows; in "\b-x" the '-' stays text and \b has no
    // number.
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && isDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    if (pos_ < in_.size() && isDigit(in_[pos_])) {
      long value = 0;
      while (pos_ < in_.size() && isDigit(in_[pos_])) {
        // Digits stop accumulating once the value reaches 100000000, so it stays below 1000000000
        // and cannot overflow; the remaining digits are still consumed.
        if (value < 100000000) value = value * 10 + (in_[pos_] - '0');
        ++pos_;
      }
      parameter = negative ? -value : value;
    }
    // Exactly one space is the delimiter; a second space would be text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    controlWord(word, parameter);
  }

  void controlSymbol(char symbol) {
    switch (symbol) {
      // Two hex digits name a byte in the ANSI code page. When hexByteAt gives no byte, pos_ stays
      // just after the quote and the following characters are read as ordinary text.
      case '\'': {
        std::optional<uint8_t> byte = common::hexByteAt(in_, pos_);
        if (!byte) return;
        const int value = *byte;
        pos_ += 2;
        if (consumeSkip()) return;
        // An escaped ';' inside a table goes through byteChar so it ends a font name or colour
        // entry like a literal one.
        if (value == ';' && top().destination != Destination::Text) {
          byteChar(';');
          return;
        }
        character(common::ansiCodePoint(static_cast<unsigned char>(value)));
        return;
      }
      // Every group marked by \* is dropped whole, even one whose word the reader knows, because
      // controlWord returns early for Skip.
      case '*':
        top().destination = Destination::Skip;
        return;
      case '\\':
      case '{':
      case '}':
        if (!consumeSkip()) character(static_cast<unsigned char>(symbol));
        return;
      case '~':
        if (!consumeSkip()) character(0xA0);
        return;
      case '_':
        if (!consumeSkip()) character(0x2011);
        return;
      // A backslash before a raw line end reads as \par.
      case '\r':
      case '\n':
        controlWord("par", std::nullopt);
        return;
      case '\t':
        if (!consumeSkip()) character(U'\t');
        return;
      default:
        consumeSkip();  // "\-" optional hyphen, "\|", "\:" and unknown symbols show nothing
        return;
    }
  }

  void controlWord(std::string_view word, std::optional<long> parameter) {
    GroupState& state = top();
    if (word == "bin") {  // binary data: its bytes are never read as RTF
      // The count is clamped to zero and to the end of the input.
      const long count = std::max(0L, parameter.value_or(0));
      pos_ = std::min(in_.size(), pos_ + static_cast<size_t>(count));
      return;
    }
    // Inside a skipped group only \bin still acts, so binary payloads cannot upset the brace
    // count.
    if (state.destination == Destination::Skip) return;
    if (isSkippedDestination(word)) {
      state.destination = Destination::Skip;
      return;
    }
    if (word == "fonttbl") {
      state.destination = Destination::FontTable;
      return;
    }
    if (word == "colortbl") {
      state.destination = Destination::ColorTable;
      colorPending_ = false;
      return;
    }
    if (word == "u" && (state.destination == Destination::Text || state.destination == Destination::FontTable)) {
      long value = parameter.value_or(0);
      if (value < 0) value += 65536;
      unicodeChar(static_cast<char32_t>(std::clamp(value, 0L, 0xFFFFL)));
      skipPending_ = state.unicodeSkip;
      return;
    }
    // In the font table only \fN matters: it stores the name collected so far and starts
    // collecting the next font's name under number N.
    if (state.destination == Destination::FontTable) {
      if (word == "f") {
        finishFontName();
        fontNumber_ = static_cast<int>(parameter.value_or(0));
      }
      return;
    }
    // Components are clamped to 0..255, and any component marks the entry as a real colour rather
    // than auto.
    if (state.destination == Destination::ColorTable) {
      const int value = static_cast<int>(std::clamp(parameter.value_or(0), 0L, 255L));
      if (word == "red") red_ = value, colorPending_ = true;
      if (word == "green") green_ = value, colorPending_ = true;
      if (word == "blue") blue_ = value, colorPending_ = true;
      return;
    }
    textControlWord(word, parameter);
  }

  void textControlWord(std::string_view word, std::optional<long> parameter) {
    GroupState& state = top();
    ReaderFormat& f = state.format;
    // A switch word without a number turns on; a number of zero turns it off: \b on, \b0 off.
    const bool on = parameter.value_or(1) != 0;
    if (consumeSkip()) return;
    if (word == "b") f.bold = on;
    else if (word == "i") f.italic = on;
    else if (word == "ulnone") f.underline = false;
    else if (word.starts_with("ul") && word != "ulc") f.underline = on;
    else if (word == "strike" || word == "striked") f.strike = on;
    else if (word == "v") f.hidden = on;
    else if (word == "fs") f.halfPoints = parameter.value_or(kDefaultHalfPoints) > 0 ? static_cast<int>(std::min(parameter.value_or(0), 3276L)) : kDefaultHalfPoints;
    else if (word == "f") f.font = static_cast<int>(parameter.value_or(0));
    else if (word == "cf") f.color = static_cast<int>(std::max(0L, parameter.value_or(0)));
    else if (word == "plain") f = ReaderFormat{};
    else if (word == "deff") defaultFont_ = static_cast<int>(parameter.value_or(0));
    else if (word == "uc") state.unicodeSkip = static_cast<int>(std::clamp(parameter.value_or(1), 0L, 16L));
    else if (word == "pard") setAlignment(Alignment::Left);
    else if (word == "ql") setAlignment(Alignment::Left);
    else if (word == "qr") setAlignment(Alignment::Right);
    else if (word == "qc") setAlignment(Alignment::Center);
    else if (word == "qj" || word == "qd") setAlignment(Alignment::Justify);
    else if (word == "par" || word == "row") paragraphBreak();
    else if (word == "line") character(kLineBreak);
    else if (word == "tab" || word == "cell") character(U'\t');
    else if (const char32_t special = specialCharacter(word)) character(special);
  }

  // Returns 0 for words that are not typographic characters, which the caller's if-initialiser
  // reads as false.
  static char32_t specialCharacter(std::string_view word) {
    static const std::map<std::string_view, char32_t> kSpecials = {
        {"emdash", 0x2014}, {"endash", 0x2013},    {"emspace", 0x2003},   {"enspace", 0x2002},
        {"qmspace", 0x2005}, {"bullet", 0x2022},   {"lquote", 0x2018},    {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
    auto it = kSpecials.find(word);
    return it == kSpecials.end() ? 0 : it->second;
  }

  // Destinations whose contents are not body text; the whole group is dropped. The list is scanned
  // linearly for each unknown-so-far word.
  static bool isSkippedDestination(std::string_view word) {
    static const char* const kSkipped[] = {
        "stylesheet", "info",     "pict",      "object",    "header",      "headerl",    "headerr",
        "headerf",    "footer",   "footerl",   "footerr",   "footerf",     "footnote",   "annotation",
        "fldinst",    "listtext", "pntext",    "pntxta",    "pntxtb",      "listtable",  "listoverridetable",
        "revtbl",     "rsidtbl",  "xmlnstbl",  "nonshppict", "themedata",  "datastore",  "latentstyles",
        "colorschememapping", "generator", "mmathPr", "xe", "tc", "txe", "rxe", "bkmkstart", "bkmkend",
        "filetbl",    "pgdsctbl", "shp",       "shpinst",   "sp",          "atnid",      "atnauthor"};
    for (const char* skipped : kSkipped)
      if (word == skipped) return true;
    return false;
  }

  // Also updates lastAlignment_ so the final paragraph gets this alignment even when no text
  // follows.
  void setAlignment(Alignment alignment) {
    top().alignment = alignment;
    lastAlignment_ = alignment;
  }

  // Characters that stand for a \u character are dropped; true when this one was.
  bool consumeSkip() {
    if (skipPending_ <= 0) return false;
    --skipPending_;
    return true;
  }

  // In either table a ';' ends the entry; other colour table bytes are ignored. Tab passes
  // through, and every other byte is mapped through the ANSI code page.
  void byteChar(unsigned char byte) {
    if (consumeSkip()) return;
    const Destination destination = top().destination;
    if (destination == Destination::FontTable && byte == ';') {
      finishFontName();
      return;
    }
    if (destination == Destination::ColorTable) {
      if (byte == ';') finishColor();
      return;
    }
    character(byte == '\t' ? U'\t' : common::ansiCodePoint(byte));
  }

  void unicodeChar(char32_t unit) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      highSurrogate_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (highSurrogate_ != 0) character(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
      highSurrogate_ = 0;
      return;
    }
    highSurrogate_ = 0;
    character(unit);
  }

  void character(char32_t c) {
    switch (top().destination) {
      case Destination::Text:
        // Hidden text, NULs and stray paragraph marks never reach the document.
        if (c == kParagraphBreak || c == 0 || top().format.hidden) return;
        noteFormat();
        pendingText_ += c;
        // Long runs are handed over in pieces of 4096 characters.
        if (pendingText_.size() >= 4096) flushText();
        lastAlignment_ = top().alignment;
        return;
      case Destination::FontTable:
        // Font names are kept to 256 bytes.
        if (fontName_.size() < 256 && c >= 0x20) common::appendUtf8(fontName_, c);  // names hold no control characters
        return;
      default:
        return;
    }
  }

  // Pending text is flushed first so it lands before the mark. The mark carries the current
  // format, which paragraphs() reports as that paragraph's end format.
  void paragraphBreak() {
    flushText();
    doc_.endParagraph(top().alignment, resolve(top().format));
    lastAlignment_ = top().alignment;
  }

  void flushText() {
    if (pendingText_.empty()) return;
    // The format is resolved at flush time, using the font and colour tables as read so far.
    doc_.appendText(pendingText_, resolve(pendingFormat_));
    pendingText_.clear();
  }

  // Text is kept in pieces of one format; a format change flushes the piece before it.
  void noteFormat() {
    if (top().format == pendingFormat_) return;
    flushText();
    pendingFormat_ = top().format;
  }

  // Starts from the document's default format so a font missing from the table keeps the default
  // name. A font of -1 means the \deff number; an unknown number falls back to that one too. \fs21
  // gives 10.5 points. Colour 0 or a number past the table gives 0, the default colour.
  CharFormat resolve(const ReaderFormat& f) const {
    CharFormat format = doc_.defaultFormat_;
    auto font = fonts_.find(f.font >= 0 ? f.font : defaultFont_);
    if (font == fonts_.end()) font = fonts_.find(defaultFont_);
    if (font != fonts_.end() && !font->second.empty()) format.font = font->second;
    format.size = clampSize(f.halfPoints / 2.0);
    format.bold = f.bold;
    format.italic = f.italic;
    format.underline = f.underline;
    format.strike = f.strike;
    format.color = f.color > 0 && static_cast<size_t>(f.color) < colors_.size() ? colors_[f.color] : 0;
    return format;
  }

  // Blank names are ignored, and a later name for the same number replaces the earlier one. Once
  // the table holds kMaxTableEntries fonts only numbers already present can be renamed.
  void finishFontName() {
    std::string_view name = common::trimBlanks(fontName_);
    if (!name.empty() && (fonts_.size() < kMaxTableEntries || fonts_.count(fontNumber_)))
      fonts_[fontNumber_] = std::string(name);
    fontName_.clear();
  }

  // Colours pack red into the low byte: \red255\green128\blue0; gives 0x0080FF.
  void finishColor() {
    // An entry without components is "auto", the text's default colour.
    if (colors_.size() < kMaxTableEntries)
      colors_.push_back(colorPending_ ? static_cast<uint32_t>(red_ | green_ << 8 | blue_ << 16) : 0);
    // Reset so the next entry does not inherit this one's components.
    red_ = green_ = blue_ = 0;
    colorPending_ = false;
  }

  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  RichTextDocument& doc_;
  std::string_view in_;
  size_t pos_ = 0;
  std::vector<GroupState> stack_;
  // Groups opened beyond the depth limit and not yet closed.
  size_t overflowDepth_ = 0;
  int skipPending_ = 0;
  char32_t highSurrogate_ = 0;
  // The alignment the final paragraph gets when reading ends.
  Alignment lastAlignment_ = Alignment::Left;
  // Font number to name, from the font table.
  std::map<int, std::string> fonts_;
  int defaultFont_ = 0;
  // The number under which fontName_ will be stored.
  int fontNumber_ = 0;
  std::string fontName_;
  // Colour table entries in order; \cfN indexes it directly.
  std::vector<uint32_t> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colorPending_ = false;
  // Characters not yet handed to the document; they all share pendingFormat_.
  std::u32string pendingText_;
  ReaderFormat pendingFormat_;
};


// ---------------------------------------------------------------------------------------------------------
// Writing RTF: a font table and a colour table of what the text uses, then each paragraph with only the
// format changes it needs.

class RtfWriter {
 public:
  // Keeps a reference, so the document must outlive write().
  explicit RtfWriter(const RichTextDocument& document) : doc_(document) {}

  std::string write() {
    collectTables();
    out_ = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
      out_ += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
      escapeText(fonts_[i]);
      out_ += ";}";
    }
    out_ += "}\r\n";
    if (!colors_.empty()) {
      out_ += "{\\colortbl ;";
      for (uint32_t color : colors_)
        out_ += "\\red" + std::to_string(color & 0xFF) + "\\green" + std::to_string(color >> 8 & 0xFF) +
                "\\blue" + std::to_string(color >> 16 & 0xFF) + ";";
      out_ += "}\r\n";
    }
    out_ += "\\viewkind4\\uc1";
    writeParagraphs();
    out_ += "}\r\n";
    return std::move(out_);
  }

 private:
  // Only formats some character carries: the caret's format is no part of the stored text.
  void collectTables() {
    // Indexed by format id; the caret's format is marked only if some character also uses it.
    std::vector<bool> used(doc_.formats_.size());
    for (uint32_t id : doc_.charFormats_) used[id] = true;
    for (size_t i = 0; i < used.size(); ++i) {
      if (!used[i]) continue;
      const CharFormat& format = doc_.formats_[i];
      if (std::find(fonts_.begin(), fonts_.end(), format.font) == fonts_.end()) fonts_.push_back(format.font);
      if (format.color != 0 && std::find(colors_.begin(), colors_.end(), format.color) == colors_.end())
        colors_.push_back(format.color);
    }
    // An empty document still gets one font, the default, so \deff0 names an entry.
    if (fonts_.empty()) fonts_.push_back(doc_.defaultFormat_.font);
  }

  // Position in fonts_; the formats switchFormat receives come from characters, whose fonts
  // collectTables gathered.
  int fontIndex(const std::string& font) const {
    return static_cast<int>(std::find(fonts_.begin(), fonts_.end(), font) - fonts_.begin());
  }
  // Plus one for the empty first colour table entry; 0 stays the default colour.
  int colorIndex(uint32_t color) const {
    if (color == 0) return 0;
    return static_cast<int>(std::find(colors_.begin(), colors_.end(), color) - colors_.begin()) + 1;
  }

  void writeParagraphs() {
    const std::u32string& chars = doc_.chars_;
    size_t paragraph = 0;
    startParagraph(paragraph);
    for (size_t i = 0; i < chars.size(); ++i) {
      // The format switch comes before a paragraph mark too, so the reader's format at \par is the
      // mark's own and the paragraph's end format survives a round trip.
      switchFormat(doc_.formats_[doc_.charFormats_[i]]);
      const char32_t c = chars[i];
      if (c == kParagraphBreak) {
        out_ += "\\par\r\n";
        startParagraph(++paragraph);
        continue;
      }
      escapeChar(c);
    }
  }

  // \pard returns the reader to left alignment, so only other alignments need a word. The next
  // literal character will need a separating space.
  void startParagraph(size_t paragraph) {
    out_ += "\\pard";
    switch (doc_.alignments_[paragraph]) {
      case Alignment::Right: out_ += "\\qr"; break;
      case Alignment::Center: out_ += "\\qc"; break;
      case Alignment::Justify: out_ += "\\qj"; break;
      case Alignment::Left: break;
    }
    pendingDelimiter_ = true;
  }

  void switchFormat(const CharFormat& format) {
    // Only differences from the last written format are written; the format carries across
    // paragraphs because \pard leaves the reader's character format alone.
    if (current_ && *current_ == format) return;
    // Before the first text the reader's state is plain: no font size, every switch off, colour auto.
    const CharFormat before = current_.value_or(CharFormat{"", 0, false, false, false, false, 0});
    if (before.font != format.font) word("\\f" + std::to_string(fontIndex(format.font)));
    // Sizes round to half points: 10.5 points gives \fs21, 11.3 gives 23.1 and so \fs23.
    if (before.size != format.size) word("\\fs" + std::to_string(static_cast<int>(format.size * 2 + 0.5)));
    if (before.color != format.color) word("\\cf" + std::to_string(colorIndex(format.color)));
    if (before.bold != format.bold) word(format.bold ? "\\b" : "\\b0");
    if (before.italic != format.italic) word(format.italic ? "\\i" : "\\i0");
    if (before.underline != format.underline) word(format.underline ? "\\ul" : "\\ulnone");
    if (before.strike != format.strike) word(format.strike ? "\\strike" : "\\strike0");
    current_ = format;
  }

  // After a control word, a following literal character needs a space so it is not read as part of
  // the word.
  void word(const std::string& controlWord) {
    out_ += controlWord;
    pendingDelimiter_ = true;
  }

  void escapeChar(char32_t c) {
    if (c == U'\t') return word("\\tab");
    if (c == kLineBreak) return word("\\line");
    if (pendingDelimiter_) out_ += ' ';
    pendingDelimiter_ = false;
    if (c == '\\' || c == '{' || c == '}') {
      out_ += '\\';
      out_ += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out_ += static_cast<char>(c);
    } else if (const int byte = common::ansiByte(c); byte >= 0) {
      static const char kHex[] = "0123456789abcdef";
      out_ += "\\'";
      out_ += kHex[byte >> 4];
      out_ += kHex[byte & 15];
    } else if (c > 0xFFFF) {
      const char32_t v = c - 0x10000;
      unicodeUnit(0xD800 + (v >> 10));
      unicodeUnit(0xDC00 + (v & 0x3FF));
    } else {
      unicodeUnit(c);
    }
  }

  // One UTF-16 unit as \uN (signed) followed by "?" for readers that cannot show it.
  void unicodeUnit(char32_t unit) {
    const int value = unit > 0x7FFF ? static_cast<int>(unit) - 65536 : static_cast<int>(unit);
    out_ += "\\u" + std::to_string(value) + "?";
  }

  // Used for font names. Bytes that are not valid UTF-8 are taken one at a time as ANSI bytes, and
  // ';' is left out because it would end the font table entry.
  void escapeText(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
      char32_t c = 0;
      size_t length = common::decodeUtf8At(utf8, i, c);
      if (length == 0) c = common::ansiCodePoint(static_cast<unsigned char>(utf8[i])), length = 1;
      if (c != ';') escapeChar(c);
      i += length;
    }
    // ";}" follows a name, so no delimiter space is owed.
    pendingDelimiter_ = false;
  }

  const RichTextDocument& doc_;
  std::string out_;
  std::vector<std::string> fonts_;
  std::vector<uint32_t> colors_;
  // Empty until the first format is written.
  std::optional<CharFormat> current_;
  bool pendingDelimiter_ = false;
};

// ---------------------------------------------------------------------------------------------------------

RichTextDocument::RichTextDocument() { clear(); }

// Format ids restart at 0, with the default format registered first as the caret format; one
// left-aligned paragraph remains.
void RichTextDocument::clear() {
  chars_.clear();
  charFormats_.clear();
  formats_.clear();
  formatIds_.clear();
  alignments_.assign(1, Alignment::Left);
  caretFormat_ = formatId(defaultFormat_);
  selStart_ = selLength_ = 0;
}

// Orders by all seven fields, so formatIds_ treats formats as equal only when every field matches.
bool RichTextDocument::FormatOrder::operator()(const CharFormat& a, const CharFormat& b) const {
  return std::tie(a.font, a.size, a.bold, a.italic, a.underline, a.strike, a.color) <
         std::tie(b.font, b.size, b.bold, b.italic, b.underline, b.strike, b.color);
}

// Returns the id of an equal format already known, or appends the format and returns its new
// index; formats_ and formatIds_ must stay in step for ids to be indexes into formats_.
uint32_t RichTextDocument::formatId(const CharFormat& format) {
  auto [it, inserted] = formatIds_.try_emplace(format, static_cast<uint32_t>(formats_.size()));
  if (inserted) formats_.push_back(format);
  return it->second;
}

// Every character of the text gets the same id, keeping charFormats_ exactly as long as chars_.
void RichTextDocument::appendText(std::u32string_view text, const CharFormat& format) {
  const uint32_t id = formatId(format);
  chars_.append(text);
  charFormats_.insert(charFormats_.end(), text.size(), id);
}

// The paragraph being closed takes the alignment; the mark is a character with its own format; a
// new left-aligned paragraph follows.
void RichTextDocument::endParagraph(Alignment alignment, const CharFormat& format) {
  alignments_.back() = alignment;
  chars_ += kParagraphBreak;
  charFormats_.push_back(formatId(format));
  alignments_.push_back(Alignment::Left);
}

void RichTextDocument::loadRtf(std::string_view rtf) {
  // Input not starting with "{\rtf" is read as plain ANSI text.
  if (!rtf.starts_with("{\\rtf")) return setText(rtf);
  clear();
  RtfReader(*this, rtf).read();
  // Drops any format the reading registered that no character or the caret uses.
  compactFormats();
}

// CR, LF and CRLF each end one paragraph: "a\r\nb" gives two paragraphs, "a\n\nb" three. NUL bytes
// are dropped.
void RichTextDocument::setText(std::string_view ansi) {
  clear();
  std::u32string piece;
  for (size_t i = 0; i < ansi.size(); ++i) {
    const char c = ansi[i];
    if (c == '\r' || c == '\n') {
      appendText(piece, defaultFormat_);
      piece.clear();
      endParagraph(Alignment::Left, defaultFormat_);
      if (c == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') ++i;
    } else if (c != '\0') {
      piece += common::ansiCodePoint(static_cast<unsigned char>(c));
    }
  }
  appendText(piece, defaultFormat_);
}

// Formats no character uses any more are dropped, so the table stays as small as the text's variety.
void RichTextDocument::compactFormats() {
  // Surviving formats get new ids in order of first use, so the first character's format becomes
  // id 0; the caret's format is kept even when no character uses it.
  std::vector<uint32_t> remap(formats_.size(), UINT32_MAX);
  std::vector<CharFormat> kept;
  auto keep = [&](uint32_t id) {
    if (remap[id] == UINT32_MAX) {
      remap[id] = static_cast<uint32_t>(kept.size());
      kept.push_back(formats_[id]);
    }
    return remap[id];
  };
  for (uint32_t& id : charFormats_) id = keep(id);
  caretFormat_ = keep(caretFormat_);
  formats_ = std::move(kept);
  formatIds_.clear();
  // The lookup is rebuilt so formatId finds the new ids.
  for (size_t i = 0; i < formats_.size(); ++i) formatIds_.emplace(formats_[i], static_cast<uint32_t>(i));
}

std::string RichTextDocument::rtf() const { return RtfWriter(*this).write(); }

// Paragraph marks become CRLF and characters outside the ANSI code page become '?'.
std::string RichTextDocument::text() const {
  std::string out;
  out.reserve(chars_.size());
  for (char32_t c : chars_) {
    if (c == kParagraphBreak) {
      out += "\r\n";
    } else {
      const int byte = common::ansiByte(c);
      out += byte >= 0 ? static_cast<char>(byte) : '?';
    }
  }
  return out;
}

std::string RichTextDocument::selectedText() const {
  RichTextDocument part;
  // Only characters are copied, since text() needs no formats; select keeps the range inside
  // chars_.
  part.chars_ = chars_.substr(selStart_, selLength_);
  return part.text();
}

// One entry per alignment. Neighbouring characters of equal format join into one run. A
// paragraph's end format is the format of its closing mark; the last paragraph takes its last
// run's format, or, when it is empty, the previous mark's format, or the caret format for an empty
// document.
std::vector<TextParagraph> RichTextDocument::paragraphs() const {
  std::vector<TextParagraph> result(1);
  result.back().alignment = alignments_[0];
  result.back().endFormat = formats_[caretFormat_];
  for (size_t i = 0; i < chars_.size(); ++i) {
    const CharFormat& format = formats_[charFormats_[i]];
    if (chars_[i] == kParagraphBreak) {
      result.back().endFormat = format;
      result.emplace_back();
      // Relies on alignments_ having one entry per paragraph mark plus one.
      result.back().alignment = alignments_[result.size() - 1];
      result.back().endFormat = format;
      continue;
    }
    std::vector<TextRun>& runs = result.back().runs;
    if (runs.empty() || !(runs.back().format == format)) runs.push_back(TextRun{{}, format});
    common::appendUtf8(runs.back().text, chars_[i]);
  }
  if (!result.back().runs.empty()) result.back().endFormat = result.back().runs.back().format;
  return result;
}

bool RichTextDocument::empty() const {
  // True for a document of only blank paragraphs.
  return std::all_of(chars_.begin(), chars_.end(), [](char32_t c) { return c == kParagraphBreak; });
}

size_t RichTextDocument::length() const { return chars_.size(); }

// Both values are clamped to the text: select(10, 5) on 8 characters gives start 8, length 0.
void RichTextDocument::select(size_t start, size_t length) {
  selStart_ = std::min(start, chars_.size());
  selLength_ = std::min(length, chars_.size() - selStart_);
}

void RichTextDocument::selectAll() { select(0, chars_.size()); }

// Counts the marks before the position, so a position right after a mark belongs to the next
// paragraph.
size_t RichTextDocument::paragraphIndexAt(size_t position) const {
  position = std::min(position, chars_.size());
  return static_cast<size_t>(std::count(chars_.begin(), chars_.begin() + static_cast<ptrdiff_t>(position), kParagraphBreak));
}

void RichTextDocument::setSelectionAlignment(Alignment alignment) {
  const size_t first = paragraphIndexAt(selStart_);
  // The end is the last selected character, so a selection ending just after a mark does not reach
  // into the next paragraph; a caret alone affects its own paragraph.
  const size_t last = selLength_ > 0 ? paragraphIndexAt(selStart_ + selLength_ - 1) : first;
  for (size_t p = first; p <= last && p < alignments_.size(); ++p) alignments_[p] = alignment;
}

std::optional<Alignment> RichTextDocument::selectionAlignment() const {
  const size_t first = paragraphIndexAt(selStart_);
  const size_t last = selLength_ > 0 ? paragraphIndexAt(selStart_ + selLength_ - 1) : first;
  // Comes back empty when the selected paragraphs differ.
  std::optional<Alignment> result = alignments_[first];
  for (size_t p = first; p <= last && p < alignments_.size(); ++p) keepIfSame(result, alignments_[p]);
  return result;
}

void RichTextDocument::setSelectionFormat(const FontChoice& choice) {
  // With nothing selected only the caret format changes, starting from the format typing would use
  // at the caret.
  if (selLength_ == 0) {
    caretFormat_ = formatId(applyChoice(formats_[caretFormatAt(selStart_)], choice));
    return;
  }
  // Each distinct old format in the selection is changed once, so characters that shared a format
  // share the new one; compactFormats then drops formats nothing uses any more.
  std::map<uint32_t, uint32_t> changed;  // old format id -> new one
  for (size_t i = selStart_; i < selStart_ + selLength_; ++i) {
    auto [it, inserted] = changed.try_emplace(charFormats_[i], 0);
    if (inserted) it->second = formatId(applyChoice(formats_[charFormats_[i]], choice));
    charFormats_[i] = it->second;
  }
  compactFormats();
}

// Typing continues the format of the character before the caret unless that is a paragraph mark or
// the start of text; then the character after is used, and at the very end the stored caret
// format. In "ab|" + mark + "cd" position 2 takes b's format, position 3 takes c's.
uint32_t RichTextDocument::caretFormatAt(size_t position) const {
  if (position > 0 && position <= chars_.size() && chars_[position - 1] != kParagraphBreak)
    return charFormats_[position - 1];
  if (position < chars_.size()) return charFormats_[position];
  return caretFormat_;
}

FontChoice RichTextDocument::selectionFormat() const {
  // Fields differing across the selection come back empty.
  auto describe = [](const CharFormat& f) {
    return FontChoice{f.font, f.size, f.bold, f.italic, f.underline, f.strike, f.color};
  };
  if (selLength_ == 0) return describe(formats_[caretFormatAt(selStart_)]);
  // Paragraph marks count only when nothing else is selected.
  const size_t end = selStart_ + selLength_;
  // Selecting only marks reports their formats; selecting text with marks ignores the marks.
  // Either way the loop sets result, since the selection is not empty here.
  const bool onlyBreaks = std::all_of(chars_.begin() + static_cast<ptrdiff_t>(selStart_),
                                      chars_.begin() + static_cast<ptrdiff_t>(end),
                                      [](char32_t c) { return c == kParagraphBreak; });
  std::optional<FontChoice> result;
  for (size_t i = selStart_; i < end; ++i) {
    if (chars_[i] == kParagraphBreak && !onlyBreaks) continue;
    const CharFormat& f = formats_[charFormats_[i]];
    if (!result) {
      result = describe(f);
      continue;
    }
    keepIfSame(result->name, f.font);
    keepIfSame(result->size, f.size);
    keepIfSame(result->bold, f.bold);
    keepIfSame(result->italic, f.italic);
    keepIfSame(result->underline, f.underline);
    keepIfSame(result->strike, f.strike);
    keepIfSame(result->color, f.color);
  }
  return *result;
}

}  // namespace platform
