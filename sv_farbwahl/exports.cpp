// The control library's one export: the host makes its controls by class name.
#include "common/text.h"
#include "platform/controls.h"
#include "sv_farbwahl/colour_control.h"

extern "C" __attribute__((visibility("default"))) platform::Control* wdCreateControl(const char* className) {
  try {
    if (className != nullptr && common::equalsNoCase(className, "sv_farbwahl1")) return new farbwahl::ColourControl();
  } catch (...) {
  }
  return nullptr;
}
