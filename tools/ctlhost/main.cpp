// ctlhost: hosts the suite's controls for people and tests. Commands come one per line from the file
// named on the command line or from standard input; every command is answered by one line starting with
// "ok" or "error" (list commands print their lines first). See README.md.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/basic.h"
#include "common/text.h"
#include "outside/eclient/eclient.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/person.h"
#include "tools/ctlhost/commands.h"

namespace {

using ctlhost::quote;
using Tokens = std::vector<std::string>;

// Keeps the created controls and the loaded libraries for the whole session; run dispatches on the
// lower-cased first token.
class Host {
 public:
  // Runs one command line; false when the session is to end.
  bool run(const std::string& line);

 private:
  // Message boxes shown during a command come before its answer.
  void answer(const std::string& text) {
    // Message boxes are drained at every answer, so each appears before the answer line of the
    // command that raised it, as four quoted fields.
    for (const platform::ShownMessage& shown : platform::takeShownMessages())
      std::printf("message %s %s %s %s\n", quote(shown.title).c_str(), quote(shown.text).c_str(),
                  quote(platform::buttonsName(shown.buttons)).c_str(), quote(shown.answer).c_str());
    std::printf("%s\n", text.c_str());
  }
  void error(const std::string& reason) { answer("error " + reason); }
  // A reason and what it is about ("no control", "\"x\""), joined by a blank.
  void error(const char* reason, const std::string& about) {
    std::string text = reason;
    text += ' ';
    text += about;
    error(text);
  }

  void create(const Tokens& t);
  void call(const Tokens& t);
  void variables(const Tokens& t);
  void queueAnswer(const Tokens& t);
  bool surface(const std::string& command, const Tokens& t);
  platform::Control* control(const std::string& name);
  platform::BoundLibrary& library(const std::string& name);

