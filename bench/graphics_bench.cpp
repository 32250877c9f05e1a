// Drawing a cover scene as every edit redraws it: a 3000 x 3000 JPEG picture, a background, frames and
// four rich texts, shown at the preview's zoom and printed to a PDF at true size. Compared with cairo
// painting the same picture and texts by hand (the picture decoded beforehand) and with rsvg-convert
// rendering the same scene from an SVG file, so the cost of our layers is visible.
#include <cairo-pdf.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "bench/bench_support.h"
#include "platform/controls.h"
#include "platform/graphics/preview.h"
#include "platform/graphics/printers.h"

namespace {

// This is the test picture's side in pixels.
constexpr int kSide = 3000;
constexpr int kZoom = 74;
const char* const kTexts[4] = {"Sommer Hits 2026", "Seite A", "Seite B", "Die besten Lieder des Jahres"};
struct Box {
  double left, top, width, height;
};
// Text boxes are given in cm as left, top, width, height. Their frames are drawn from the right
// and bottom edges derived from them.
constexpr Box kTextBoxes[4] = {{2.20, 0.40, 11.10, 3.50}, {2.20, 4.40, 3.40, 3.50}, {9.85, 4.40, 3.40, 3.50}, {2.20, 8.30, 11.10, 3.50}};
constexpr Box kPictureBox = {1.65, 0.05, 12.25, 12.10};

// The picture's red rises with x and its green with y, which requireSamePicture compares. Blue is
// noise.
bool writeJpeg(const std::filesystem::path& file) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kSide, kSide);
  if (pixbuf == nullptr) return false;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  uint32_t noise = 1;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // This linear congruential step, seeded with 1, makes the same noise every run. Only its top
      // byte is used as blue.
      noise = noise * 1664525u + 1013904223u;
      // Rows are addressed by the rowstride, which can exceed the width times 3.
      guchar* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 3;
      p[0] = static_cast<guchar>(x * 255 / kSide), p[1] = static_cast<guchar>(y * 255 / kSide);
      p[2] = static_cast<guchar>(noise >> 24);
    }
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "jpeg", nullptr, "quality", "90", nullptr);
  g_object_unref(pixbuf);
  return saved;
}

std::string rtfOf(const char* text) {
  // The RTF is centred bold Arial at 18 pt in colour table entry 1 (0, 0, 77), then "Wavedesk" at
  // 12 pt.
  return std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue77;}\\pard\\qc\\f0\\fs36\\b\\cf1 ") +
         text + "\\par\\b0\\fs24 Wavedesk}";
}

void drawScene(platform::DrawingDevice& device, const std::string& jpeg) {
  device.startDocument();
  // Colours here have blue in the high byte: brush 0xC0E0FF is painted as #FFE0C0 by hand and in
  // the SVG, and pen 0x4D0000 as #00004D.
  device.pen = {0x4D0000, 4 * platform::kCmPerTwip, platform::PenStyle::Solid};
  device.brush = {0xC0E0FF, platform::BrushStyle::Solid};
  // drawRectangle takes left, top, right, bottom. 1.70 to 13.85 by 0.10 to 12.15 is the 12.15 x
  // 12.05 cm rectangle painted by hand.
  device.drawRectangle(1.70, 0.10, 13.85, 12.15);
  // The picture is loaded by its path on every draw, so both the first-draw and redraw timings
  // include whatever that load costs.
  device.drawPicture(platform::loadPicture(jpeg), kPictureBox.left, kPictureBox.top, kPictureBox.width, kPictureBox.height);
  // The transparent brush keeps the text box frames from covering the picture.
  device.brush.style = platform::BrushStyle::Transparent;
  device.richText = true;
  for (int i = 0; i < 4; ++i) {
    const Box& box = kTextBoxes[i];
    device.drawRectangle(box.left, box.top, box.left + box.width, box.top + box.height);
    device.drawTextBox(rtfOf(kTexts[i]), box.left, box.top, box.width, box.height);
  }
  device.pen.widthCm = 0.1;
  device.drawCircle(7.75, 6.10, 5.88);
  device.drawCircle(7.75, 6.10, 2.05);
  device.endDocument();
}

// The same scene painted with cairo and pango by hand, the picture decoded once beforehand.
void paintByHand(cairo_t* cr, cairo_surface_t* picture, double unitsPerCm) {
  // The scale to cm lets the same cm coordinates as the device drawing be used directly.
  cairo_scale(cr, unitsPerCm, unitsPerCm);
  cairo_set_source_rgb(cr, 1, 0.88, 0.75);
  cairo_rectangle(cr, 1.70, 0.10, 12.15, 12.05);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, kPictureBox.left, kPictureBox.top);
  // This maps 3000 picture pixels onto the box: 12.25 / 3000 cm per pixel across and 12.10 / 3000
  // down.
  cairo_scale(cr, kPictureBox.width / kSide, kPictureBox.height / kSide);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  for (int i = 0; i < 4; ++i) {
    const Box& box = kTextBoxes[i];
    cairo_save(cr);
    cairo_translate(cr, box.left, box.top);
    // This switches from cm to points, 2.54 / 72 cm each. With a layout resolution of 72, the font
    // sizes in the markup are points.
    cairo_scale(cr, 2.54 / 72, 2.54 / 72);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
    pango_layout_set_markup(layout, (std::string("<span font='Arial Bold 18' color='#4D0000'>") + kTexts[i] +
                                     "</span>\n<span font='Arial 12'>Wavedesk</span>").c_str(), -1);
    // The width is in points times PANGO_SCALE: the 11.10 cm boxes are about 314.6 points wide.
    pango_layout_set_width(layout, static_cast<int>(box.width * 72 / 2.54 * PANGO_SCALE));
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
  }
}

