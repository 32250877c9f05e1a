#pragma once
// The preview: a page of a drawing rendered at a zoom into a picture the host shows, the page's top-left
// corner at the picture's top-left corner, without scroll bars.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/drawing.h"

namespace platform {

// Pixels per inch of a preview at a zoom (percent) on a screen of the given twips per pixel:
// 1440 / twipsPerPixel * zoom / 100 (71.04 at 15 twips per pixel and zoom 74).
double previewPixelsPerInch(int zoomPercent, int twipsPerPixel);

// Renders one page (from 0) on white. Width or height 0 take the page's own size at that resolution;
// the picture is at most kMaxPreviewSide pixels on each side. A drawing without that page gives a white
// picture; a picture of no size an empty bitmap.
inline constexpr int kMaxPreviewSide = 8192;
Bitmap renderPage(const Drawing& drawing, int page, double pixelsPerInch, int width = 0, int height = 0);

// The device's shown document, first page, at the device's zoom and the screen's twips per pixel.
Bitmap renderPreview(const DrawingDevice& device, int width = 0, int height = 0);

// A rich-text box as the screen shows it: the text (RTF or plain) laid out over a picture of the given
// size in pixels on a background colour (0xBBGGRR), at the screen's twips per pixel.
Bitmap renderTextBox(std::string_view text, int width, int height, uint32_t background = 0xFFFFFF);

}  // namespace platform
