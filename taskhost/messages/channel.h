#pragma once
// Where the host and the worker meet: the job message channel, bound by name as "qmx_kom.dll" (commands in
// slot 0, status messages in slot 1), and the host's main window, which the worker watches and a client
// shows while it drives the worker.

#include <cstdint>
#include <string>

#include "outside/qmx_kom/binding.h"

namespace taskhost {

using Channel = qmxkom::Channel;

inline constexpr int32_t kCommandSlot = 0;
inline constexpr int32_t kStatusSlot = 1;

inline constexpr char kHostWindowClass[] = "window 0";
inline constexpr char kHostWindowTitle[] = "Sonvia Wavedesk";

// The text in the status slot up to its first NUL; empty when the slot never received text.
std::string readStatusText(Channel& channel);

}  // namespace taskhost
