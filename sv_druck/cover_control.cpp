/*
 * Drives a cover designer with label, booklet and inlay scenes for a host that calls it by the
 * method names bound in registerMethods. Settings travel through the script engine with setVar and
 * getVar, while document_ holds each scene's picture, its colour and eight text slots. setScene
 * and paintScene redraw preview_, and printing paints the current scene again into a page device,
 * shifted by centimetre offsets. Mouse hits select an element, which publishSelectedText and
 * insertTextInto work on, and savePreview composes the surface into a PNG. Most host actions do
 * nothing unless engineStart("new") has found a printer.
 */
#include "sv_druck/cover_control.h"

#include <cmath>

#include "common/basic.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/graphics/preview.h"
#include "platform/graphics/printers.h"
#include "sv_druck/cover_drawing.h"
#include "sv_druck/cover_text.h"

namespace druck {
namespace {

// Read back as no value by titleOr, pathValue, openCover and insertPicture.
constexpr char kMarker[] = "$%$";

// The variables that mirror each scene's picture and colour.
const char* pictureVariable(Scene scene) {
  switch (scene) {
    case Scene::Label: return "PictureLabel";
    case Scene::Booklet: return "PictureBooklet";
    case Scene::Inlay: return "PictureInlay";
  }
  return "";
}
const char* colourVariable(Scene scene) {
  switch (scene) {
    case Scene::Label: return "BackgroundColorLabelHex";
    case Scene::Booklet: return "BackgroundColorBookletHex";
    case Scene::Inlay: return "BackgroundColorInlayHex";
  }
  return "";
}

// Any text other than the two named gives left alignment, as in deviceAlignment.
platform::Alignment boxAlignment(std::string_view alignment) {
  if (alignment == "right") return platform::Alignment::Right;
  if (alignment == "center") return platform::Alignment::Center;
  return platform::Alignment::Left;
}
platform::TextAlignment deviceAlignment(std::string_view alignment) {
  if (alignment == "center") return platform::TextAlignment::Center;
  if (alignment == "right") return platform::TextAlignment::Right;
  return platform::TextAlignment::Left;
}

bool isTrue(const std::string& value) { return common::equalsNoCase(value, "true"); }

// A path variable with no value ("$%$" or "-") reads as empty.
std::string pathValue(const std::string& value) { return value == kMarker || value == "-" ? std::string() : value; }

// Missing host arguments are padded as empty strings: asking for index 3 of a two-element vector
// grows it to four.
std::string& argument(std::vector<std::string>& arguments, size_t index) {
  if (arguments.size() <= index) arguments.resize(index + 1);
  return arguments[index];
}

// Copies a bitmap onto another at a place, clipped to the target.
void blit(const platform::Bitmap& source, platform::Bitmap& target, int left, int top) {
  // The loops start at max(0, -offset), so a negative place skips the source's first rows or
  // columns, and they stop at either bitmap's edge; left -5 copies from column 5 into column 0.
  for (int y = std::max(0, -top); y < source.height && top + y < target.height; ++y)
    for (int x = std::max(0, -left); x < source.width && left + x < target.width; ++x)
      target.pixels[static_cast<size_t>(top + y) * static_cast<size_t>(target.width) + static_cast<size_t>(left + x)] =
          source.pixels[static_cast<size_t>(y) * static_cast<size_t>(source.width) + static_cast<size_t>(x)];
}

}  // namespace

int previewZoom(int twipsPerPixel) {
  // Scales 74 by twips per pixel over 15, rounded to nearest: 15 gives 74, and 20 gives 98.67,
  // rounded to 99.
  float scale = static_cast<float>(twipsPerPixel) / 15.0f;
  return static_cast<int>(std::nearbyint(74.0f * scale));
}

// zoom_ is computed from twipsPerPixel_, which needs twipsPerPixel_ to be declared before zoom_ in
// the class.
CoverControl::CoverControl() : twipsPerPixel_(platform::twipsPerPixel()), zoom_(previewZoom(twipsPerPixel_)) {
  engine_.load("wavedesk");
  for (Scene scene : kScenes)
    for (const CoverElement& element : sceneElements(scene)) {
      const PixelRect& px = element.preview;
      // Hit areas are kept in twips, the unit mouse and hitTest receive: with 15 twips per pixel,
      // a preview rectangle starting at pixel 10 starts at 150.
      hitAreas_.push_back({&element, {px.left * twipsPerPixel_, px.top * twipsPerPixel_, px.right * twipsPerPixel_,
                                      px.bottom * twipsPerPixel_}});
    }
  registerMethods();
}

void CoverControl::registerMethods() {
  using Args = std::vector<std::string>;
  // Handlers taking an argument vector return an optional result; all of these return none.
  auto none = std::optional<std::string>();
  addMethod("onNewCover", [this](std::string&) { newCover(); });
  addMethod("onOpenCover", [this](std::string&) { openCover(); });
  addMethod("onSaveCover", [this](std::string&) { saveCover(); });
  addMethod("onEngine", [this](std::string& value) { engineStart(value); });
  addMethod("onSetzeSzene", [this](std::string& scene) { setScene(scene); });
  addMethod("ZeichneSzene", [this](std::string& scene) { drawScene(scene); });
  addMethod("PositioniereVorschau", [this, none](Args& a) {
    placePreview(common::leadingInt32(argument(a, 0)), common::leadingInt32(argument(a, 1)),
                 common::leadingInt32(argument(a, 2)), common::leadingInt32(argument(a, 3)));
    return none;
  });
  addMethod("VorschauAnpassen", [this, none](Args&) {
    fitPreview();
    return none;
  });
  // Registered with empty handlers so both names are known and do nothing.
  addMethod("onVisible", [](std::string&) {});
  addMethod("onResize", [](std::string&) {});
  addMethod("onPrint", [this](std::string&) { print(); });
  addMethod("AddOffsetAndPrint", [this, none](Args& a) {
    addOffsetAndPrint(argument(a, 0), argument(a, 1));
    return none;
  });
  addMethod("onSendOffset", [this, none](Args& a) {
    if (printer_) {
      sentX_ = argument(a, 0);
      sentY_ = argument(a, 1);
    }
    return none;
  });
  addMethod("Drucken", [this, none](Args&) {
    printPreviewDocument();
    return none;
  });
  addMethod("onSetBackgroundColor", [this](std::string& hex) { setBackgroundColour(hex); });
  addMethod("onInsertPicture", [this](std::string&) { insertPicture(); });
  addMethod("onDeletePicture", [this](std::string&) { deletePicture(); });
  addMethod("onInsertText", [this](std::string& rtf) { insertText(rtf); });
  addMethod("BildEinf\xFCgen", [this](std::string& path) { setPicture(path); });
  addMethod("BildEntfernen", [this, none](Args&) {
    setPicture("");
    return none;
  });
  addMethod("TextEinf\xFCgen", [this, none](Args& a) {
    insertTextInto(argument(a, 0), argument(a, 1));
    return none;
  });
  addMethod("ChangeBackground", [this](std::string& path) { changeBackground(path); });
}

// ---- engine variables

void CoverControl::setVar(const std::string& variable, const std::string& value) {
  // Variables are kept under this control's typ() and name(), while programPath reads a fixed main
  // scene.
  engine_.setVar(typ(), name(), variable, value);
}
std::string CoverControl::getVar(const std::string& variable) { return engine_.getVar(typ(), name(), variable); }
std::string CoverControl::programPath() { return engine_.getVar("Szene", "S_Main", "ProgramPath"); }
std::string CoverControl::titleOr(const std::string& variable, const std::string& fallback) {
  std::string title = getVar(variable);
  // Only the marker gives the fallback; an empty title stays empty.
  return title == kMarker ? fallback : title;
}

// ---- the cover file

std::string CoverControl::normalizeRtf(std::string& text) {
  // Also rewrites its argument, so a document slot passed in comes back left-aligned and without
  // line breaks; empty text is returned without loading the box.
  if (!text.empty()) {
    normalizeBox_.loadRtf(text);
    normalizeBox_.selectAll();
    normalizeBox_.setSelectionAlignment(platform::Alignment::Left);
    text = withoutLineBreaks(normalizeBox_.rtf());
    normalizeBox_.clear();
  }
  return text;
}

void CoverControl::saveCover() {
  if (!printer_) return;
  bool savedBefore = isTrue(getVar("Saved"));
  // The first save offers cover.svc in the program's Cover folder; later saves offer the last
  // saved path, or a blank one when it has no value.
  std::string path = savedBefore ? pathValue(getVar("Coverpath")) : programPath() + "\\Cover\\cover.svc";
  path = cleanPath(path);
  std::string title = savedBefore ? titleOr("Save", "Save") : titleOr("SaveAs", "Save as");
  std::optional<std::string> chosen =
      platform::showFileDialog(platform::DialogKind::Save, title, folderPart(path) + fileNamePart(path));
  if (!chosen) return;
  std::string file = *chosen;
  // The check ignores case: "a.SVC" stays as it is, and "a" becomes "a.svc".
  if (!common::endsWithNoCase(file, ".svc")) file += ".svc";
  // A cover that could not be written is not reported as saved: the host keeps its unsaved state.
  if (!saveCoverFile(file, document_)) return;
  setVar("Coverpath", file);
  setVar("Saved", "true");
}

void CoverControl::openCover() {
  if (!printer_) return;
  std::string path = getVar("Coverpath");
  // With no saved path the dialog opens in the program's Cover folder.
  if (path == kMarker) path = programPath() + "\\Cover\\$%$.svc";
  path = cleanPath(path);
  std::optional<std::string> chosen =
      platform::showFileDialog(platform::DialogKind::Open, titleOr("Open", "Open"), folderPart(path));
  if (!chosen) return;
  setVar("Coverpath", *chosen);
  loadCoverFile(*chosen, document_);

  for (Scene scene : {Scene::Label, Scene::Booklet, Scene::Inlay}) setVar(pictureVariable(scene), document_.picture(scene));
  for (Scene scene : {Scene::Booklet, Scene::Inlay, Scene::Label}) setVar(colourVariable(scene), document_.colour(scene).text);
  setVar("BookletText1", normalizeRtf(document_.slot(8)));
  setVar("InlayText1", normalizeRtf(document_.slot(5)));
  // The two spine slots hold plain text, as insertTextInto stores them, so they are not normalised
  // as RTF.
  setVar("InlayText2", document_.slot(6));
  setVar("InlayText3", document_.slot(7));
  // Slots 1 to 4 are the label texts, 5 to 7 the inlay texts and 8 the booklet text, as in
  // resetDocument.
  for (int slot = 1; slot <= 4; ++slot) setVar("LabelText" + std::to_string(slot), normalizeRtf(document_.slot(slot)));
  setVar("Saved", "true");

  // Each text takes its element's alignment, as laying it out selected gives it; then the scenes are drawn.
  previewVisible_ = false;
  // Layout goes to a throwaway device; only its side effect of fixing each text's alignment into
  // its slot is wanted.
  platform::DrawingDevice scratch;
  for (Scene scene : {Scene::Booklet, Scene::Inlay, Scene::Label})
    for (const TextFrame& frame : previewFrames(scene).texts) {
      // Making each frame's element the selection lets layoutText apply that element's alignment.
      selected_ = frame.element;
      layoutText(scratch, frame, frame.box.left, frame.box.top);
    }
  selected_.clear();
  for (Scene scene : {Scene::Label, Scene::Inlay, Scene::Booklet}) paintScene(scene);
  // Booklet is drawn last and becomes the current scene, publishing its picture and colour.
  setScene("booklet");
  previewVisible_ = true;
}

void CoverControl::resetDocument() {
  for (Scene scene : {Scene::Label, Scene::Booklet, Scene::Inlay}) {
    document_.picture(scene).clear();
    setVar(pictureVariable(scene), "");
  }
  // Slot numbers pair with the same engine variables that openCover fills.
  const std::array<std::pair<int, const char*>, kSlotCount> slots = {{{1, "LabelText1"},
                                                                       {2, "LabelText2"},
                                                                       {3, "LabelText3"},
                                                                       {4, "LabelText4"},
                                                                       {5, "InlayText1"},
                                                                       {6, "InlayText2"},
                                                                       {7, "InlayText3"},
                                                                       {8, "BookletText1"}}};
  for (const auto& [slot, variable] : slots) {
    document_.slot(slot).clear();
    setVar(variable, "");
  }
  setVar("Textwahl", "");
  selected_.clear();
  textBuffer_.clear();
  setVar("Textbuffer", "");
  for (Scene scene : {Scene::Label, Scene::Inlay, Scene::Booklet}) {
    document_.colour(scene) = SceneColour{};
    setVar(colourVariable(scene), "0xFFFFFF");
  }
  setVar("Coverpath", "");
}

void CoverControl::newCover() {
  if (!printer_) return;
  if (!isTrue(getVar("Saved"))) {
    std::string answer =
        platform::showMessage(getVar("Save"), getVar("SaveOldCover"), platform::MessageButtons::YesNoCancel);
    // Cancel keeps the document and reports NewCover false; no resets without touching NewCover.
    if (answer == "cancel") {
      setVar("NewCover", "false");
      return;
    }
    if (answer == "yes") {
      saveCover();
      setVar("NewCover", "true");
    }
  }
  resetDocument();
}

// ---- start-up and the preview

void CoverControl::engineStart(const std::string& value) {
  // Only the value "new", in any case, starts the control; anything else is ignored.
  if (!common::equalsNoCase(value, "new")) return;
  // Whether any printer is installed decides the session: without one, most editing, file and
  // print actions return early.
  printer_ = !platform::readPrinters().printers.empty();
  // Fills the three scene templates from the background path and returns that path for the surface
  // picture.
  auto takeTemplate = [this] {
    std::string background = cleanPath(getVar("Background"));
    templates_.fill(background);
    return background;
  };
  changeBackground(takeTemplate());
  if (printer_) {
    fitPreview();
    takeTemplate();
    // Width and Height are pixel sizes; placePreview turns them into twips.
    int width = common::leadingInt32(getVar("Width")), height = common::leadingInt32(getVar("Height"));
    placePreview(0, 0, width, height);
    setScene("booklet");
    fitPreview();
    return;
  }
  areaEnabled_ = false;
  previewVisible_ = false;
  // Read now and kept in a member so that the timer's callback can show it later.
  noPrinterMessage_ = getVar("NoPrinter");
  // After 2000 ms the timer disables itself before showing the message, so it fires only once.
  noPrinterTimer_ = std::make_unique<platform::Timer>(2000, [this] {
    noPrinterTimer_->setEnabled(false);
    platform::showMessage("", noPrinterMessage_, platform::MessageButtons::Ok);
  });
}

void CoverControl::placePreview(int x, int y, int widthPixels, int heightPixels) {
  // Only width and height are converted from pixels to twips; savePreview divides all four by
  // twipsPerPixel_, so x and y are taken as twips.
  previewPlace_ = std::array<int, 4>{x, y, widthPixels * twipsPerPixel_, heightPixels * twipsPerPixel_};
}

void CoverControl::fitPreview() {
  preview_.zoom = zoom_;
  previewVisible_ = true;
}

void CoverControl::setScene(const std::string& scene) {
  // An unknown scene name is still stored and sent as PrintTyp; only the picture and colour
  // variables need a known scene.
  scene_ = scene;
  preview_.reset();
  if (std::optional<Scene> known = currentScene()) {
    setVar("ActualPicturePath", document_.picture(*known));
    setVar("ActualBgColor", document_.colour(*known).text);
  }
  setVar("PrintTyp", scene_);
  drawScene(scene_);
}

void CoverControl::drawScene(const std::string& scene) {
  if (std::optional<Scene> known = sceneNamed(scene)) paintScene(*known);
}

bool CoverControl::isSelected(const CoverElement& element) const {
  if (common::equalsNoCase(element.name, selected_)) return true;
  // Both spines carry one text, so they light up together.
  auto spine = [](std::string_view name) { return common::equalsNoCase(name, "inlay2") || common::equalsNoCase(name, "inlay3"); };
  return spine(element.name) && spine(selected_);
}

std::string* CoverControl::slotOf(const std::string& elementName) {
  const CoverElement* element = elementNamed(elementName);
  // Null for an unknown element and for slot 0, which marks an element with no text.
  if (element == nullptr || element->slot == 0) return nullptr;
  return &document_.slot(element->slot);
}

void CoverControl::layoutText(platform::DrawingDevice& device, const TextFrame& frame, double left, double top) {
  std::string* text = slotOf(frame.element);
  if (text == nullptr) return;
  device.richText = true;
  // Alignment is set here only for the selected element.
  if (common::equalsNoCase(frame.element, selected_)) {
    // The selected element's text takes the element's alignment for good.
    if (frame.direction == Direction::None && !text->empty()) {
      layoutBox_.loadRtf(*text);
      layoutBox_.selectAll();
      layoutBox_.setSelectionAlignment(boxAlignment(frame.alignment));
      *text = layoutBox_.rtf();
    }
    device.textAlignment = deviceAlignment(frame.alignment);
  }
  // The direction is applied after the selection's alignment, so Up and Down frames are always
  // centred.
  switch (frame.direction) {
    case Direction::Up:
      device.textAngle = 900;
      device.textAlignment = platform::TextAlignment::Center;
      break;
    case Direction::Down:
      device.textAngle = 2700;
      device.textAlignment = platform::TextAlignment::Center;
      break;
    case Direction::None:
      device.textAngle = 0;
      break;
  }
  device.drawTextBox(*text, left, top, frame.box.width, frame.box.height);
  // Cleared on every call, even when nothing was loaded, so no text lingers in the box.
  layoutBox_.clear();
}

void CoverControl::paintScene(Scene scene) {
  const SceneFrames& frames = previewFrames(scene);
  const SceneColour& colour = document_.colour(scene);
  preview_.startDocument();
  // Layers in order: the scene template, the background colour unless white, the picture, then
  // each text element's frame (filled when selected) with its texts; the label adds the disc's
  // circles.
  drawPicture(preview_, templates_[static_cast<size_t>(scene)], kTemplateBox);
  if (!colour.white()) drawRectangle(preview_, frames.background, colour.bgr(), true);
  drawPicture(preview_, document_.picture(scene), frames.picture);
  for (const CoverElement& element : sceneElements(scene)) {
    if (element.slot == 0) continue;
    bool selected = isSelected(element);
    drawRectangle(preview_, element.cover, selected ? kSelectedFrame : kNormalFrame, selected);
    for (const TextFrame& frame : frames.texts)
      if (common::equalsNoCase(frame.element, element.name)) layoutText(preview_, frame, frame.box.left, frame.box.top);
  }
  if (scene == Scene::Label) {
    drawCircle(preview_, kDiscEdge, kNormalFrame);
    drawCircle(preview_, kHoleRing, kNormalFrame);
  }
  preview_.endDocument();
}

// ---- printing

void CoverControl::print() {
  if (!printer_) return;
  // Offsets come from the engine as centimetre text and are formatted before use.
  addOffsetAndPrint(formatCm(getVar("XOffset")), formatCm(getVar("YOffset")));
}

void CoverControl::paintPrint(platform::DrawingDevice& device, Scene scene, const std::string& xOffset,
                              const std::string& yOffset) {
  // Each coordinate is shifted by adding the offset as centimetre text and then read back as a
  // number; picture sizes are not shifted.
  auto x = [&](double cm) { return cmOf(addCm(xOffset, cmText(cm))); };
  auto y = [&](double cm) { return cmOf(addCm(yOffset, cmText(cm))); };
  auto shifted = [&](const CmRect& r) { return CmRect{x(r.left), y(r.top), x(r.right), y(r.bottom)}; };
  const SceneFrames& frames = printFrames(scene);
  const SceneColour& colour = document_.colour(scene);
  auto background = [&] {
    if (!colour.white()) drawRectangle(device, shifted(frames.background), colour.bgr(), true);
  };
  auto picture = [&] {
    drawPicture(device, document_.picture(scene),
                {x(frames.picture.left), y(frames.picture.top), frames.picture.width, frames.picture.height});
  };
  auto texts = [&] {
    for (const TextFrame& frame : frames.texts) layoutText(device, frame, x(frame.box.left), y(frame.box.top));
  };
  auto marks = [&] {
    for (const CmRect& mark : cutMarks(scene)) drawLine(device, shifted(mark), kBlack);
  };
  device.startDocument();
  background();
  picture();
  // Cut marks go below the inlay's texts but over the booklet's; the label's mask is painted white
  // over everything else.
  switch (scene) {
    case Scene::Inlay:
      marks();
      texts();
      break;
    case Scene::Booklet:
      texts();
      marks();
      break;
    case Scene::Label:
      texts();
      for (const CmRect& rect : labelMask()) drawRectangle(device, shifted(rect), kWhite, true);
      break;
  }
  device.endDocument();
}

void CoverControl::addOffsetAndPrint(const std::string& xOffset, const std::string& yOffset) {
  std::optional<platform::Printer> printer = platform::defaultPrinter();
  // Without a default printer an A4 page is still painted, but nothing is printed.
  platform::DrawingDevice device(printer ? printer->paper : platform::PaperSize::a4());
  if (std::optional<Scene> scene = currentScene()) paintPrint(device, *scene, xOffset, yOffset);
  if (printer) platform::printDrawing(*printer, device.document(), "Cover");
  // Repainting shows any alignment that layoutText fixed into the selected text while printing.
  drawScene(scene_);
}

void CoverControl::printPreviewDocument() {
  if (std::optional<platform::Printer> printer = platform::defaultPrinter())
    platform::printDrawing(*printer, preview_.document(), "Cover");
}

// ---- editing

void CoverControl::setBackgroundColour(const std::string& hexColour) {
  if (!printer_) return;
  // Parsed before the scene check; a part that colourParts cannot read keeps its old value, while
  // the text is stored as given.
  ColourParts parts = colourParts(hexColour);
  if (std::optional<Scene> scene = currentScene()) {
    SceneColour& colour = document_.colour(*scene);
    colour.text = hexColour;
    setVar(colourVariable(*scene), hexColour);
    colour.red = parts.red.value_or(colour.red);
    colour.green = parts.green.value_or(colour.green);
    colour.blue = parts.blue.value_or(colour.blue);
  }
  // The scene is redrawn and marked unsaved even when no scene is current.
  drawScene(scene_);
  setVar("Saved", "false");
}

void CoverControl::insertPicture() {
  if (!printer_) return;
  std::string title = titleOr("Insert", "Insert Picture");
  std::string path = getVar("ActualPicturePath");
  // When no picture was chosen before, the dialog starts at a file in the program's Cover folder.
  if (path == kMarker || path == "-") path = programPath() + "\\Cover\\SonviaLogo.bmp";
  path = cleanPath(path);
  std::optional<std::string> chosen =
      platform::showFileDialog(platform::DialogKind::Open, title, folderPart(path) + fileNamePart(path));
  if (!chosen) return;
  setPicture(*chosen);
  // The choice becomes the starting point of the next dialog.
  setVar("ActualPicturePath", *chosen);
  setVar("Saved", "false");
}

void CoverControl::deletePicture() {
  if (!printer_) return;
  setPicture("");
  setVar("ActualBgColor", getVar("ActualBgColor"));
  setVar("Saved", "false");
}

void CoverControl::setPicture(const std::string& path) {
  if (std::optional<Scene> scene = currentScene()) document_.picture(*scene) = path;
  drawScene(scene_);
}

void CoverControl::insertText(const std::string& rtf) {
  if (!printer_) return;
  plainBox_.loadRtf(rtf);
  // The plain text is kept for the spine slots.
  std::string plain = plainBox_.text();
  plainBox_.clear();
  insertTextInto(rtf, plain);
  setVar("Saved", "false");
}

void CoverControl::insertTextInto(const std::string& richText, const std::string& text) {
  insertBox_.loadRtf(richText);
  if (selected_.empty()) insertBox_.clear();
  const CoverElement* element = elementNamed(selected_);
  std::optional<Scene> scene = currentScene();
  // The selected element must have a slot and belong to the current scene; both spines share one
  // plain text, so writing slot 6 or 7 fills both.
  if (element != nullptr && element->slot != 0 && scene == element->scene) {
    if (element->slot == 6 || element->slot == 7) {
      document_.slot(6) = text;
      document_.slot(7) = text;
    } else {
      document_.slot(element->slot) = insertBox_.rtf();
    }
  }
  publishSelectedText();
  drawScene(scene_);
}

void CoverControl::publishSelectedText() {
  std::string* text = slotOf(selected_);
  // normalizeRtf then rewrites textBuffer_ in place before it is published.
  textBuffer_ = text != nullptr ? *text : std::string();
  setVar("Textbufferdruck", normalizeRtf(textBuffer_));
}

// A picture that fails to load leaves the surface to its fill colour in savePreview.
void CoverControl::changeBackground(const std::string& path) { areaPicture_ = platform::loadPicture(path); }

// ---- the surface

void CoverControl::resize(int widthPixels, int heightPixels) {
  // Clamped to at least 1 so the surface bitmap never has a zero side.
  widthPixels_ = std::max(1, widthPixels);
  heightPixels_ = std::max(1, heightPixels);
}

void CoverControl::hitTest(int xTwips, int yTwips, bool toggle) {
  std::optional<Scene> scene = currentScene();
  bool hit = false;
  for (const auto& [element, area] : hitAreas_) {
    if (!scene || element->scene != *scene) continue;
    // The comparisons are strict, so a point on an area's edge is no hit.
    if (!(area.left < xTwips && xTwips < area.right && area.top < yTwips && yTwips < area.bottom)) continue;
    hit = true;
    // A click on the selected element clears the selection, and a click on another selects it;
    // where areas overlap, later entries are applied after earlier ones.
    if (toggle) selected_ = common::equalsNoCase(element->name, selected_) ? std::string() : std::string(element->name);
  }
  if (!toggle) handPointer_ = hit;
  // A short sleep and doEvents let the host handle pending events before returning.
  platform::sleepMs(10);
  platform::doEvents();
}

bool CoverControl::mouse(platform::MouseAction action, int xTwips, int yTwips) {
  // With the area disabled (no printer), mouse events go unhandled.
  if (!areaEnabled_) return false;
  if (action == platform::MouseAction::Move) {
    hitTest(xTwips, yTwips, false);
  } else if (action == platform::MouseAction::Down) {
    hitTest(xTwips, yTwips, true);
    // After a click the selected element's text is published and the scene is redrawn with the new
    // frame.
    publishSelectedText();
    drawScene(scene_);
  }
  return true;
}

bool CoverControl::savePreview(const std::string& pngPath) {
  platform::Bitmap shown;
  shown.width = widthPixels_;
  shown.height = heightPixels_;
  // The surface starts as one fixed colour, then gets the background picture, then the preview
  // page on top.
  shown.pixels.assign(static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height), 0xFFC0C0C0u);
  if (areaPicture_) blit(areaPicture_->scaled(areaPicture_->width(), areaPicture_->height()), shown, 0, 0);
  if (previewVisible_) {
    // Without a placement the preview covers the whole surface.
    std::array<int, 4> place = previewPlace_.value_or(
        std::array<int, 4>{0, 0, widthPixels_ * twipsPerPixel_, heightPixels_ * twipsPerPixel_});
    // Example: at 15 twips per pixel, place {300, 150, 6000, 4500} draws a 400 by 300 page at
    // pixel (20, 10).
    int width = place[2] / twipsPerPixel_, height = place[3] / twipsPerPixel_;
    if (width > 0 && height > 0) {
      platform::Bitmap page = platform::renderPage(preview_.document(), 0,
                                                   platform::previewPixelsPerInch(preview_.zoom, twipsPerPixel_),
                                                   std::min(width, platform::kMaxPreviewSide),
                                                   std::min(height, platform::kMaxPreviewSide));
      blit(page, shown, place[0] / twipsPerPixel_, place[1] / twipsPerPixel_);
    }
  }
  return platform::savePng(shown, pngPath);
}

}  // namespace druck
