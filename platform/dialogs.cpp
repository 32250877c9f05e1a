/*
 * Every dialog and message box gets its answer through `answerFor`. It takes the oldest queued
 * answer of its kind, otherwise asks the current `PersonAsker`, and otherwise returns nothing,
 * which counts as a cancel. One mutex guards the queues, the asker and the list of shown message
 * boxes. The asker is copied out and called without the lock, so it may queue answers or show
 * dialogs itself. Font and colour answers use one text form: `formatFontChoice` and `colorText`
 * make what is shown, and `parseFontChoice` and `parseColor` read the answer back. An answer that
 * fails to parse counts as a cancel.
 */
#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <utility>

#include "common/text.h"

namespace platform {
namespace {

std::mutex dialogMutex;
// nullopt in a queue is a queued cancel.
std::deque<std::optional<std::string>> answers[5];
// Filled only by `showMessage`; emptied by `takeShownMessages` and `clearDialogAnswers`.
std::vector<ShownMessage> shown;
PersonAsker personAsker;

// The caller must hold `dialogMutex`.
std::deque<std::optional<std::string>>& queueOf(DialogKind kind) { return answers[static_cast<int>(kind)]; }

// The queued answer (which may be a cancel), or nothing when none is queued.
std::optional<std::optional<std::string>> takeQueued(DialogKind kind) {
  std::lock_guard lock(dialogMutex);
  auto& queue = queueOf(kind);
  if (queue.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

std::optional<std::string> answerFor(DialogKind kind, std::string_view title, std::string_view text,
                                     std::optional<MessageButtons> buttons) {
  // A queued cancel also ends the search here, so the asker is not consulted.
  if (auto queued = takeQueued(kind)) return *queued;
  PersonAsker asker;
  {
    std::lock_guard lock(dialogMutex);
    asker = personAsker;
  }
  // Called after the lock is released, so a blocking or re-entrant asker cannot deadlock the
  // queues.
  if (asker) return asker(kind, title, text, buttons);
  return std::nullopt;
}

// Expects a lower-cased answer; `showMessage` lower-cases first.
bool buttonBelongs(std::string_view answer, MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return answer == "ok";
    case MessageButtons::YesNo:
      return answer == "yes" || answer == "no";
    case MessageButtons::YesNoCancel:
      return answer == "yes" || answer == "no" || answer == "cancel";
  }
  return false;
}

// Blank-separated words; a word in double quotes may hold blanks.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> result;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (text[i] == '"') {
      size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) return {};
      word = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') word += text[i++];
    }
    result.push_back(std::move(word));
  }
  return result;
}

// Hex with a "0x" prefix, otherwise decimal: "0xFF" and "255" both give 255. "0x" alone is too
// short to be stripped and fails on the 'x'. The length check and the 0xFFFFFF ceiling keep the
// value within 24 bits.
std::optional<uint32_t> parseColor(std::string_view text) {
  std::string digits(text);
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.erase(0, 2);
    base = 16;
  }
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  char* end = nullptr;
  unsigned long value = std::strtoul(digits.c_str(), &end, base);
  if (*end != '\0' || value > 0xFFFFFFul) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// A word that is neither gives nullopt, which makes `parseFontChoice` reject the whole answer.
std::optional<bool> flag(std::string_view word, const char* on, const char* off) {
  if (common::equalsNoCase(word, on)) return true;
  if (common::equalsNoCase(word, off)) return false;
  return std::nullopt;
}

std::string colorText(uint32_t color) {
  char text[16];
  // Always six uppercase hex digits: 255 becomes "0x0000FF".
  std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(color));
  return text;
}

}  // namespace

std::optional<DialogKind> dialogKindNamed(std::string_view name) {
  // "colour" is a second name for the colour dialog.
  static constexpr std::pair<const char*, DialogKind> kKinds[] = {{"open", DialogKind::Open},
                                                                  {"save", DialogKind::Save},
                                                                  {"font", DialogKind::Font},
                                                                  {"color", DialogKind::Color},
                                                                  {"colour", DialogKind::Color},
                                                                  {"message", DialogKind::Message}};
  for (auto [kindName, kind] : kKinds)
    if (common::equalsNoCase(name, kindName)) return kind;
  return std::nullopt;
}

const char* buttonsName(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return "ok";
    case MessageButtons::YesNo:
      return "yesno";
    case MessageButtons::YesNoCancel:
      return "yesnocancel";
  }
  // Reached only for a value outside the enum.
  return "ok";
}

