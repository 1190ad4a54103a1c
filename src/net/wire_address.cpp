// Checks that an address is a web address the getter may fetch, and puts it into the form
// sent on the wire.
#include "net/wire_address.h"

#include "text/ascii_case.h"

#include <algorithm>

namespace lovidar {

namespace {

// The length doubles as the offset where the host begins; 0 means neither scheme matched.
std::size_t schemeLength(std::string_view address) {
    if (startsWithNoCase(address, "http://")) {
        return 7;
    }
    if (startsWithNoCase(address, "https://")) {
        return 8;
    }
    return 0;
}

} // namespace

bool isWebAddress(std::string_view address) {
    const std::size_t hostStart = schemeLength(address);
    return hostStart != 0 && hostStart < address.size() &&
           std::string_view("/?#").find(address[hostStart]) == std::string_view::npos;
}

std::string wireAddress(std::string_view heldAddress, std::string_view codePage) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string utf8 = utf8FromCodePage(heldAddress, codePage);
    const std::string_view address = utf8;
    const std::size_t hostStart = schemeLength(address);
    // Offsets are taken in the converted text, since conversion may change lengths. Without a
    // path, find_first_of gives npos and min() ends the host at the text's end.
    const std::size_t hostEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
    std::string out;
    out.reserve(address.size());
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto byte = static_cast<unsigned char>(address[i]);
        const bool inHost = i >= hostStart && i < hostEnd;
        const bool mustEncode = byte <= 0x20 || byte == 0x7F || (byte >= 0x80 && !inHost);
        if (mustEncode) {
            out += '%';
            // High nibble first: "é" (C3 A9) in a path becomes %C3%A9.
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

} // namespace lovidar
