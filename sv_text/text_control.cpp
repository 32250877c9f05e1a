/*
 * Drives a rich-text box from this control's engine variables. Text reaches the box three ways:
 * onSetText, a 400 ms poll that reloads Textbuffertext when it differs from the last text seen,
 * and a mouse press that reloads it when TextbufferChanged is "true". The box's RTF goes back
 * through onGetText and the Text property. Size, background and selection are set through engine
 * variables, properties and resize. onPollOn starts the poll, and onPollOff sets its interval to
 * 0.
 */
#include "sv_text/text_control.h"

#include "common/basic.h"
#include "common/text.h"
#include "outside/eclient/eclient.h"
#include "platform/dialogs.h"
#include "platform/graphics/preview.h"

namespace text {
namespace {

constexpr int kPollMs = 400;

}  // namespace

// The timer calls poll at the 400 ms interval; onPollOn sets that interval again and enables the
// timer.
TextControl::TextControl() : poll_(kPollMs, [this] { poll(); }) {
  addVariantMethod("onEngine", [this](std::string&) {
    setSize();
    std::string none;
    // An empty argument makes setBackColor read the BgColor engine variable instead.
    setBackColor(none);
  });
  addMethod("onSetSize", [this](std::string&) { setSize(); });
  addMethod("onSetText", [this](std::string& value) { setText(value); });
  // The box's current RTF goes to the engine variable GetText rather than back through the
  // argument.
  addMethod("onGetText", [this](std::string&) { engine_.setVar(typ(), name(), "GetText", box_.rtf()); });
  addMethod("onSetBackColor", [this](std::string& value) { setBackColor(value); });
  addVariantMethod("onChangeFont", [this](std::string&) { changeFont(); });
  addMethod("onPollOn", [this](std::string&) {
    poll_.setInterval(kPollMs);
    poll_.setEnabled(true);
  });
  addMethod("onPollOff", [this](std::string&) { poll_.setInterval(0); });
  addMethod("onResize", [](std::string&) {});
  addVariantMethod("onVisible", [](std::string&) {});
}

bool TextControl::setProperty(std::string_view name, const std::string& value) {
  bool start = common::equalsNoCase(name, "SelStart"), length = common::equalsNoCase(name, "SelLength");
  if (!start && !length) return ControlBase::setProperty(name, value);
  std::optional<int32_t> number = common::longValue(value);
  if (!number || *number < 0) return true;  // the box refuses it; the property is still there
  // SelStart sets a caret with an empty selection, and SelLength keeps the current start, so a
  // host sets SelStart before SelLength.
  if (start) box_.select(static_cast<size_t>(*number), 0);
  if (length) box_.select(box_.selectionStart(), static_cast<size_t>(*number));
  return true;
}

std::optional<std::string> TextControl::property(std::string_view name) const {
  if (common::equalsNoCase(name, "Text")) return box_.rtf();
  if (common::equalsNoCase(name, "SelStart")) return std::to_string(box_.selectionStart());
  if (common::equalsNoCase(name, "SelLength")) return std::to_string(box_.selectionLength());
  if (common::equalsNoCase(name, "BackColor")) return std::to_string(backColor_);
  if (common::equalsNoCase(name, "Width")) return std::to_string(width_);
  if (common::equalsNoCase(name, "Height")) return std::to_string(height_);
  return ControlBase::property(name);
}

void TextControl::resize(int widthPixels, int heightPixels) {
  width_ = widthPixels;
  height_ = heightPixels;
}

bool TextControl::mouse(platform::MouseAction action, int, int) {
  // Only a press takes a changed text; any mouse action is still reported as handled.
  if (action == platform::MouseAction::Down) takeChangedText();
  return true;
}

bool TextControl::savePreview(const std::string& pngPath) {
  return platform::savePng(platform::renderTextBox(box_.rtf(), width_, height_, backColor_), pngPath);
}

std::string TextControl::engineText(const char* variable) {
  std::string value = engine_.getVar(typ(), name(), variable);
  // The engine's no-value answer reads as an empty text.
  return value == kEclientNoValue ? std::string() : value;
}

// A size that is not a positive number leaves the box as it is.
void TextControl::setSize() {
  std::optional<int32_t> width = common::longValue(engine_.getVar(typ(), name(), "Width"));
  std::optional<int32_t> height = common::longValue(engine_.getVar(typ(), name(), "Height"));
  // A Height of "0" or "abc" keeps the current height.
  if (width && *width > 0) width_ = *width;
  if (height && *height > 0) height_ = *height;
}

void TextControl::setText(const std::string& rtf) {
  box_.loadRtf(rtf);
  // The whole text is selected and left-aligned, which leaves everything selected afterwards.
  box_.selectAll();
  box_.setSelectionAlignment(platform::Alignment::Left);
}

// The colour is the six hex digits after the "0x"; a text without them changes neither the background
// nor the argument.
void TextControl::setBackColor(std::string& value) {
  const bool fromEngine = value.empty();
  std::optional<uint32_t> colour = common::readColourText(fromEngine ? engine_.getVar(typ(), name(), "BgColor") : value);
  if (!colour) return;
  // A colour given as the argument is written back into it as a decimal value; a colour read from
  // BgColor leaves the argument as it is.
  if (!fromEngine) value = std::to_string(*colour);
  backColor_ = *colour;
}

// Cancelling the dialog gives back its preset, which changes nothing.
void TextControl::changeFont() {
  // With nothing selected, the font dialog applies to the whole text.
  if (box_.selectionLength() == 0) box_.selectAll();
  const platform::FontChoice preset = box_.selectionFormat();
  box_.setSelectionFormat(platform::showFontDialog(preset).value_or(preset));
}

void TextControl::poll() {
  std::string text = engineText("Textbuffertext");
  // Only a text that differs from the last one polled reloads the box, so an unchanged buffer
  // leaves the user's selection alone.
  if (text == lastText_) return;
  lastText_ = text;
  setText(text);
  // setText leaves all text selected; this collapses it to a caret at the selection's start.
  box_.select(box_.selectionStart(), 0);
}

void TextControl::takeChangedText() {
  // The flag is reset before the text is loaded, so a later press takes the text again only if the
  // host marks it changed again.
  if (engine_.getVar(typ(), name(), "TextbufferChanged") != "true") return;
  engine_.setVar(typ(), name(), "TextbufferChanged", "false");
  // Loaded as it is, without setText's select-all and left alignment, and lastText_ is not
  // updated.
  box_.loadRtf(engineText("Textbuffertext"));
}

}  // namespace text
