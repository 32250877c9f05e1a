/*
 * Keeps a control's text properties and named methods in two maps keyed by lower-cased name, so
 * `setProperty`, `property` and `call` match names without regard to case. The constructor
 * registers "Typ" and "Name", and subclasses add their own fields and methods the same way. The
 * file also holds the screen's twips-per-pixel value.
 */
#include "platform/controls.h"

#include "common/text.h"

namespace platform {
namespace {
int screenTwipsPerPixel = 15;
}

int twipsPerPixel() { return screenTwipsPerPixel; }
// A zero or negative value falls back to 15, so `twipsPerPixel` never returns a divisor of zero.
void setTwipsPerPixel(int twips) { screenTwipsPerPixel = twips > 0 ? twips : 15; }

ControlBase::ControlBase() {
  addProperty("Typ", &typ_);
  addProperty("Name", &name_);
}

// Stores the field's address, not its value, so reads and writes go straight to the control's
// member; a second registration under the same name in any case replaces the first.
void ControlBase::addProperty(std::string name, std::string* field) { properties_[common::lowerCase(name)] = field; }

void ControlBase::addMethod(std::string name, Method method) { methods_[common::lowerCase(name)] = std::move(method); }

void ControlBase::addMethod(std::string name, std::function<void(std::string& value)> method) {
  addMethod(std::move(name), Method([method = std::move(method)](std::vector<std::string>& arguments) {
    // A call with no arguments gets one empty argument, so the method always has something to
    // write to and the caller sees what it wrote.
    if (arguments.empty()) arguments.emplace_back();
    method(arguments[0]);
    return std::optional<std::string>();
  }));
}

void ControlBase::addVariantMethod(std::string name, std::function<void(std::string& value)> method) {
  addMethod(std::move(name), Method([method = std::move(method)](std::vector<std::string>& arguments) {
    if (arguments.empty()) arguments.emplace_back();
    method(arguments[0]);
    // An empty string rather than nullopt, so `call` reports that the method returned a value.
    return std::optional<std::string>("");
  }));
}

bool ControlBase::setProperty(std::string_view name, const std::string& value) {
  auto found = properties_.find(common::lowerCase(name));
  if (found == properties_.end()) return false;
  *found->second = value;
  return true;
}

std::optional<std::string> ControlBase::property(std::string_view name) const {
  auto found = properties_.find(common::lowerCase(name));
  if (found == properties_.end()) return std::nullopt;
  return *found->second;
}

MethodResult ControlBase::call(std::string_view method, std::vector<std::string>& arguments) {
  auto found = methods_.find(common::lowerCase(method));
  // A default `MethodResult` has `found` false and no value.
  if (found == methods_.end()) return {};
  MethodResult result{true, std::nullopt};
  // An exception from the method still leaves `found` true, with no value, and the arguments as
  // the method left them.
  try {
    result.value = found->second(arguments);
  } catch (...) {
    // A failing statement ends the method here; the host sees the arguments as far as they got.
  }
  return result;
}

}  // namespace platform
