#pragma once
// Paints the recorded operations of a page on a cairo context, for the preview and the printed PDF alike.

#include <cairo.h>

#include "platform/graphics/drawing.h"

namespace platform {

struct PaintTarget {
  double unitsPerCm = 1;        // device units (pixels or PDF points) per centimetre
  double minLineWidth = 1;      // in device units: no line is thinner
  double pictureUnitsPerCm = 0; // resolution pictures are painted at; 0: the device's own
  bool embedFileData = false;   // pictures that carry their file's data are painted from it (PDF)
};

void paintPage(cairo_t* cr, const DrawnPage& page, const PaintTarget& target);

}  // namespace platform
