#pragma once
// How the programs get their message boxes answered without a host: answers a script queued in
// $WAVEDESK_ANSWERS come first, then a person at a terminal (or at a window, see platform/gui), else
// the box's default button. Every box shown is written as one line to standard error, so a script or a
// log keeps what was asked and answered.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/dialogs.h"

namespace platform {

// Queues the answers of $WAVEDESK_ANSWERS (comma-separated "yes", "no", "ok", "cancel", blanks around
// them ignored) for the next message boxes, in order; returns how many were queued. Unknown words are
// skipped.
int queueAnswersFromEnvironment();

// Asks a message box's question on the controlling terminal (standard input and standard error) and
// reads the answer: the first letter of a button or its name, an empty line for the default. End of
// input gives no answer. Other dialogs are not asked here.
PersonAsker terminalAsker();

// Standard input is a terminal.
bool stdinIsTerminal();

// The line a shown message box is reported with: message "TITLE" "TEXT" ANSWER.
std::string shownMessageLine(const ShownMessage& shown);
// Writes a line for every message box shown since the last call and forgets them.
void reportShownMessages(std::FILE* to = stderr);

}  // namespace platform
