/*
 * Provides the terminal side of answering message boxes: answers queued from $WAVEDESK_ANSWERS, a
 * terminal asker that prompts on standard error until a button is named, and the one-line reports
 * of the boxes shown.
 */
#include "platform/person.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "common/text.h"

namespace platform {
namespace {

bool isButtonWord(std::string_view word) {
  return word == "yes" || word == "no" || word == "ok" || word == "cancel";
}

// Buttons in the order they are offered. Their first letters all differ, so one letter names one
// button. A value outside the enum gets OK.
std::vector<std::string> buttonsOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return {"ok"};
    case MessageButtons::YesNo:
      return {"yes", "no"};
    case MessageButtons::YesNoCancel:
      return {"yes", "no", "cancel"};
  }
  return {"ok"};
}

// The button a typed reply names: its whole name or its first letter, without regard to case.
std::optional<std::string> buttonTyped(std::string_view reply, MessageButtons buttons) {
  std::string word = common::lowerCase(common::trimBlanks(reply));
  for (const std::string& button : buttonsOf(buttons))
    if (word == button || (word.size() == 1 && word[0] == button[0])) return button;
  return std::nullopt;
}

// Escapes quotes and backslashes and writes CR and LF as \r and \n, so each report stays on one
// line: a"b becomes "a\"b".
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\r' || c == '\n') {
      out += c == '\r' ? "\\r" : "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

int queueAnswersFromEnvironment() {
  const char* list = std::getenv("WAVEDESK_ANSWERS");
  if (list == nullptr) return 0;
  int queued = 0;
  std::string_view rest(list);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    // Empty and unknown items are skipped, so "yes,,maybe,no" queues two answers.
    std::string word = common::lowerCase(common::trimBlanks(rest.substr(0, comma)));
    if (isButtonWord(word)) {
      queueDialogAnswer(DialogKind::Message, word);
      ++queued;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return queued;
}

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

PersonAsker terminalAsker() {
  return [](DialogKind kind, std::string_view title, std::string_view text,
            std::optional<MessageButtons> buttons) -> std::optional<std::string> {
    if (kind != DialogKind::Message || !buttons) return std::nullopt;
    std::string choices;
    for (const std::string& button : buttonsOf(*buttons)) choices += (choices.empty() ? "" : "/") + button;
    std::string question = common::ansiToUtf8(title) + ": " + common::ansiToUtf8(text);
    for (;;) {
      std::fprintf(stderr, "%s [%s, default %s] ", question.c_str(), choices.c_str(), defaultButton(*buttons));
      std::fflush(stderr);
      std::string reply;
      // End of input gives none, which leaves the box its default. An empty line picks the default
      // button, and any other unrecognised reply asks again.
      if (!std::getline(std::cin, reply)) return std::nullopt;
      if (common::trimBlanks(reply).empty()) return std::string(defaultButton(*buttons));
      if (auto button = buttonTyped(reply, *buttons)) return button;
    }
  };
}

std::string shownMessageLine(const ShownMessage& shown) {
  return "message " + quoted(common::ansiToUtf8(shown.title)) + " " + quoted(common::ansiToUtf8(shown.text)) + " " +
         shown.answer;
}

void reportShownMessages(std::FILE* to) {
  for (const ShownMessage& shown : takeShownMessages()) std::fprintf(to, "%s\n", shownMessageLine(shown).c_str());
  std::fflush(to);
}

}  // namespace platform
