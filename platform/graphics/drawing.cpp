/*
 * Records drawing calls into an open Drawing, one DrawOperation per call, carrying the pen, brush
 * and text settings in force at that moment. The device keeps its current paper, the document
 * being drawn and the last finished document. startDocument opens a document, newPage adds pages,
 * and the draw calls append to the last page. endDocument makes that document the shown one.
 */
#include "platform/graphics/drawing.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/text.h"

namespace platform {

std::optional<PaperSize> PaperSize::named(std::string_view name) {
  name = common::trimBlanks(name);
  if (common::equalsNoCase(name, "a4")) return a4();
  if (common::equalsNoCase(name, "letter")) return letter();
  return std::nullopt;
}

// The unit is whatever follows the number strtod reads. "5mm" gives 5 and "mm", so 0.5 cm. "1440"
// has no unit and counts as twips, so 1440 * 2.54 / 1440 = 2.54 cm.
std::optional<double> parseLength(std::string_view text) {
  text = common::trimBlanks(text);
  if (text.empty()) return std::nullopt;
  const std::string number(text);
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  // If strtod consumed nothing, the text does not start with a number. "inf" and "nan" parse but
  // are refused here.
  if (end == number.c_str() || !std::isfinite(value)) return std::nullopt;
  const std::string_view unit = common::trimBlanks(std::string_view(number).substr(static_cast<size_t>(end - number.c_str())));
  if (unit.empty()) return value * kCmPerTwip;
  if (common::equalsNoCase(unit, "cm")) return value;
  if (common::equalsNoCase(unit, "mm")) return value / 10;
  if (common::equalsNoCase(unit, "in")) return value * 2.54;
  if (common::equalsNoCase(unit, "pt")) return value * 2.54 / 72;
  if (common::equalsNoCase(unit, "tw")) return value * kCmPerTwip;
  return std::nullopt;
}

// Setting shown_'s paper here lets document() report the right paper before any document has
// ended.
DrawingDevice::DrawingDevice(PaperSize paper) : paper_(paper) { shown_.paper = paper; }

void DrawingDevice::startDocument() {
  // The document starts with one page because record appends to pages.back(), which must exist.
  open_ = Drawing{paper_, {DrawnPage{}}};
}

void DrawingDevice::newPage() {
  if (open_) open_->pages.emplace_back();
}

void DrawingDevice::endDocument() {
  if (!open_) return;
  shown_ = std::move(*open_);
  open_.reset();
}

void DrawingDevice::reset() {
  open_.reset();
  // Only the documents are cleared; paper_ stays, so the empty shown document keeps the current
  // paper.
  shown_ = Drawing{paper_, {}};
}

// The settings are copied into the operation, so changing pen or brush later leaves earlier
// operations as they were drawn.
DrawOperation DrawingDevice::current(DrawOperation::Kind kind) const {
  DrawOperation operation;
  operation.kind = kind;
  operation.pen = pen;
  operation.brush = brush;
  operation.richText = richText;
  operation.alignment = textAlignment;
  operation.angle = textAngle;
  return operation;
}

void DrawingDevice::record(DrawOperation operation) {
  if (!open_) return;
  // Coordinates that are no numbers would make every later operation on the page unreadable.
  for (double value : {operation.x1, operation.y1, operation.x2, operation.y2})
    if (!std::isfinite(value)) return;
  open_->pages.back().operations.push_back(std::move(operation));
}

void DrawingDevice::drawLine(double x1, double y1, double x2, double y2) {
  DrawOperation operation = current(DrawOperation::Kind::Line);
  operation.x1 = x1, operation.y1 = y1, operation.x2 = x2, operation.y2 = y2;
  record(std::move(operation));
}

void DrawingDevice::drawRectangle(double left, double top, double right, double bottom) {
  DrawOperation operation = current(DrawOperation::Kind::Rectangle);
  // Corners given in any order are normalised. Left 5 and right 2 record x1 = 2 and x2 = 5.
  operation.x1 = std::min(left, right), operation.y1 = std::min(top, bottom);
  operation.x2 = std::max(left, right), operation.y2 = std::max(top, bottom);
  record(std::move(operation));
}

void DrawingDevice::drawCircle(double centreX, double centreY, double radius) {
  DrawOperation operation = current(DrawOperation::Kind::Circle);
  // A negative radius is stored as its size, so -3 draws the same circle as 3.
  operation.x1 = centreX, operation.y1 = centreY, operation.x2 = std::abs(radius);
  record(std::move(operation));
}

void DrawingDevice::drawPicture(std::shared_ptr<const Picture> picture, double left, double top, double width,
                                double height) {
  // An empty picture or a box with no area is dropped before it reaches record.
  if (picture == nullptr || width <= 0 || height <= 0) return;
  DrawOperation operation = current(DrawOperation::Kind::Picture);
  operation.picture = std::move(picture);
  operation.x1 = left, operation.y1 = top, operation.x2 = width, operation.y2 = height;
  record(std::move(operation));
}

void DrawingDevice::drawTextBox(std::string_view text, double left, double top, double width, double height) {
  if (text.empty() || width <= 0 || height <= 0) return;
  DrawOperation operation = current(DrawOperation::Kind::TextBox);
  operation.text = std::string(text);
  operation.x1 = left, operation.y1 = top, operation.x2 = width, operation.y2 = height;
  record(std::move(operation));
}

}  // namespace platform
