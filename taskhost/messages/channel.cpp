/*
 * Copies the status slot into a fixed-size, NUL-filled buffer and keeps the text before its first
 * NUL.
 */
#include "taskhost/messages/channel.h"

#include "common/text.h"
#include "taskhost/messages/messages.h"

namespace taskhost {

std::string readStatusText(Channel& channel) {
  std::string buffer(kStatusBufferSize, '\0');
  channel.KomGetString(buffer.data(), kStatusSlot);
  return std::string(common::cutAtNul(buffer));
}

}  // namespace taskhost
