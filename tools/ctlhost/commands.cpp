#include "tools/ctlhost/commands.h"

#include <cstdio>

#include "common/basic.h"
#include "common/text.h"

namespace ctlhost {

// Typed text is UTF-8 and becomes Windows-1252, the controls' texts; an escape \xHH gives its byte as it
// stands. Text that Windows-1252 cannot hold makes the line unreadable rather than change silently.
std::optional<std::vector<std::string>> tokenize(std::string_view line) {
  std::vector<std::string> tokens;
  std::string typed;  // the typed characters not yet converted
  std::string token;
  bool fits = true;
  auto flush = [&] {
    fits = fits && common::fitsAnsi(typed);
    token += common::utf8ToAnsi(typed);
    typed.clear();
  };
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) return fits ? std::optional(tokens) : std::nullopt;
    token.clear();
    if (line[i] != '"') {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') typed += line[i++];
      flush();
      tokens.push_back(token);
      continue;
    }
    ++i;
    while (true) {
      if (i >= line.size()) return std::nullopt;  // the quote never closes
      char c = line[i++];
      if (c == '"') break;
      if (c != '\\') {
        typed += c;
        continue;
      }
      flush();
      if (i >= line.size()) return std::nullopt;
      char e = line[i++];
      if (e == '"' || e == '\\') {
        token += e;
      } else if (e == 'r') {
        token += '\r';
      } else if (e == 'n') {
        token += '\n';
      } else if (e == 't') {
        token += '\t';
      } else if (std::optional<uint8_t> byte = e == 'x' ? common::hexByteAt(line, i) : std::nullopt) {
        token += static_cast<char>(*byte);
        i += 2;
      } else {
        return std::nullopt;
      }
    }
    flush();
    tokens.push_back(token);
  }
}

// Windows-1252 texts are shown in UTF-8; control characters and the code page's unassigned bytes, which
// have no character to show, are escaped.
std::string quote(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    std::string shown = common::ansiToUtf8(std::string_view(&c, 1));
    bool c1Control = shown.size() == 2 && static_cast<unsigned char>(shown[0]) == 0xC2 &&
                     static_cast<unsigned char>(shown[1]) < 0xA0;  // an unassigned byte of the code page
    bool control = byte < 0x20 || byte == 0x7F || c1Control;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (control) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += shown;
    }
  }
  return out + "\"";
}

}  // namespace ctlhost
