// A control for the hosting tests: a property, methods that change their by-reference arguments, return
// a value, publish an engine variable, fail half-way, watch the Esc key and ask through dialogs; a surface
// that takes a size, the mouse and navigations.
#include <stdexcept>

#include "common/text.h"
#include "outside/eclient/engine.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/input.h"

namespace {

// Every property and method is registered in the constructor, so the host sees them as soon as the
// control exists.
class EchoControl : public platform::ControlBase {
 public:
  EchoControl() {
    addProperty("Text", &text_);
    // The lambda writes into its argument, so the host sees the upper-cased text in the variable
    // it passed.
    addMethod("onUpper", [](std::string& value) { value = common::upperCase(value); });
    addMethod("Sum", Method([](std::vector<std::string>& args) -> std::optional<std::string> {
                // Any count other than two is refused, and std::stoi throws on text that is not a
                // number or is out of range. For example, "2" and "3" give "5".
                if (args.size() != 2) throw std::invalid_argument("two numbers");
                return std::to_string(std::stoi(args[0]) + std::stoi(args[1]));
              }));
    // Publishes two engine variables under this control's type and name: Echo with the argument,
    // and Text with the property's current value.
    addMethod("onPublish", [this](std::string& value) {
      engine_.setVar(typ(), name(), "Echo", value);
      engine_.setVar(typ(), name(), "Text", text_);
    });
    addMethod("onFail", [](std::string& value) {
      // The argument is changed before the throw, so the host can tell whether a change made
      // before a failure reaches the caller.
      value = "partial";
      throw std::runtime_error("a failing statement");
    });
    addMethod("onCountChecks", [](std::string& value) {
      // Counts polls of the Escape key from 1 until Esc is seen or 100 is reached; if Esc is
      // already down, the result is "1".
      int checks = 1;
      while (!platform::keyDownOrPressed(platform::Key::Escape) && checks < 100) ++checks;
      value = std::to_string(checks);
    });
    addMethod("onAsk", [](std::string& value) {
      // The incoming argument is the message text, and the chosen button replaces it.
      value = platform::showMessage("Question", value, platform::MessageButtons::YesNoCancel);
    });
    addMethod("onFont", [](std::string& value) {
      auto font = platform::showFontDialog({});
      // An empty optional from the dialog means no font was chosen.
      value = font ? platform::formatFontChoice(*font) : "cancelled";
    });
    addMethod("onNavigate", [this](std::string& value) { navigations_.push_back(value); });
    // The size starts at "320x240" until the first resize; for example, a resize to 640 by 480
    // gives "640x480".
    addProperty("Size", &size_);
  }

  void resize(int width, int height) override { size_ = std::to_string(width) + "x" + std::to_string(height); }
  bool mouse(platform::MouseAction action, int, int) override {
    // Pressed turns true on Down, stays true through Moves while pressed, and any other action
    // clears it. Coordinates are ignored.
    pressed_ = action == platform::MouseAction::Down || (pressed_ && action == platform::MouseAction::Move);
    return true;
  }
  std::string pointerShape() const override { return pressed_ ? "hand" : "arrow"; }
  std::vector<std::string> navigations() const override { return navigations_; }

 private:
  std::string size_ = "320x240";
  bool pressed_ = false;
  std::vector<std::string> navigations_;
  std::string text_;
  eclient::Engine engine_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) platform::Control* wdCreateControl(const char* className) {
  // The class name is compared without regard to case, so "echo" also creates the control; any
  // other name gives nullptr.
  if (common::equalsNoCase(className, "Echo")) return new EchoControl();
  return nullptr;
}
