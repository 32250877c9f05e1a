#pragma once
// The drawing device: a document of pages drawn with a pen, a brush, lines, rectangles, circles,
// pictures into boxes and boxes of rich text, as the suite's print and preview component draws.
//
// Lengths are centimetres from the page's top-left corner; negative ones lie left of or above it, off
// the page. What is drawn is recorded, so one document can be shown at any zoom (preview.h) and printed
// at true size (printers.h) alike.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/picture.h"

namespace platform {

struct PaperSize {
  double widthCm = 21.0;
  double heightCm = 29.7;

  static PaperSize a4() { return {21.0, 29.7}; }
  static PaperSize letter() { return {21.59, 27.94}; }
  // "a4" or "letter" (any case); nothing for other names.
  static std::optional<PaperSize> named(std::string_view name);
};

// A length as the component takes it: "12.10cm", "-0.20cm", "5mm", "1in", "12pt", or a bare number of
// twips ("2", 1440 to the inch); blanks around are allowed. In centimetres; nothing when unreadable.
std::optional<double> parseLength(std::string_view text);
inline constexpr double kCmPerTwip = 2.54 / 1440.0;

enum class PenStyle : int { Solid = 0, None = 5 };
enum class BrushStyle : int { Solid = 0, Transparent = 1 };
// The device's text alignment values: left 0, centre 1, right 2.
enum class TextAlignment : int { Left = 0, Center = 1, Right = 2 };

struct Pen {
  uint32_t color = 0;   // 0xBBGGRR
  double widthCm = 0;   // 0: the thinnest line the output shows (one device pixel)
  PenStyle style = PenStyle::Solid;
};

struct Brush {
  uint32_t color = 0xFFFFFF;
  BrushStyle style = BrushStyle::Transparent;
};

// One recorded drawing operation with the device state it was drawn with.
struct DrawOperation {
  enum class Kind { Line, Rectangle, Circle, Picture, TextBox } kind = Kind::Line;
  Pen pen;
  Brush brush;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line ends; rectangle left, top, right, bottom; circle
                                          // centre in x1, y1 and radius in x2; box left, top, width, height
  std::shared_ptr<const Picture> picture;
  std::string text;   // the box's text: RTF, or plain Windows-1252 text
  bool richText = false;
  TextAlignment alignment = TextAlignment::Left;
  int angle = 0;      // tenths of a degree, counter-clockwise; the box turns about its left-top corner
};

struct DrawnPage {
  std::vector<DrawOperation> operations;
};

// A finished document: its paper and its pages.
struct Drawing {
  PaperSize paper;
  std::vector<DrawnPage> pages;
};

class DrawingDevice {
 public:
  explicit DrawingDevice(PaperSize paper = PaperSize::a4());

  // The paper of documents started from now on.
  void setPaper(PaperSize paper) { paper_ = paper; }
  const PaperSize& paper() const { return paper_; }

  // Starts a new document with one empty page; the document shown stays until it ends.
  void startDocument();
  void newPage();
  // Ends the document: it becomes the one shown and printed. Ending without a start does nothing.
  void endDocument();
  bool drawing() const { return open_.has_value(); }
  // The last finished document (no pages before the first one ends).
  const Drawing& document() const { return shown_; }
  // Forgets the shown document and any document being drawn; the pen, brush and text settings stay.
  void reset();

  Pen pen;
  Brush brush;
  TextAlignment textAlignment = TextAlignment::Left;
  int textAngle = 0;      // tenths of a degree
  bool richText = false;  // text boxes take their text as RTF (plain text still shows as plain text)
  int zoom = 100;         // percent, for the preview

  // Outside a document these draw nothing.
  void drawLine(double x1, double y1, double x2, double y2);
  void drawRectangle(double left, double top, double right, double bottom);
  void drawCircle(double centreX, double centreY, double radius);
  // The picture stretched to fill the box; no picture draws nothing.
  void drawPicture(std::shared_ptr<const Picture> picture, double left, double top, double width, double height);
  // A box of text laid out from its top-left corner; lines wrap at the box's width. RTF paragraphs keep
  // their own alignment; plain text takes the device's text alignment.
  void drawTextBox(std::string_view text, double left, double top, double width, double height);

 private:
  DrawOperation current(DrawOperation::Kind kind) const;
  void record(DrawOperation operation);

  PaperSize paper_;
  std::optional<Drawing> open_;
  Drawing shown_;
};

}  // namespace platform
