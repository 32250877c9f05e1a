#pragma once
// The system's common dialogs (open, save, font, colour) and message boxes. Answers come first from a
// queue that the host or a test fills (ctlhost's `answer` and `cancel`); with none queued, a person is
// asked where one can be (see `setPersonAsker`); otherwise a dialog is cancelled and a message box takes
// its default button (OK, or Cancel when it has one). Every message box shown is kept for the host.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DialogKind { Open, Save, Font, Color, Message };
enum class MessageButtons { Ok, YesNo, YesNoCancel };

std::optional<DialogKind> dialogKindNamed(std::string_view name);  // "open", "save", "font", "color", "message"
const char* buttonsName(MessageButtons buttons);                   // "ok", "yesno", "yesnocancel"
// The button a message box takes when nobody answers it: "ok", or "cancel" when it has one.
const char* defaultButton(MessageButtons buttons);

// Queues the answer to the next dialog or message box of this kind: a file path, a font description (see
// FontChoice), a colour ("0xBBGGRR"), or a button ("yes", "no", "cancel", "ok").
void queueDialogAnswer(DialogKind kind, std::string answer);
// Queues a cancel of the next dialog of this kind (for a message box: its Cancel button).
void queueDialogCancel(DialogKind kind);
void clearDialogAnswers();

// Who answers when nothing is queued: given the kind, the title and text shown and the buttons (message
// boxes only), the answer in the queue's form, or nothing for a cancel. The default asks nobody.
using PersonAsker =
    std::function<std::optional<std::string>(DialogKind kind, std::string_view title, std::string_view text,
                                              std::optional<MessageButtons> buttons)>;
void setPersonAsker(PersonAsker asker);

// An open or save dialog: the chosen path, or nothing when cancelled. The suggested path (the dialog's
// initial folder and file name) is what a person asked is shown as the dialog's text.
std::optional<std::string> showFileDialog(DialogKind kind, std::string_view title, std::string_view suggested = {});

// A font as the font dialog shows and returns it. Its answer form: "NAME" SIZE bold|regular
// italic|upright underline|plain strike|plain 0xBBGGRR (the name in double quotes when it has blanks).
struct FontChoice {
  std::optional<std::string> name;
  std::optional<double> size;  // points
  std::optional<bool> bold, italic, underline, strike;
  std::optional<uint32_t> color;  // 0xBBGGRR
};
std::optional<FontChoice> parseFontChoice(std::string_view text);
std::string formatFontChoice(const FontChoice& font);
// The font dialog, preset with what is known of the selection (unset fields stay unset); nothing when
// cancelled.
std::optional<FontChoice> showFontDialog(const FontChoice& preset);
// The colour dialog preset with a colour (0xBBGGRR); nothing when cancelled.
std::optional<uint32_t> showColorDialog(uint32_t preset);

// A message box: the button pressed ("ok", "yes", "no" or "cancel", always one of the box's own).
std::string showMessage(std::string_view title, std::string_view text, MessageButtons buttons);

struct ShownMessage {
  std::string title, text;
  MessageButtons buttons;
  std::string answer;
};
// The message boxes shown so far, oldest first; taking them empties the list.
std::vector<ShownMessage> takeShownMessages();

}  // namespace platform
