#pragma once
// The colour choice control: shows one colour as a filled shape and lets the user change it with the
// colour dialog. The host reads and writes the colour through the engine variable "Color", a colour text
// ("0x" and six hex digits, blue first); the shape holds it as a Windows colour value (red in the low byte).

#include <cstdint>
#include <string>

#include "outside/eclient/engine.h"
#include "platform/controls.h"

namespace farbwahl {

// The colour text published for a fill colour: "0x" and its hex digits, left-padded to six.
std::string publishedColour(int32_t fill);

class ColourControl : public platform::ControlBase {
 public:
  ColourControl();
  ~ColourControl() override;

  void resize(int widthPixels, int heightPixels) override;
  // The shape filling the control in the fill colour.
  bool savePreview(const std::string& pngPath) override;

  int32_t fill() const { return fill_; }

 private:
  void showEngineColour();
  void setColour(std::string& value);
  void selectColour();
  // The fill colour from a number text; a text that is no number leaves it as it is.
  void setFill(const std::string& value);

  eclient::Engine engine_;
  int32_t fill_ = 0;
  int width_ = 320, height_ = 240;
};

}  // namespace farbwahl