const char* defaultButton(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return "ok";
    case MessageButtons::YesNo:
      // A box without Cancel defaults to its negative button.
      return "no";
    case MessageButtons::YesNoCancel:
      return "cancel";
  }
  return "ok";
}

void queueDialogAnswer(DialogKind kind, std::string answer) {
  std::lock_guard lock(dialogMutex);
  queueOf(kind).emplace_back(std::move(answer));
}

void queueDialogCancel(DialogKind kind) {
  std::lock_guard lock(dialogMutex);
  queueOf(kind).emplace_back(std::nullopt);
}

void clearDialogAnswers() {
  std::lock_guard lock(dialogMutex);
  for (auto& queue : answers) queue.clear();
  shown.clear();
}

void setPersonAsker(PersonAsker asker) {
  std::lock_guard lock(dialogMutex);
  personAsker = std::move(asker);
}

std::optional<std::string> showFileDialog(DialogKind kind, std::string_view title, std::string_view suggested) {
  return answerFor(kind, title, suggested, std::nullopt);
}

std::optional<FontChoice> parseFontChoice(std::string_view text) {
  std::vector<std::string> w = words(text);
  // Exactly seven words, one for each field, so a parsed choice has every field set.
  if (w.size() != 7) return std::nullopt;
  FontChoice font;
  font.name = w[0];
  char* end = nullptr;
  double size = std::strtod(w[1].c_str(), &end);
  // The whole size word must be a number greater than 0 and less than 10000.
  if (w[1].empty() || *end != '\0' || !(size > 0 && size < 10000)) return std::nullopt;
  font.size = size;
  font.bold = flag(w[2], "bold", "regular");
  font.italic = flag(w[3], "italic", "upright");
  font.underline = flag(w[4], "underline", "plain");
  font.strike = flag(w[5], "strike", "plain");
  font.color = parseColor(w[6]);
  if (!font.bold || !font.italic || !font.underline || !font.strike || !font.color) return std::nullopt;
  return font;
}

std::string formatFontChoice(const FontChoice& font) {
  // Unset fields print as "?". Example: Arial, 10 points, bold, colour 255, the rest unset, gives
  // `"Arial" 10 bold ? ? ? 0x0000FF`. Returned unchanged, this fails `parseFontChoice`.
  auto choice = [](const std::optional<bool>& value, const char* on, const char* off) {
    return value ? (*value ? on : off) : "?";
  };
  char size[32] = "?";
  if (font.size) std::snprintf(size, sizeof size, "%g", *font.size);
  // The name is always quoted, so a name with blanks reads back as one word.
  std::string text = '"' + font.name.value_or("") + "\" " + size;
  for (const char* word : {choice(font.bold, "bold", "regular"), choice(font.italic, "italic", "upright"),
                           choice(font.underline, "underline", "plain"), choice(font.strike, "strike", "plain")})
    (text += ' ') += word;
  return text + ' ' + (font.color ? colorText(*font.color) : "?");
}

std::optional<FontChoice> showFontDialog(const FontChoice& preset) {
  // The formatted preset is the text a person asked is shown.
  auto answer = answerFor(DialogKind::Font, "Font", formatFontChoice(preset), std::nullopt);
  if (!answer) return std::nullopt;
  return parseFontChoice(*answer);
}

std::optional<uint32_t> showColorDialog(uint32_t preset) {
  auto answer = answerFor(DialogKind::Color, "Color", colorText(preset), std::nullopt);
  if (!answer) return std::nullopt;
  return parseColor(*answer);
}

std::string showMessage(std::string_view title, std::string_view text, MessageButtons buttons) {
  std::optional<std::string> answer = answerFor(DialogKind::Message, title, text, buttons);
  // With no answer (a cancel or nobody to ask), the box takes its default button, so a queued
  // cancel on a Yes/No box gives "no".
  std::string button = answer ? common::lowerCase(*answer) : std::string(defaultButton(buttons));
  // An answer the box does not have, such as "yes" for an OK box, also falls back to the default.
  if (!buttonBelongs(button, buttons)) button = defaultButton(buttons);
  std::lock_guard lock(dialogMutex);
  // Records the button actually returned, after any fallback.
  shown.push_back({std::string(title), std::string(text), buttons, button});
  return button;
}

std::vector<ShownMessage> takeShownMessages() {
  std::lock_guard lock(dialogMutex);
  // Returns the list and empties it in one step under the lock.
  return std::exchange(shown, {});
}

}  // namespace platform
