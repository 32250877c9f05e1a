#pragma once
// Message boxes as windows on a display, and the choice of who answers a program's message boxes.

#include "platform/dialogs.h"

namespace platform::gui {

// A display is named ($DISPLAY) and the toolkit could open it. Opens it on the first call.
bool displayPresent();

// Asks a message box's question in a modal window; other dialogs are not asked here.
PersonAsker windowAsker();

// What a program without a host does before its first message box: queue the answers of
// $WAVEDESK_ANSWERS, then ask in a window when a display is present, else at the terminal when standard
// input is one, else nobody (the default button).
void setUpMessageAnswers();

}  // namespace platform::gui
