// Direction controls out of name parts, and cuts between characters.
#include "naming/name_text.h"

namespace lovidar {

namespace {

#ifndef _WIN32
// The length of the UTF-8 sequence of a bidirectional control at the start of `text`, or 0.
std::size_t directionControlAt(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() >= 2 && byte(0) == 0xD8 && byte(1) == 0x9C)
        return 2; // U+061C
    if (text.size() < 3 || byte(0) != 0xE2)
        return 0;
    const unsigned second = byte(1), third = byte(2);
    if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE)))
        return 3; // U+200E, U+200F, U+202A to U+202E
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9)
        return 3; // U+2066 to U+2069
    return 0;
}
#endif

} // namespace

std::string withoutDirectionControls(std::string_view part) {
#ifdef _WIN32
    return std::string(part);
#else
    std::string result;
    result.reserve(part.size());
    for (std::size_t i = 0; i < part.size();) {
        if (const std::size_t length = directionControlAt(part.substr(i)); length != 0) {
            result += '_';
            i += length;
        } else {
            result += part[i++];
        }
    }
    return result;
#endif
}

std::string_view cutToBytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
#ifndef _WIN32
    // A continuation byte (10xxxxxx) at the cut belongs to the character before it.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
#endif
    return text.substr(0, bytes);
}

} // namespace lovidar
