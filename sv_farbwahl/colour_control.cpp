/*
 * Keeps one fill colour and moves it between the host's engine, the colour dialog and a preview
 * image. onVisible pulls the engine's "Color" text into the fill, onSelectColor runs the dialog
 * and publishes the fill back, and onSetColor and setfwfarbe set the fill from number text without
 * touching the engine.
 */
#include "sv_farbwahl/colour_control.h"

#include <algorithm>

#include "common/basic.h"
#include "common/path_text.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/preview.h"

namespace farbwahl {

std::string publishedColour(int32_t fill) {
  std::string digits = common::hexText(fill);
  // Only shorter texts are padded: "FF" becomes "0x0000FF", while a text of six or more digits
  // stays as it is.
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return "0x" + digits;
}

ColourControl::ColourControl() {
  engine_.load("wavedesk");
  addVariantMethod("onVisible", [this](std::string& value) {
    if (common::equalsNoCase(value, "true")) showEngineColour();
  });
  addVariantMethod("onSetColor", [this](std::string& value) { setColour(value); });
  addMethod("onSelectColor", [this](std::string&) { selectColour(); });
  addVariantMethod("setfwfarbe", [this](std::string& wert) { setFill(wert); });
  addMethod("getfwfarbe", Method([this](std::vector<std::string>&) { return std::optional(std::to_string(fill_)); }));
  addVariantMethod("onEngine", [](std::string&) {});
  addMethod("onResize", [](std::string&) {});
}

ColourControl::~ColourControl() {
  // A destructor must not let an exception out or the program ends, so any throw from unload is
  // swallowed.
  try {
    engine_.unload();
  } catch (...) {
  }
}

void ColourControl::resize(int widthPixels, int heightPixels) {
  width_ = widthPixels;
  height_ = heightPixels;
}

bool ColourControl::savePreview(const std::string& pngPath) {
  platform::Bitmap shape;
  shape.width = std::min(width_, platform::kMaxPreviewSide);
  shape.height = std::min(height_, platform::kMaxPreviewSide);
  const uint32_t bgr = static_cast<uint32_t>(fill_);
  // Swaps the low and high bytes, so a fill of 0x0000FF (red in Windows order) becomes 0xFF0000;
  // the top byte set below makes the pixel fully opaque.
  const uint32_t rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
  shape.pixels.assign(static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height), 0xFF000000u | rgb);
  return platform::savePng(shape, pngPath);
}

// Only the six digits after "0x" count; a text without six hex digits there shows nothing new.
void ColourControl::showEngineColour() {
  if (auto colour = common::readColourText(engine_.getVar(typ(), name(), "Color")))
    fill_ = static_cast<int32_t>(*colour);
}

void ColourControl::setColour(std::string& value) {
  std::optional<int32_t> number = common::longValue(common::replaceAll(value, "0x", "&H"));
  if (!number) return;
  // The caller's text is rewritten to the decimal number, so the host sees what was taken; text
  // that is no number leaves both the text and the fill as they were.
  value = std::to_string(*number);
  setFill(value);
}

void ColourControl::selectColour() {
  if (auto chosen = platform::showColorDialog(static_cast<uint32_t>(fill_))) fill_ = static_cast<int32_t>(*chosen);
  // Runs whether or not the dialog gave a colour, so the engine gets the current fill in both
  // cases.
  engine_.setVar(typ(), name(), "Color", publishedColour(fill_));
}

void ColourControl::setFill(const std::string& value) {
  if (auto number = common::longValue(value)) fill_ = *number;
}

}  // namespace farbwahl
