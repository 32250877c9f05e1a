// The cover designer's redraw and print of a label with a 3000 x 3000 JPEG picture and four rich texts:
// a redraw (the scene drawn and the preview picture rendered) within 50 ms once the picture is decoded,
// a print to PDF within 1 s. Beside them rsvg-convert paints the same picture and texts into a PNG of
// the preview's size and into a PDF, which shows what our layers cost over plain drawing.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "outside/eclient/eclient.h"
#include "platform/dialogs.h"
#include "platform/graphics/preview.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "sv_druck/cover_control.h"
#include "sv_druck/cover_document.h"

namespace fs = std::filesystem;

namespace {

// These are the preview's pixel size. They are handed to the host as Width and Height, and
// requirePictureShown checks the rendered bitmap against them.
constexpr int kWidth = 460, kHeight = 360;

// This builds an RTF document. The title is centred, bold, at \fs36 (18 pt) in colour table entry
// 1 (red 200). The line follows at 10 pt, and an italic third line closes it.
std::string rtfText(const char* title, const char* line) {
  return std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl ;\\red200\\green0\\blue0;}\\pard\\qc\\f0\\fs36\\b\\cf1 ") +
         title + "\\b0\\cf0\\fs20\\par " + line + "\\par\\i 2026\\i0\\par}";
}

// This sets one host variable under the pair "Druck"/"Bench", the same Typ and Name the control is
// given in main. Each call binds the library anew, and its result is ignored.
void hostVar(const char* variable, const std::string& value) {
  platform::BoundLibrary eclient("eclient.dll");
  eclient.call<int32_t(const char*, const char*, const char*, const char*)>("eclientHostSetVar", "Druck", "Bench",
                                                                           variable, value.c_str());
}

// The same picture and texts as an SVG at the preview's scale (71.04 pixels to the inch).
std::string svgOf(const fs::path& picture) {
  // 71.04 pixels to the inch is about 27.97 pixels per cm, so the 12.25 cm picture width becomes
  // about 342.6 pixels.
  const double pxPerCm = 71.04 / 2.54;
  auto px = [&](double cm) { return std::to_string(cm * pxPerCm); };
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='" +
                    std::to_string(kWidth) + "' height='" + std::to_string(kHeight) + "'>";
  svg += "<image x='" + px(1.65) + "' y='" + px(0.05) + "' width='" + px(12.25) + "' height='" + px(12.10) +
         "' preserveAspectRatio='none' xlink:href='file://" + picture.string() + "'/>";
  // Each text is placed by its top edge and its horizontal centre in cm. The title's baseline sits
  // 0.6 cm below the top and the second line's 1.1 cm below.
  const double tops[] = {0.40, 4.40, 4.40, 8.30};
  const double lefts[] = {7.75, 5.60, 9.85, 7.75};
  for (int i = 0; i < 4; ++i) {
    svg += "<text x='" + px(lefts[i]) + "' y='" + px(tops[i] + 0.6) +
           "' font-family='DejaVu Sans' font-size='18' font-weight='bold' fill='#c80000' text-anchor='middle'>Greatest Hits</text>";
    svg += "<text x='" + px(lefts[i]) + "' y='" + px(tops[i] + 1.1) +
           "' font-family='DejaVu Sans' font-size='10' text-anchor='middle'>Volume two of the collection</text>";
  }
  return svg + "</svg>";
}

// The preview shows the label's picture: it covers most of the label, so most pixels are not white.
void requirePictureShown(const platform::Bitmap& shown) {
  bench::require(shown.width == kWidth && shown.height == kHeight, "the preview has the wrong size");
  size_t coloured = 0;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) coloured += shown.rgb(x, y) != 0xFFFFFF;
  // More than half of all pixels must be non-white: 460 * 360 = 165600, so over 82800 coloured
  // pixels are needed.
  bench::require(coloured * 2 > static_cast<size_t>(kWidth) * kHeight,
                 "the preview shows no picture (" + std::to_string(coloured) + " coloured pixels)");
}

}  // namespace

