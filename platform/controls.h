#pragma once
// Controls as the host embeds them: a control library ("sv_taginfo.so") makes controls by class name
// through its export wdCreateControl; a control has text properties and methods called by name with
// by-reference text arguments that the method may change. Controls run on the host's event loop, and no
// error ever leaves a property or a method.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MethodResult {
  bool found = false;                // false: the control has no such method
  std::optional<std::string> value;  // the method's value, when it returns one
};

enum class MouseAction { Move, Down, Up };

class Control {
 public:
  virtual ~Control() = default;
  // False when the control has no such property.
  virtual bool setProperty(std::string_view name, const std::string& value) = 0;
  virtual std::optional<std::string> property(std::string_view name) const = 0;
  virtual MethodResult call(std::string_view method, std::vector<std::string>& arguments) = 0;

  // What a control with a visible surface does; the defaults are those of a control that shows nothing.
  // The host sizes the control in pixels (320 x 240 until told otherwise).
  virtual void resize(int widthPixels, int heightPixels) {
    (void)widthPixels;
    (void)heightPixels;
  }
  // The mouse over the control's picture area, in twips from its top-left corner; false when the control
  // takes no mouse input.
  virtual bool mouse(MouseAction action, int xTwips, int yTwips) {
    (void)action;
    (void)xTwips;
    (void)yTwips;
    return false;
  }
  // The pointer shape the control shows: "arrow" or "hand".
  virtual std::string pointerShape() const { return "arrow"; }
  // Writes what the control shows as a PNG file at a host path; false when it shows no picture or the
  // file could not be written.
  virtual bool savePreview(const std::string& pngPath) {
    (void)pngPath;
    return false;
  }
  // The addresses the control navigated to, oldest first (browser controls).
  virtual std::vector<std::string> navigations() const { return {}; }
};

// The screen's twips per pixel (15 unless set), for controls that turn twips into pixels.
int twipsPerPixel();
void setTwipsPerPixel(int twips);

// Builds a control from tables of its properties and methods; names are matched without regard to case.
// Every control has the properties "Typ" and "Name", the keys of its engine variables.
class ControlBase : public Control {
 public:
  using Method = std::function<std::optional<std::string>(std::vector<std::string>& arguments)>;

  bool setProperty(std::string_view name, const std::string& value) override;
  std::optional<std::string> property(std::string_view name) const override;
  MethodResult call(std::string_view method, std::vector<std::string>& arguments) override;

  const std::string& typ() const { return typ_; }
  const std::string& name() const { return name_; }

 protected:
  ControlBase();
  void addProperty(std::string name, std::string* field);
  void addMethod(std::string name, Method method);
  // A method of one by-reference text argument that returns nothing, as most of the suite's are.
  void addMethod(std::string name, std::function<void(std::string& value)> method);
  // The same for a method that also returns a variant, left empty.
  void addVariantMethod(std::string name, std::function<void(std::string& value)> method);

 private:
  std::string typ_;
  std::string name_;
  std::map<std::string, std::string*> properties_;  // keys lower-cased
  std::map<std::string, Method> methods_;
};

// The export every control library provides; null for an unknown class.
using CreateControlFunction = Control*(const char* className);
inline constexpr char kCreateControlExport[] = "wdCreateControl";

}  // namespace platform
