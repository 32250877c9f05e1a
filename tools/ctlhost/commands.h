#pragma once
// ctlhost's command language: blank-separated tokens, a token in double quotes may hold blanks and the
// escapes \" \\ \r \n \t and \xHH (any byte); every value printed is written in that quoted form. The
// terminal speaks UTF-8, the controls Windows-1252: typed text is converted on the way in, values on the
// way out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ctlhost {

// The tokens of a line; empty when a quote is not closed, an escape is malformed or typed text holds a
// character Windows-1252 does not have.
std::optional<std::vector<std::string>> tokenize(std::string_view line);
// A value in double quotes, in UTF-8, with the escapes above for quotes, backslashes and control bytes.
std::string quote(std::string_view value);

}  // namespace ctlhost
