#pragma once
// Text from outside the program (content, files, other libraries' messages) written into one line
// of a terminal or log: control bytes are spelled out as \xNN, so a newline cannot start a forged
// line, an escape sequence cannot clear the screen and a NUL cannot cut the message short.
#include <string>
#include <string_view>

namespace hr {

// Bytes below 0x20, DEL, and the C1 controls in UTF-8 (U+0080 to U+009F, which some terminals
// obey as escape sequences) become \xNN; everything else is kept as it is.
std::string oneLine(std::string_view text);

// A number as a message quotes it: 1e+30 rather than thirty-one digits, "nan", "inf".
std::string shortNumber(double value);

} // namespace hr