int main() {
  bench::requirePeers({"ffmpeg", "rsvg-convert"});
  fs::path scratch = bench::scratchFolder();
  bench::require(!scratch.empty(), "no scratch folder");
  // The program folder points at the build's bin folder before any library is bound below.
  setenv("WAVEDESK_PROGRAM_DIR", WAVEDESK_BIN_DIR, 1);
  fs::create_directories(scratch / "prints");
  // The ini declares one printer, "Bench PDF", of kind pdf with the prints folder. The job files
  // checked after printing are expected there.
  std::ofstream(scratch / "wavedesk.ini") << "[printers]\nBench PDF = pdf, " << (scratch / "prints").string() << "\n";
  platform::usePrefix(scratch);

  fs::path picture = scratch / "picture.jpg";
  // The lavfi testsrc2 source gives one 3000 x 3000 frame, saved as a JPEG at quality 3.
  bench::require(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=3000x3000 -frames:v 1 -q:v 3 " + picture.string()).c_str()) == 0,
                 "ffmpeg could not make the 3000 x 3000 JPEG");
  druck::CoverDocument document;
  document.picture(druck::Scene::Label) = picture.string();
  for (int slot = 1; slot <= 4; ++slot) document.slot(slot) = rtfText("Greatest Hits", "Volume two of the collection");
  fs::path cover = scratch / "bench.svc";
  bench::require(druck::saveCoverFile(cover.string(), document), "the cover file cannot be written");

  druck::CoverControl control;
  // Typ and Name are the same pair that hostVar writes under.
  control.setProperty("Typ", "Druck");
  control.setProperty("Name", "Bench");
  // The preview size is set as host variables before the engine is started.
  hostVar("Width", std::to_string(kWidth));
  hostVar("Height", std::to_string(kHeight));
  control.engineStart("new");
  // The Open dialog's answer is queued before openCover asks, so the cover file is opened with no
  // one at the screen.
  platform::queueDialogAnswer(platform::DialogKind::Open, cover.string());
  control.openCover();
  control.setScene("label");

  platform::Bitmap shown;
  auto redraw = [&] {
    control.drawScene("label");
    shown = platform::renderPreview(control.previewDevice(), kWidth, kHeight);
  };
  // The first draw is timed on its own because it includes decoding the picture. Best of 20 gives
  // a steady figure for later redraws.
  double first = bench::secondsOf(redraw);
  double again = bench::bestOf(20, redraw);
  requirePictureShown(shown);
  // jobs counts the prints, so the loop below can check job0001.pdf up to the last number printed.
  int jobs = 0;
  double print = bench::bestOf(3, [&] {
    control.addOffsetAndPrint("0.00cm", "0.00cm");
    ++jobs;
  });
  for (int i = 1; i <= jobs; ++i) {
    char job[32];
    std::snprintf(job, sizeof job, "job%04d.pdf", i);
    bench::require(bench::pdfLooksWhole(scratch / "prints" / job), std::string("print ") + job + " left no whole PDF");
  }

  std::printf("label with a 3000 x 3000 JPEG and four RTF texts\n");
  std::printf("  first draw (picture decoded)  %8.1f ms\n", first * 1000);
  std::printf("  redraw                        %8.1f ms   limit 50 ms   %s\n", again * 1000, again <= 0.050 ? "ok" : "OVER");
  std::printf("  print to PDF                  %8.1f ms   limit 1000 ms %s\n", print * 1000, print <= 1.0 ? "ok" : "OVER");
  // Exit status 2 marks a missed limit. The later checks still run and the rsvg figures are still
  // printed.
  int status = again <= 0.050 && print <= 1.0 ? 0 : 2;

  std::ofstream(scratch / "same.svg") << svgOf(picture);
  std::string svg = (scratch / "same.svg").string();
  double png = bench::runPeer(3, "rsvg-convert -f png -o " + (scratch / "same.png").string() + " " + svg);
  double pdf = bench::runPeer(3, "rsvg-convert -f pdf -o " + (scratch / "same.pdf").string() + " " + svg);
  bench::require(bench::fileBytes(scratch / "same.png") > 1000 && bench::pdfLooksWhole(scratch / "same.pdf"),
                 "rsvg-convert left no picture");
  // The ratios divide rsvg-convert's time by ours, so a ratio above 1 means our layers were
  // faster.
  std::printf("  rsvg-convert, same picture and texts: PNG %8.1f ms (redraw ratio %.2f), PDF %8.1f ms (print ratio %.2f)\n",
              png * 1000, png / again, pdf * 1000, pdf / print);
  // The error_code overload keeps a failed removal from throwing.
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return status;
}
