#pragma once
// How the worker reaches the audio CD reader control: "acd.ocx", bound by name at the first call. A
// missing library creates no control, and a call without a control answers 0.

#include <cstdint>
#include <string>

#include "outside/acd/acd.h"
#include "platform/library.h"

namespace acd {

class ReaderControl {
 public:
  ReaderControl() : library_("acd.ocx") {}
  ~ReaderControl() { destroy(); }
  ReaderControl(const ReaderControl&) = delete;
  ReaderControl& operator=(const ReaderControl&) = delete;

  // Creates the control once; false when it cannot be created.
  bool create(AcdEventHandler handler, void* context) {
    if (control_ != nullptr) return true;
    auto* make = library_.function<void*(AcdEventHandler, void*)>("AcdCreate");
    control_ = make != nullptr ? make(handler, context) : nullptr;
    return control_ != nullptr;
  }
  void destroy() {
    if (control_ == nullptr) return;
    library_.call<void(void*)>("AcdDestroy", control_);
    control_ = nullptr;
  }
  int32_t invoke(int32_t dispatchId, int32_t number = 0, const std::string& text = {}) {
    if (control_ == nullptr) return 0;
    return library_.call<int32_t(void*, int32_t, int32_t, const char*)>("AcdInvoke", control_, dispatchId, number,
                                                                         text.c_str());
  }

 private:
  platform::BoundLibrary library_;
  void* control_ = nullptr;
};

}  // namespace acd
