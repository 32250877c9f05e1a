#pragma once
// The flag window: the background, the second picture and every flag of the grid, undecorated and
// centred; a click on a flag chooses its language, Esc or F4 asks before quitting.

#include "language/launcher.h"

namespace language {

// Shows the window and runs until the program is to end; the exit status.
int runFlagWindow(Launcher& launcher);

}  // namespace language
