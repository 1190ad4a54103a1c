// Percent escapes of a source name decoded run by run.
#include "naming/source_name.h"

#include <optional>

#include "platform/code_page.h"
#include "text/utf8.h"

namespace lovidar {

namespace {

// Gives -1 for anything but a hex digit, which is how the caller tells an escape from plain text.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The run's bytes as the name should hold them, or none when they are to stay written.
std::optional<std::string> decodedRun(const std::string& bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = at + bytes.size();
    while (at < end) {
        // One control byte or path separator refuses the whole run: "%41%2F" stays as written,
        // "%41" included, so decoding never adds a separator to the name.
        if (*at < 0x20 || *at == 0x7F || *at == '/' || *at == '\\')
            return std::nullopt;
        const std::size_t length = *at < 0x80 ? 1 : utf8SequenceLength(at, end);
        if (length == 0)
            return std::nullopt;
        at += length;
    }
    return codePageFromUtf8(bytes, kSystemCodePage, Unmappable::Refused);
}

} // namespace

std::string decodedSourceName(std::string_view written) {
    std::string name;
    name.reserve(written.size());
    for (std::size_t i = 0; i < written.size();) {
        const std::size_t start = i;
        std::string bytes;
        // Neighbouring escapes are gathered before decoding because one character may span
        // several: "%C3%A9" is two bytes of a single letter. A "%" without two hex digits after it
        // ends the run.
        while (i + 2 < written.size() && written[i] == '%' && hexValue(written[i + 1]) >= 0 &&
               hexValue(written[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter "A".
            bytes += static_cast<char>(hexValue(written[i + 1]) * 16 + hexValue(written[i + 2]));
            i += 3;
        }
        if (i == start) {
            name += written[i++];
            continue;
        }
        const std::optional<std::string> decoded = decodedRun(bytes);
        // Decoded text is not read again: "%2541" becomes "%41", not "A".
        name += decoded ? *decoded : std::string(written.substr(start, i - start));
    }
    return name;
}

} // namespace lovidar
