#pragma once
// The rich-text control: one rich-text box the host fills and reads through engine variables, a font
// dialog for the selection, and a timer that polls the engine for a new text every 400 ms. The user's
// mouse press takes a text the host marked as changed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outside/eclient/engine.h"
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/graphics/rich_text.h"

namespace text {

class TextControl : public platform::ControlBase {
 public:
  TextControl();

  // Beside Typ and Name: "Text" (the box's RTF, read only), "SelStart" and "SelLength" (the box's
  // selection, as the user makes it), "BackColor" (the box's background, a Windows colour value, read
  // only), "Width" and "Height" (the box's size in pixels, read only).
  bool setProperty(std::string_view name, const std::string& value) override;
  std::optional<std::string> property(std::string_view name) const override;

  void resize(int widthPixels, int heightPixels) override;
  bool mouse(platform::MouseAction action, int xTwips, int yTwips) override;
  // The box as it shows: its background and its text laid out at its width.
  bool savePreview(const std::string& pngPath) override;

  const platform::RichTextDocument& box() const { return box_; }
  platform::RichTextDocument& box() { return box_; }

 private:
  std::string engineText(const char* variable);
  void setSize();
  void setText(const std::string& rtf);
  void setBackColor(std::string& value);
  void changeFont();
  void poll();
  void takeChangedText();

  eclient::Engine engine_;
  platform::RichTextDocument box_;
  std::string lastText_;
  uint32_t backColor_ = 0xFFFFFF;  // 0xBBGGRR
  int width_ = 320, height_ = 240;
  platform::Timer poll_;
};

}  // namespace text
