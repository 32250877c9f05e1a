/*
 * Drawing helpers over a DrawingDevice: each sets the pen, and where needed the brush, then draws
 * one shape, leaving those settings on the device for whatever draws next.
 */
#include "sv_druck/cover_drawing.h"

#include <algorithm>

#include "platform/graphics/picture.h"

namespace druck {

uint32_t colourOf(Rgb rgb) {
  auto part = [](int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
  // Red in the low byte: kSelectedFrame {84, 140, 192} gives 84 + 140 × 256 + 192 × 65536 =
  // 0xC08C54.
  return part(rgb.red) + 256 * part(rgb.green) + 65536 * part(rgb.blue);
}

void drawLine(platform::DrawingDevice& device, const CmRect& ends, Rgb colour) {
  device.pen.color = colourOf(colour);
  // The pen width is in centimetres, so twips are converted to keep 2 twips on any device.
  device.pen.widthCm = 2 * platform::kCmPerTwip;
  device.pen.style = platform::PenStyle::Solid;
  device.drawLine(ends.left, ends.top, ends.right, ends.bottom);
}

void drawRectangle(platform::DrawingDevice& device, const CmRect& rect, uint32_t bgr, bool fill) {
  device.pen.color = bgr;
  device.pen.widthCm = 4 * platform::kCmPerTwip;
  if (fill) {
    device.brush.color = bgr;
    device.brush.style = platform::BrushStyle::Solid;
  } else {
    // An outline only makes the brush transparent and leaves its colour as it was.
    device.brush.style = platform::BrushStyle::Transparent;
  }
  device.drawRectangle(rect.left, rect.top, rect.right, rect.bottom);
}

void drawRectangle(platform::DrawingDevice& device, const CmRect& rect, Rgb colour, bool fill) {
  drawRectangle(device, rect, colourOf(colour), fill);
}

void drawCircle(platform::DrawingDevice& device, const Circle& circle, Rgb colour) {
  device.pen.color = colourOf(colour);
  device.pen.widthCm = 0.1;
  device.brush.style = platform::BrushStyle::Transparent;
  device.drawCircle(circle.x, circle.y, circle.radius);
}

void drawPicture(platform::DrawingDevice& device, const std::string& path, const CmBox& box) {
  if (path.empty()) return;
  device.drawPicture(platform::loadPicture(path), box.left, box.top, box.width, box.height);
}

}  // namespace druck
