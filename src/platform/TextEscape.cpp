/*
 * Copies text byte by byte, spelling out terminal control bytes as hex, and formats numbers
 * compactly for messages.
 */
#include "platform/TextEscape.h"

#include <cstdio>

namespace hr {

namespace {

void hexByte(std::string& out, unsigned char u) {
    static const char* const kHex = "0123456789abcdef";
    out += "\\x";
    // High nibble first: 0x1b is written as \x1b.
    out += kHex[u >> 4];
    out += kHex[u & 15];
}

} // namespace

std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7f) {
            hexByte(out, u);
        } else if (u == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // Both bytes of the pair are spelled out and ++i steps past the second, so U+009B
            // becomes \xc2\x9b. Other characters led by 0xc2 stay whole.
            hexByte(out, u);
            hexByte(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string shortNumber(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

} // namespace hr
