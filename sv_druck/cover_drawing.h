#pragma once
// The drawing operations of the cover designer, the same on the preview and on paper: each sets the
// device's pen and brush as the cover's look asks and draws one item.

#include <string>

#include "platform/graphics/drawing.h"
#include "sv_druck/cover_layout.h"

namespace druck {

uint32_t colourOf(Rgb rgb);  // 0xBBGGRR

// Pen 2 twips wide, solid.
void drawLine(platform::DrawingDevice& device, const CmRect& ends, Rgb colour);
// Pen 4 twips wide; filled in the colour or only outlined.
void drawRectangle(platform::DrawingDevice& device, const CmRect& rect, Rgb colour, bool fill);
void drawRectangle(platform::DrawingDevice& device, const CmRect& rect, uint32_t bgr, bool fill);
// Pen 0.1 cm wide, outlined.
void drawCircle(platform::DrawingDevice& device, const Circle& circle, Rgb colour);
// The picture file stretched into the box; a file that gives no picture draws nothing.
void drawPicture(platform::DrawingDevice& device, const std::string& path, const CmBox& box);

}  // namespace druck
