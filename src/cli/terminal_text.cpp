// Escaping of control bytes for the terminal.
#include "cli/terminal_text.h"

namespace lovidar {

namespace {

void appendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    // High half first: 0x1B gives 1 and then b, so "\x1b".
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

} // namespace

std::string escapeControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the test for < 0x20 and
        // have all non-ASCII text escaped.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            appendEscaped(out, byte);
            // Steps over the second byte too: C2 9B becomes "\xc2\x9b", while C2 A0 passes
            // unchanged.
            appendEscaped(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace lovidar
