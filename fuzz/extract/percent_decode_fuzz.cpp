// Fuzzes percent-decoding: every complete escape shortens the text by two, an escape cut short
// after one character by one more, text without "%" only has its "+" turned to spaces, and
// decoding in short pieces agrees with decoding at once.
#include "extract/percent_decode.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = lovidar::percentDecode(text);

    std::size_t expected = 0;
    bool anyEscape = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        ++expected;
        if (text[i] == '%') {
            anyEscape = true;
            i += 2;
        }
    }
    std::size_t complete = 0;
    std::size_t shortBy = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        if (text.size() - i >= 3) {
            ++complete;
            i += 2;
        } else {
            shortBy = text.size() - i - 1; // characters lost after a cut-short "%"
            break;
        }
    }
    if (decoded.size() != expected || decoded.size() != text.size() - 2 * complete - shortBy) {
        std::abort();
    }
    // Pieces shorter than a word, cut between escapes, decode byte by byte: together they
    // give what the text gives at once.
    std::string pieces;
    for (std::size_t from = 0, i = 0; i < text.size(); from = i) {
        do {
            i += text[i] == '%' ? 3 : 1;
        } while (i < text.size() && i - from < 5);
        pieces += lovidar::percentDecode(text.substr(from, i - from));
    }
    if (pieces != decoded) {
        std::abort();
    }
    if (!anyEscape) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (decoded[i] != (text[i] == '+' ? ' ' : text[i])) {
                std::abort();
            }
        }
    }
    return 0;
}
