/*
 * Renders drawing pages into white Bitmaps through paintPage for display on screen. renderPage
 * sizes the bitmap from the given size or the paper, wraps its pixels as a cairo RGB24 surface,
 * paints, then sets every pixel opaque. renderPreview and renderTextBox derive the resolution from
 * the zoom and the screen's twips per pixel. renderTextBox records a one-page drawing of a
 * background rectangle and a rich-text box and renders that.
 */
#include "platform/graphics/preview.h"

#include <algorithm>
#include <cmath>

#include "platform/controls.h"
#include "platform/graphics/painter.h"

namespace platform {

double previewPixelsPerInch(int zoomPercent, int twipsPerPixel) {
  // A non-positive value falls back to 15 twips per pixel, that is 1440 / 15 = 96 pixels per inch.
  if (twipsPerPixel <= 0) twipsPerPixel = 15;
  return 1440.0 / twipsPerPixel * zoomPercent / 100.0;
}

Bitmap renderPage(const Drawing& drawing, int page, double pixelsPerInch, int width, int height) {
  Bitmap bitmap;
  // Rejects zero, negative, NaN and infinite resolutions; NaN fails the comparison.
  if (!(pixelsPerInch > 0) || !std::isfinite(pixelsPerInch)) return bitmap;
  const double pixelsPerCm = pixelsPerInch / 2.54;
  auto side = [](double pixels) {
    // Rounding up keeps a partial pixel at the edge: 21 cm at 96 dpi is 793.7 pixels, giving 794.
    return static_cast<int>(std::clamp(std::ceil(pixels), 0.0, static_cast<double>(kMaxPreviewSide)));
  };
  bitmap.width = width > 0 ? std::min(width, kMaxPreviewSide) : side(drawing.paper.widthCm * pixelsPerCm);
  bitmap.height = height > 0 ? std::min(height, kMaxPreviewSide) : side(drawing.paper.heightCm * pixelsPerCm);
  if (bitmap.empty()) return Bitmap{};
  bitmap.pixels.assign(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height), 0xFFFFFFFF);
  if (page < 0 || static_cast<size_t>(page) >= drawing.pages.size()) return bitmap;

  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(bitmap.pixels.data()), CAIRO_FORMAT_RGB24,
                                          bitmap.width, bitmap.height, bitmap.width * 4);
  cairo_t* cr = cairo_create(surface);
  // Lines are at least one pixel, pictures render at the screen's resolution and nothing carries
  // file data.
  paintPage(cr, drawing.pages[static_cast<size_t>(page)], PaintTarget{pixelsPerCm, 1.0, 0});
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  for (uint32_t& pixel : bitmap.pixels) pixel |= 0xFF000000;
  return bitmap;
}

Bitmap renderPreview(const DrawingDevice& device, int width, int height) {
  return renderPage(device.document(), 0, previewPixelsPerInch(device.zoom, twipsPerPixel()), width, height);
}

Bitmap renderTextBox(std::string_view text, int width, int height, uint32_t background) {
  if (width <= 0 || height <= 0) return Bitmap{};
  const double pixelsPerInch = previewPixelsPerInch(100, twipsPerPixel());
  const double cmPerPixel = 2.54 / pixelsPerInch;
  // The pixel size becomes centimetres at zoom 100, so the recorded page is exactly the size of
  // the bitmap.
  const double widthCm = width * cmPerPixel, heightCm = height * cmPerPixel;
  DrawingDevice device(PaperSize{widthCm, heightCm});
  device.startDocument();
  // With no pen the background rectangle has no outline.
  device.pen.style = PenStyle::None;
  device.brush = {background, BrushStyle::Solid};
  device.drawRectangle(0, 0, widthCm, heightCm);
  // Lets text that starts with the RTF header be parsed as RTF.
  device.richText = true;
  device.drawTextBox(text, 0, 0, widthCm, heightCm);
  device.endDocument();
  return renderPage(device.document(), 0, pixelsPerInch, width, height);
}

}  // namespace platform