cairo_surface_t* decodeByHand(const std::string& jpeg) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(jpeg.c_str(), nullptr);
  if (pixbuf == nullptr) return nullptr;
  // Each RGB24 pixel is a 32-bit word with the top byte unused, so every pixel is packed as red <<
  // 16 | green << 8 | blue.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface), inStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* in = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const guchar* p = in + static_cast<size_t>(y) * static_cast<size_t>(inStride) + static_cast<size_t>(x) * 3;
      reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride))[x] =
          static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
  // Cairo is told that the data was written directly, before the surface is used as a source.
  cairo_surface_mark_dirty(surface);
  g_object_unref(pixbuf);
  return surface;
}

// The SVG is an A4 page in cm via the 21 x 29.7 viewBox. Stroke 0.007 cm is about the device's 4
// twips (4 / 1440 inch), font size 0.635 cm is 18 pt and 0.423 cm is 12 pt.
void writeSvg(const std::filesystem::path& file, const std::string& jpeg) {
  std::ofstream svg(file);
  svg << "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='21cm' height='29.7cm'"
         " viewBox='0 0 21 29.7'>\n<rect width='21' height='29.7' fill='white'/>\n"
         "<rect x='1.70' y='0.10' width='12.15' height='12.05' fill='#FFE0C0' stroke='#00004D' stroke-width='0.007'/>\n"
      << "<image x='1.65' y='0.05' width='12.25' height='12.10' preserveAspectRatio='none' xlink:href='file://" << jpeg << "'/>\n";
  for (int i = 0; i < 4; ++i) {
    const Box& box = kTextBoxes[i];
    svg << "<rect x='" << box.left << "' y='" << box.top << "' width='" << box.width << "' height='" << box.height
        << "' fill='none' stroke='#00004D' stroke-width='0.007'/>\n"
        << "<text x='" << box.left + box.width / 2 << "' y='" << box.top + 0.7
        << "' text-anchor='middle' font-family='Arial' font-weight='bold' font-size='0.635' fill='#4D0000'>" << kTexts[i]
        << "</text>\n<text x='" << box.left + box.width / 2 << "' y='" << box.top + 1.3
        << "' text-anchor='middle' font-family='Arial' font-size='0.423'>Wavedesk</text>\n";
  }
  svg << "<circle cx='7.75' cy='6.10' r='5.88' fill='none' stroke='#00004D' stroke-width='0.1'/>\n"
         "<circle cx='7.75' cy='6.10' r='2.05' fill='none' stroke='#00004D' stroke-width='0.1'/>\n</svg>\n";
}

// Our preview shows the picture as cairo paints it by hand: at points where only the picture is, red and
// green (the picture's gradients) agree within what scaling and JPEG blur account for. Blue is noise and
// averages out differently.
void requireSamePicture(const platform::Bitmap& preview, cairo_surface_t* picture, double unitsPerCm) {
  // The reference is painted at the preview's size and scale, so the same pixel coordinates can be
  // compared.
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, preview.width, preview.height);
  cairo_t* cr = cairo_create(target);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  paintByHand(cr, picture, unitsPerCm);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  const unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  // Inside the small circle, between the side texts: only the picture is there.
  const std::pair<double, double> points[] = {{6.5, 6.1}, {7.75, 6.1}, {9.0, 6.1}, {7.75, 5.0}, {7.75, 7.2}};
  for (auto [cmX, cmY] : points) {
    // The cm points are converted to pixels with the preview's pixels per cm, truncated.
    const int x = static_cast<int>(cmX * unitsPerCm), y = static_cast<int>(cmY * unitsPerCm);
    bench::require(x < preview.width && y < preview.height, "the preview is too small to compare");
    const uint32_t theirs = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride))[x];
    const uint32_t ours = preview.rgb(x, y);
    // Shifts 16 and 8 pick red and green. Each may differ by at most 24 of 255.
    for (int shift : {16, 8}) {
      const int a = static_cast<int>(ours >> shift & 0xFF), b = static_cast<int>(theirs >> shift & 0xFF);
      bench::require(std::abs(a - b) <= 24, "our preview differs from cairo's at " + std::to_string(x) + "," +
                                                std::to_string(y) + ": " + std::to_string(a) + " against " +
                                                std::to_string(b));
    }
  }
  cairo_surface_destroy(target);
}

void line(const char* what, double seconds, const char* limit) {
  std::printf("  %-46s %8.1f ms   %s\n", what, seconds * 1000, limit);
}

}  // namespace