  // Keyed by lower-cased name. An entry stays for the session even when its library is
  // unavailable, so a failed load is not retried.
  std::map<std::string, std::unique_ptr<platform::BoundLibrary>> libraries_;
  std::map<std::string, std::unique_ptr<platform::Control>> controls_;  // keys lower-cased
  // Bound when the host is built; only the var commands use it.
  platform::BoundLibrary engine_{"eclient.dll"};
};

// The first request creates the library under the name as typed; later requests in any case reuse
// that entry.
platform::BoundLibrary& Host::library(const std::string& name) {
  std::string key = common::lowerCase(name);
  auto& slot = libraries_[key];
  if (!slot) slot = std::make_unique<platform::BoundLibrary>(name);
  return *slot;
}

platform::Control* Host::control(const std::string& name) {
  auto found = controls_.find(common::lowerCase(name));
  return found == controls_.end() ? nullptr : found->second.get();
}

// Takes the form create NAME LIBRARY CLASS. The name must be free, the library available, the
// create export present and the class known, in that order.
void Host::create(const Tokens& t) {
  if (control(t[1]) != nullptr) return error("a control named", quote(t[1]) + " exists");
  platform::BoundLibrary& lib = library(t[2]);
  if (!lib.available()) return error("no library", quote(lib.fileName()));
  auto* make = lib.function<platform::CreateControlFunction>(platform::kCreateControlExport);
  if (make == nullptr) return error(quote(lib.fileName()) + " makes no controls");
  platform::Control* made = make(t[3].c_str());
  if (made == nullptr) return error("no class", quote(t[3]) + " in " + quote(lib.fileName()));
  // The map now owns the control and deletes it on destroy or when the host ends.
  controls_[common::lowerCase(t[1])].reset(made);
  answer("ok");
}

void Host::call(const Tokens& t) {
  platform::Control* target = control(t[1]);
  if (target == nullptr) return error("no control", quote(t[1]));
  // Everything after the method name is passed as arguments. They are printed as they stand after
  // the call, so any values the control leaves in them are shown.
  Tokens arguments(t.begin() + 3, t.end());
  platform::MethodResult result = target->call(t[2], arguments);
  if (!result.found) return error("no method", quote(t[2]));
  std::string line = "ok";
  for (const std::string& argument : arguments) (line += ' ') += quote(argument);
  if (result.value) (line += " => ") += quote(*result.value);
  answer(line);
}

// The word that opens each printed line, and how many lines the visitor printed.
struct Lines {
  const char* word;
  int count = 0;
};

// Visitor callback; context must point to a Lines.
void printVariable(void* context, const char* type, const char* name, const char* variable, const char* value) {
  auto* lines = static_cast<Lines*>(context);
  std::printf("%s %s %s %s %s\n", lines->word, quote(type).c_str(), quote(name).c_str(), quote(variable).c_str(),
              quote(value).c_str());
  ++lines->count;
}

void Host::variables(const Tokens& t) {
  using Visit = int32_t(EclientVisitor, void*);
  // Without a second token the subcommand is empty and falls through to the usage error, after the
  // engine check.
  std::string what = t.size() > 1 ? common::lowerCase(t[1]) : "";
  if (!engine_.available()) return error("no engine library", quote(engine_.fileName()));
  if (what == "set" && t.size() == 6) {
    engine_.call<int32_t(const char*, const char*, const char*, const char*)>("eclientHostSetVar", t[2].c_str(),
                                                                             t[3].c_str(), t[4].c_str(), t[5].c_str());
    return answer("ok");
  }
  if (what == "get" && t.size() == 5) {
    // A 64 KiB buffer first. When the returned length reaches the buffer size, the value is read
    // once more into length + 1 bytes: a length of 70000 gives a 70001-byte buffer.
    std::vector<char> buffer(1 << 16, '\0');
    int32_t length = engine_.call<int32_t(const char*, const char*, const char*, char*, int32_t)>(
        "eclientGetVar", t[2].c_str(), t[3].c_str(), t[4].c_str(), buffer.data(), static_cast<int32_t>(buffer.size()));
    if (static_cast<size_t>(length) >= buffer.size()) {
      buffer.assign(static_cast<size_t>(length) + 1, '\0');
      engine_.call<int32_t(const char*, const char*, const char*, char*, int32_t)>(
          "eclientGetVar", t[2].c_str(), t[3].c_str(), t[4].c_str(), buffer.data(), static_cast<int32_t>(buffer.size()));
    }
    // A negative length is treated as 0, giving an empty value.
    return answer("ok " + quote(std::string(buffer.data(), static_cast<size_t>(std::max(length, 0)))));
  }
  if ((what == "list" || what == "writes") && t.size() == 2) {
    // "list" and "writes" differ only in the export called and the word on each line; the answer
    // carries the count.
    Lines lines{what == "list" ? "var" : "write"};
    engine_.call<Visit>(what == "list" ? "eclientHostList" : "eclientHostTakeWrites", &printVariable, &lines);
    return answer("ok " + std::to_string(lines.count));
  }
  error("usage: var set TYPE NAME VARIABLE VALUE | var get TYPE NAME VARIABLE | var list | var writes");
}

// t[0] is "answer" or "cancel". A cancel needs only the kind, and for it t[2] is never read.
void Host::queueAnswer(const Tokens& t) {
  auto kind = platform::dialogKindNamed(t[1]);
  if (!kind) return error("no dialog kind", quote(t[1]) + " (open, save, font, color, message)");
  if (common::equalsNoCase(t[0], "cancel")) {
    platform::queueDialogCancel(*kind);
    return answer("ok");
  }
  std::string text = t[2];
  // A font answer is rebuilt as one text with the name quoted: answer font Arial 12 bold upright
  // plain plain 0x000000 becomes "Arial" followed by the other tokens, checked with
  // parseFontChoice.
  if (*kind == platform::DialogKind::Font) {
    text = '"' + t[2] + '"';
    for (size_t i = 3; i < t.size(); ++i) (text += ' ') += t[i];
    if (!platform::parseFontChoice(text))
      return error("usage: answer font NAME SIZE bold|regular italic|upright underline|plain strike|plain 0xBBGGRR");
  } else if (t.size() != 3) {
    return error("usage: answer KIND ANSWER");
  }
  platform::queueDialogAnswer(*kind, text);
  answer("ok");
}

// The commands that reach a control's surface: its size, the mouse, the pointer, the picture it shows and
// the addresses it navigated to. False when the command is none of these.
bool Host::surface(const std::string& command, const Tokens& t) {
  // Counts include the command word: resize NAME WIDTH HEIGHT is 4 tokens. A wrong count returns
  // false, so run reports an unknown command.
  static const std::map<std::string, size_t> kArity = {
      {"resize", 4}, {"mouse", 5}, {"pointer", 2}, {"preview", 3}, {"navigations", 2}};
  auto arity = kArity.find(command);
  if (arity == kArity.end() || arity->second != t.size()) return false;
  platform::Control* target = control(t[1]);
  if (target == nullptr) {
    error("no control", quote(t[1]));
  } else if (command == "resize") {
    // Both values are read with leadingInt32 and must be at least 1.
    int width = common::leadingInt32(t[2]), height = common::leadingInt32(t[3]);
    if (width < 1 || height < 1) {
      error("usage: resize NAME WIDTH HEIGHT, pixels from 1");
    } else {
      target->resize(width, height);
      answer("ok");
    }
  } else if (command == "mouse") {
    static const std::map<std::string, platform::MouseAction> kActions = {
        {"move", platform::MouseAction::Move}, {"down", platform::MouseAction::Down}, {"up", platform::MouseAction::Up}};
    auto action = kActions.find(common::lowerCase(t[2]));
    if (action == kActions.end()) {
      error("usage: mouse NAME move|down|up X Y");
    } else if (!target->mouse(action->second, common::leadingInt32(t[3]), common::leadingInt32(t[4]))) {
      error("no mouse input in", quote(t[1]));
    } else {
      answer("ok");
    }
  } else if (command == "pointer") {
    answer("ok " + target->pointerShape());
  } else if (command == "preview") {
    if (target->savePreview(t[2])) {
      answer("ok");
    } else {
      error("no picture written to", quote(t[2]));
    }
  } else {
    // Each address goes out on its own line before the answer, which carries their count.
    std::vector<std::string> addresses = target->navigations();
    for (const std::string& address : addresses) std::printf("%s\n", quote(address).c_str());
    answer("ok " + std::to_string(addresses.size()));
  }
  return true;
}

// A line that cannot be tokenized is answered with an error but keeps the session going. A blank
// line gets no answer at all.
bool Host::run(const std::string& line) {
  auto tokens = ctlhost::tokenize(line);
  if (!tokens) {
    error("unclosed quote, bad escape or a character Windows-1252 does not have");
    return true;
  }
  const Tokens& t = *tokens;
  if (t.empty()) return true;
  std::string command = common::lowerCase(t[0]);
  if (command == "create" && t.size() == 4) {
    create(t);
  } else if (command == "set" && t.size() == 4) {
    platform::Control* target = control(t[1]);
    if (target == nullptr) {
      error("no control", quote(t[1]));
    } else if (!target->setProperty(t[2], t[3])) {
      error("no property", quote(t[2]));
    } else {
      answer("ok");
    }
  } else if (command == "get" && t.size() == 3) {
    platform::Control* target = control(t[1]);
    // The property is read only when the control exists.
    auto value = target != nullptr ? target->property(t[2]) : std::nullopt;
    if (target == nullptr) {
      error("no control", quote(t[1]));
    } else if (!value) {
      error("no property", quote(t[2]));
    } else {
      answer("ok " + quote(*value));
    }
  } else if (command == "call" && t.size() >= 3) {
    call(t);
  } else if (command == "destroy" && t.size() == 2) {
    // Erasing the map entry deletes the control.
    if (controls_.erase(common::lowerCase(t[1])) == 0) {
      error("no control", quote(t[1]));
    } else {
      answer("ok");
    }
  } else if (command == "var") {
    variables(t);
  } else if (command == "pump" && t.size() == 2) {
    // A negative time is treated as 0.
    platform::run(std::max(0, common::leadingInt32(t[1])));
    answer("ok");
  } else if (command == "key" && (t.size() == 2 || (t.size() == 4 && common::equalsNoCase(t[2], "after")))) {
    std::string key = common::lowerCase(t[1]);
    // Without "after N" the key is pressed after 1.
    int after = t.size() == 4 ? common::leadingInt32(t[3]) : 1;
    if ((key != "esc" && key != "escape" && key != "f4") || after < 1) {
      error("usage: key esc|f4 [after N], N from 1");
    } else {
      platform::pressKey(key == "f4" ? platform::Key::F4 : platform::Key::Escape, after);
      answer("ok");
    }
  } else if ((command == "answer" && t.size() >= 3) || (command == "cancel" && t.size() == 2)) {
    queueAnswer(t);
  } else if (surface(command, t)) {
  } else if (command == "quit" && t.size() == 1) {
    // quit is answered like any other command before the loop ends.
    answer("ok");
    return false;
  } else {
    error("unknown command or wrong number of arguments:", quote(t[0]));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string script;
  // An unknown option, an option missing its value or a second command file gives usage and exit
  // code 2.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--prefix" && i + 1 < args.size()) {
      platform::usePrefix(args[++i]);
    } else if (args[i] == "--virtual-clock") {
      platform::useVirtualClock();
    } else if (args[i] == "--twips-per-pixel" && i + 1 < args.size() && common::leadingInt32(args[i + 1]) > 0) {
      platform::setTwipsPerPixel(common::leadingInt32(args[++i]));
    } else if (script.empty() && args[i].rfind("--", 0) != 0) {
      script = args[i];
    } else {
      std::fprintf(stderr, "usage: ctlhost [--prefix DIR] [--virtual-clock] [--twips-per-pixel N] [COMMAND-FILE]\n");
      return 2;
    }
  }
  std::ifstream file;
  if (!script.empty()) {
    // Binary mode leaves a "\r" at the end of each CRLF line, which tokenize skips as a blank.
    file.open(script, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "ctlhost: cannot read %s\n", script.c_str());
      return 2;
    }
  }
  std::istream& input = script.empty() ? std::cin : file;
  // A person at the keyboard answers the message boxes nothing was queued for.
  if (script.empty() && platform::stdinIsTerminal()) platform::setPersonAsker(platform::terminalAsker());
  Host host;
  std::string line;
  // Each answer is flushed before the next line is read, so a program driving ctlhost sees it at
  // once. Reading stops at end of input or after quit.
  while (std::getline(input, line)) {
    bool goOn = host.run(line);
    std::fflush(stdout);
    if (!goOn) break;
  }
  return 0;
}
