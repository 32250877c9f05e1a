/*
 * Replays a page's recorded drawing operations onto a cairo context. paintPage scales the context
 * so that one user unit is one centimetre, then hands each operation to a helper for its kind. The
 * shape helpers share setColor and strokeWithPen, which reads the PaintTarget for the thinnest
 * line allowed. Text boxes are scaled a second time, to points, and laid out with Pango one
 * paragraph at a time, so font sizes in points fall on centimetre coordinates. The preview and PDF
 * output run the same code and differ only in the PaintTarget they pass.
 */
#include "platform/graphics/painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/graphics/picture_impl.h"
#include "platform/graphics/rich_text.h"

namespace platform {
namespace {

// 72 points per inch over 2.54 cm per inch, about 28.35 points per centimetre.
constexpr double kPointsPerCm = 72 / 2.54;

void setColor(cairo_t* cr, uint32_t bgr) {
  // Colours are stored 0xBBGGRR, with red in the low byte and blue in the third, and each byte is
  // scaled to cairo's 0..1 range, so 0x0000FF paints pure red (1, 0, 0).
  cairo_set_source_rgb(cr, (bgr & 0xFF) / 255.0, (bgr >> 8 & 0xFF) / 255.0, (bgr >> 16 & 0xFF) / 255.0);
}

// The pen in user units (centimetres), never thinner than the target allows.
void strokeWithPen(cairo_t* cr, const Pen& pen, const PaintTarget& target) {
  if (pen.style == PenStyle::None) {
    // With no pen nothing is stroked, but the path is still cleared so this shape does not join
    // the next operation's path. Filled shapes were already filled before this call.
    cairo_new_path(cr);
    return;
  }
  setColor(cr, pen.color);
  // minLineWidth is in device units while the context is in centimetres, so it is divided by
  // unitsPerCm. For the PDF target, 0.48 points / 28.35 ≈ 0.017 cm, so a pen of width 0 still
  // prints one 150 dpi dot.
  cairo_set_line_width(cr, std::max(pen.widthCm, target.minLineWidth / target.unitsPerCm));
  cairo_stroke(cr);
}

void paintLine(cairo_t* cr, const DrawOperation& op, const PaintTarget& target) {
  cairo_move_to(cr, op.x1, op.y1);
  cairo_line_to(cr, op.x2, op.y2);
  // Butt caps end the line exactly at its end points instead of extending it by half the pen
  // width.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  strokeWithPen(cr, op.pen, target);
}

void paintRectangle(cairo_t* cr, const DrawOperation& op, const PaintTarget& target) {
  // For rectangles x1,y1 and x2,y2 are opposite corners, so the width and height are their
  // differences.
  cairo_rectangle(cr, op.x1, op.y1, op.x2 - op.x1, op.y2 - op.y1);
  if (op.brush.style == BrushStyle::Solid) {
    setColor(cr, op.brush.color);
    // Filling with fill_preserve keeps the path, so strokeWithPen outlines the same shape
    // afterwards and the outline lies over the fill.
    cairo_fill_preserve(cr);
  }
  strokeWithPen(cr, op.pen, target);
}

void paintCircle(cairo_t* cr, const DrawOperation& op, const PaintTarget& target) {
  // A new sub-path keeps cairo_arc from drawing a line from any current point to the start of the
  // circle.
  cairo_new_sub_path(cr);
  // For circles x1,y1 is the centre and x2 the radius; y2 is not read.
  cairo_arc(cr, op.x1, op.y1, op.x2, 0, 2 * M_PI);
  if (op.brush.style == BrushStyle::Solid) {
    setColor(cr, op.brush.color);
    cairo_fill_preserve(cr);
  }
  strokeWithPen(cr, op.pen, target);
}

// The picture stretched over the whole box.
void paintPicture(cairo_t* cr, const DrawOperation& op, const PaintTarget& target) {
  // Pictures are rasterised at pictureUnitsPerCm when the target sets one (150 dpi for PDF), and
  // otherwise at the device's own resolution.
  const double resolution = target.pictureUnitsPerCm > 0 ? target.pictureUnitsPerCm : target.unitsPerCm;
  // surfaceWithFileData gives null for pictures without attached JPEG data, and the next line then
  // falls back to a sized copy.
  cairo_surface_t* source = target.embedFileData ? op.picture->impl().surfaceWithFileData() : nullptr;
  // Here x2,y2 are the box's width and height in centimetres, not a corner. Times the resolution
  // they give the pixel size to pick a halved copy for: a 5 cm box at 59.06 dots per cm asks for
  // about 295 pixels.
  if (source == nullptr) source = op.picture->impl().surfaceFor(op.x2 * resolution, op.y2 * resolution);
  const int width = cairo_image_surface_get_width(source), height = cairo_image_surface_get_height(source);
  cairo_save(cr);
  cairo_rectangle(cr, op.x1, op.y1, op.x2, op.y2);
  // The clip keeps the padded edges of the source from spreading outside the box.
  cairo_clip(cr);
  cairo_translate(cr, op.x1, op.y1);
  // Each axis is scaled on its own, so the picture fills the box without keeping its shape. A
  // 400×200 picture in a 4×4 cm box gets 0.01 by 0.02 cm per pixel.
  cairo_scale(cr, op.x2 / width, op.y2 / height);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Padding keeps a raster's edge pixels from fading into the background; a PDF needs none, and padding
  // would make a copy of the picture instead of its file's data.
  if (!target.embedFileData) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  // Restoring drops the clip, transform and source, so the next operation starts from the page's
  // centimetre matrix.
  cairo_restore(cr);
}

// ---- text -----------------------------------------------------------------------------------------------

void addAttribute(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  // Pango attribute ranges are byte offsets into the UTF-8 text, start included and end excluded.
  // The caller measures them on the text as built.
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

PangoFontDescription* fontOf(const CharFormat& format) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, format.font.c_str());
  // Pango font sizes are in 1/PANGO_SCALE points, so 10.5 pt becomes 10752. The caller owns the
  // returned description and must free it.
  pango_font_description_set_size(font, static_cast<gint>(format.size * PANGO_SCALE));
  pango_font_description_set_weight(font, format.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(font, format.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return font;
}

// One layout per paragraph: each paragraph keeps its own alignment. Widths in points.
PangoLayout* paragraphLayout(PangoContext* context, const TextParagraph& paragraph, Alignment alignment,
                             double widthPoints) {
  PangoLayout* layout = pango_layout_new(context);
  std::string text;
  PangoAttrList* attributes = pango_attr_list_new();
  for (const TextRun& run : paragraph.runs) {
    // Offsets are taken from the built text, not from run.text, because the replacement below is
    // three bytes for one input character.
    const size_t start = text.size();
    for (char c : run.text) {
      if (c == '\v') text += "\xE2\x80\xA8";  // a line break inside the paragraph
      else text += c;
    }
    const size_t end = text.size();
    PangoFontDescription* font = fontOf(run.format);
    // The attribute holds its own copy of the description, so freeing it right after is allowed.
    addAttribute(attributes, pango_attr_font_desc_new(font), start, end);
    pango_font_description_free(font);
    const uint32_t c = run.format.color;
    // Pango colours have 16 bits per channel. Multiplying a byte by 257 maps 0xFF to 0xFFFF
    // exactly, and the byte order is the same BGR as in setColor.
    addAttribute(attributes,
                 pango_attr_foreground_new(static_cast<guint16>((c & 0xFF) * 257), static_cast<guint16>((c >> 8 & 0xFF) * 257),
                                           static_cast<guint16>((c >> 16 & 0xFF) * 257)),
                 start, end);
    if (run.format.underline) addAttribute(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
    if (run.format.strike) addAttribute(attributes, pango_attr_strikethrough_new(TRUE), start, end);
  }
  PangoFontDescription* endFont = fontOf(paragraph.endFormat);
  // The layout's own font applies wherever no attribute does, so a paragraph with no runs still
  // takes the height of its end format.
  pango_layout_set_font_description(layout, endFont);  // the height of an empty paragraph
  pango_font_description_free(endFont);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  pango_layout_set_attributes(layout, attributes);
  // The layout keeps its own reference to the list, so this unref does not free the attributes in
  // use.
  pango_attr_list_unref(attributes);
  pango_layout_set_width(layout, static_cast<int>(widthPoints * PANGO_SCALE));
  // WORD_CHAR wraps at word boundaries and breaks inside a word only when that word alone is wider
  // than the box.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, alignment == Alignment::Right    ? PANGO_ALIGN_RIGHT
                                     : alignment == Alignment::Center ? PANGO_ALIGN_CENTER
                                                                      : PANGO_ALIGN_LEFT);
  // Justify is a separate flag on top of the alignment, so a justified paragraph is set
  // left-aligned with justification on.
  pango_layout_set_justify(layout, alignment == Alignment::Justify);
  return layout;
}

Alignment alignmentOf(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Center: return Alignment::Center;
    case TextAlignment::Right: return Alignment::Right;
    case TextAlignment::Left: return Alignment::Left;
  }
  // Any value outside the three cases falls back to left.
  return Alignment::Left;
}

// Layout must not depend on the zoom: no hinting of metrics, no rounding of glyph positions, so the
// preview shows the lines the printout has.
PangoContext* textContext(cairo_t* cr) {
  PangoContext* context = pango_cairo_create_context(cr);
  // With the context already scaled to points, 72 dpi makes one font point equal one user unit.
  pango_cairo_context_set_resolution(context, 72);  // one point per user unit
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  return context;
}

void paintTextBox(cairo_t* cr, const DrawOperation& op) {
  RichTextDocument document;
  // The text is read as RTF only when the rich-text flag is set and the text starts with the RTF
  // header; anything else is plain text even with the flag set.
  const bool rtf = op.richText && op.text.starts_with("{\\rtf");
  if (rtf) document.loadRtf(op.text);
  else document.setText(op.text);

  cairo_save(cr);
  cairo_translate(cr, op.x1, op.y1);
  // The angle is in tenths of a degree, so 900 is a quarter turn. Cairo's y axis points down, so
  // the angle is negated to turn counter-clockwise.
  cairo_rotate(cr, -op.angle * M_PI / 1800.0);  // counter-clockwise on the page
  // The clip is set before the point scale, so the box is x2 by y2 centimetres from the rotated
  // corner.
  cairo_rectangle(cr, 0, 0, op.x2, op.y2);
  cairo_clip(cr);
  cairo_scale(cr, 1 / kPointsPerCm, 1 / kPointsPerCm);
  PangoContext* context = textContext(cr);
  const double widthPoints = op.x2 * kPointsPerCm, heightPoints = op.y2 * kPointsPerCm;
  double y = 0;
  for (const TextParagraph& paragraph : document.paragraphs()) {
    // Paragraphs that start below the box are skipped; a paragraph that starts inside is drawn
    // whole and cut by the clip.
    if (y >= heightPoints) break;
    // RTF paragraphs keep their own alignment, while plain text uses the operation's alignment for
    // every paragraph.
    PangoLayout* layout = paragraphLayout(context, paragraph, rtf ? paragraph.alignment : alignmentOf(op.alignment), widthPoints);
    cairo_move_to(cr, 0, y);
    pango_cairo_show_layout(cr, layout);
    int height = 0;
    pango_layout_get_size(layout, nullptr, &height);
    // The height comes back in Pango units; adding it places the next paragraph directly below
    // with no extra spacing.
    y += static_cast<double>(height) / PANGO_SCALE;
    g_object_unref(layout);
  }
  g_object_unref(context);
  cairo_restore(cr);
}

}  // namespace

void paintPage(cairo_t* cr, const DrawnPage& page, const PaintTarget& target) {
  cairo_save(cr);
  // From here on every operation's coordinates are centimetres. The restore at the end hands the
  // caller back its own matrix.
  cairo_scale(cr, target.unitsPerCm, target.unitsPerCm);
  for (const DrawOperation& op : page.operations) {
    switch (op.kind) {
      case DrawOperation::Kind::Line: paintLine(cr, op, target); break;
      case DrawOperation::Kind::Rectangle: paintRectangle(cr, op, target); break;
      case DrawOperation::Kind::Circle: paintCircle(cr, op, target); break;
      case DrawOperation::Kind::Picture: paintPicture(cr, op, target); break;
      case DrawOperation::Kind::TextBox: paintTextBox(cr, op); break;
    }
  }
  cairo_restore(cr);
}

}  // namespace platform
