#pragma once
// The web radio control: a browser element filling the control, sent to the radio page below the program
// folder or to any address. Every navigation is kept for the host, oldest first; with a desktop present,
// a local page or a web address is also opened with the desktop's opener.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/eclient/engine.h"
#include "platform/controls.h"

namespace radio {

// What the desktop's opener is given for a navigation: a web address ("scheme://..." or "www....") as it
// stands, a local page (a drive or host path of an existing file or folder) as the file:// address of its
// host path; nothing for anything else.
std::optional<std::string> desktopAddress(std::string_view address);

class RadioControl : public platform::ControlBase {
 public:
  RadioControl();

  void resize(int widthPixels, int heightPixels) override;
  std::vector<std::string> navigations() const override { return navigations_; }

 private:
  void showStartPage();
  void navigate(const std::string& address);
  void takeEngineSize();

  eclient::Engine engine_;
  std::vector<std::string> navigations_;
  int width_ = 320, height_ = 240;  // the control's and the browser element's size, pixels
};

}  // namespace radio