int main() {
  const std::filesystem::path scratch = bench::scratchFolder();
  const std::string jpeg = (scratch / "cover.jpg").string();
  bench::require(!scratch.empty() && writeJpeg(jpeg), "cannot write the test picture");
  bench::requirePeers({"rsvg-convert"});
  platform::DrawingDevice device;
  device.zoom = kZoom;
  // The preview's pixels per inch follow from the zoom and the twips per pixel. Divided by 2.54
  // they give the units per cm used for the hand painting.
  const double pixelsPerInch = platform::previewPixelsPerInch(kZoom, platform::twipsPerPixel());
  platform::Bitmap preview;

  // The first draw is timed alone because it decodes the picture. The best of 10 redraws follows.
  const double first = bench::secondsOf([&] {
    drawScene(device, jpeg);
    preview = platform::renderPreview(device);
  });
  const double redraw = bench::bestOf(10, [&] {
    drawScene(device, jpeg);
    preview = platform::renderPreview(device);
  });
  const std::filesystem::path pdf = scratch / "cover.pdf";
  std::string error;
  bool printed = true;
  // printed is ANDed over the three runs, and each run overwrites cover.pdf.
  const double print = bench::bestOf(3, [&] { printed = platform::writePdf(device.document(), platform::PaperSize::a4(), pdf, &error) && printed; });
  bench::require(printed && bench::pdfLooksWhole(pdf), "our print to PDF failed: " + error);
  bench::require(!preview.empty(), "our preview is empty");

  cairo_surface_t* decoded = nullptr;
  // Decoding is timed once, outside the hand redraw, so the hand redraw figures exclude decoding.
  const double handDecode = bench::secondsOf([&] { decoded = decodeByHand(jpeg); });
  bench::require(decoded != nullptr, "cairo by hand could not decode the picture");
  requireSamePicture(preview, decoded, pixelsPerInch / 2.54);
  const double handRedraw = bench::bestOf(10, [&] {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, preview.width, preview.height);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    paintByHand(cr, decoded, pixelsPerInch / 2.54);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
  });
  const double handPrint = bench::bestOf(3, [&] {
    // This is an A4 PDF page in points: 21 * 72 / 2.54 is about 595.3 and 29.7 * 72 / 2.54 about
    // 841.9.
    cairo_surface_t* target = cairo_pdf_surface_create((scratch / "hand.pdf").c_str(), 21 * 72 / 2.54, 29.7 * 72 / 2.54);
    cairo_t* cr = cairo_create(target);
    // At 72 / 2.54 units per cm, the hand painting lands in PDF points at true size.
    paintByHand(cr, decoded, 72 / 2.54);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
  });
  // The decoded surface is kept until both hand timings have used it.
  cairo_surface_destroy(decoded);

  std::printf("cover scene: 3000 x 3000 JPEG, 4 rich texts, preview %d x %d pixels at zoom %d\n", preview.width,
              preview.height, kZoom);
  line("ours: first draw (decodes the picture)", first, "");
  line("ours: redraw", redraw, redraw <= 0.050 ? "(limit 50 ms: ok)" : "(limit 50 ms: ABOVE)");
  line("ours: print to PDF", print, print <= 1.0 ? "(limit 1000 ms: ok)" : "(limit 1000 ms: ABOVE)");
  line("cairo by hand: decode once", handDecode, "");
  line("cairo by hand: redraw", handRedraw, "");
  line("cairo by hand: PDF (picture at full size)", handPrint, "");
  std::printf("  redraw ratio ours/cairo-by-hand %.2f, print ratio %.2f\n", redraw / handRedraw, print / handPrint);

  const std::filesystem::path svg = scratch / "cover.svg";
  writeSvg(svg, jpeg);
  // -w and -h scale the A4 SVG to the preview's pixel size.
  const std::string common = "rsvg-convert -w " + std::to_string(preview.width) + " -h " + std::to_string(preview.height);
  const double svgPng = bench::runPeer(3, common + " -o " + (scratch / "svg.png").string() + " " + svg.string());
  const double svgPdf = bench::runPeer(3, "rsvg-convert -f pdf -o " + (scratch / "svg.pdf").string() + " " + svg.string());
  bench::require(bench::fileBytes(scratch / "svg.png") > 1000 && bench::pdfLooksWhole(scratch / "svg.pdf"),
                 "rsvg-convert left no picture");
  line("rsvg-convert: PNG (decodes the picture)", svgPng, "");
  line("rsvg-convert: PDF", svgPdf, "");
  // The first draw is set against rsvg-convert's PNG because both include decoding the picture.
  std::printf("  first draw ratio ours/rsvg %.2f, print ratio ours/rsvg %.2f\n", first / svgPng, print / svgPdf);
  std::error_code ignored;
  // Setting BENCH_KEEP keeps the scratch folder and prints its path.
  if (!std::getenv("BENCH_KEEP")) std::filesystem::remove_all(scratch, ignored); else std::printf("kept %s\n", scratch.c_str());
  return 0;
}
