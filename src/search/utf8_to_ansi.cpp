// Converts the text of a results page from UTF-8 to the code page in which the tool holds
// all its texts.
#include "search/utf8_to_ansi.h"

#include "extract/utf8_sequence.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace lovidar {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

bool isAscii8(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// Well-formed bytes pass unchanged, so only the ill-formed subparts are rewritten.
std::string cleanUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* run = begin; // start of the well-formed bytes not yet copied
    const auto* at = begin;
    while (at < end) {
        if (end - at >= 8 && isAscii8(at)) {
            at += 8;
            continue;
        }
        if (*at < 0x80) {
            ++at;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t length = utf8SequenceLength(at, end, &subpart);
        if (length != 0) {
            at += length;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at - run));
        out += kReplacement;
        at += subpart;
        run = at;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
    return out;
}

std::string plainName(std::string_view codePage) {
    std::string name;
    for (char c : codePage) {
        if (c != '-' && c != '_') {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return name;
}

std::size_t sequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// What is left of a code page the converter does not know: ASCII, and "?" for every other
// character.
std::string asciiOnly(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        out += lead < 0x80 ? static_cast<char>(lead) : '?';
        i += sequenceLength(lead);
    }
    return out;
}

#ifdef _WIN32
// The Windows number of a code page name; 0 for a name it does not know.
unsigned codePageNumber(std::string_view codePage) {
    const std::string name = plainName(codePage);
    if (name == "acp")
        return ::GetACP();
    if (name == "utf8")
        return CP_UTF8;
    std::string_view digits = name;
    for (std::string_view prefix : {"windows", "cp"}) {
        if (digits.starts_with(prefix)) {
            digits.remove_prefix(prefix.size());
            break;
        }
    }
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    const unsigned number = static_cast<unsigned>(std::stoul(std::string(digits)));
    return ::IsValidCodePage(number) != 0 ? number : 0;
}

bool isUtf8Name(std::string_view codePage) {
    return codePageNumber(codePage) == CP_UTF8;
}

// Converts UTF-16 units into the code page; *usedDefault (when given) tells whether a
// character had to be replaced.
std::string fromWide(unsigned codePage, bool noBestFit, const wchar_t* wide, int length,
                     bool* usedDefault) {
    // Some code pages take neither flags nor a default character.
    const DWORD flags = noBestFit ? WC_NO_BEST_FIT_CHARS : 0;
    const char* fallback = noBestFit ? "?" : nullptr;
    BOOL replaced = FALSE;
    BOOL* replacedOut = noBestFit && usedDefault != nullptr ? &replaced : nullptr;
    const int size =
        ::WideCharToMultiByte(codePage, flags, wide, length, nullptr, 0, fallback, replacedOut);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(codePage, flags, wide, length, out.data(), size, fallback,
                              replacedOut);
    if (usedDefault != nullptr)
        *usedDefault = replaced != FALSE;
    return out;
}

// `text` is well-formed UTF-8. Characters the code page lacks become "?" with no best-fit
// mapping to a look-alike, as on POSIX.
std::string encode(const std::string& text, std::string_view codePageName) {
    const unsigned codePage = codePageNumber(codePageName);
    if (codePage == 0)
        return asciiOnly(text);
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int wideLength = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wideLength);
    const bool noBestFit = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, L"a", 1, nullptr,
                                                 0, "?", nullptr) > 0;
    // A character beyond the Basic Multilingual Plane is two UTF-16 units, which a code page
    // without it would turn into two "?": each such character is converted on its own.
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size();
        if (!pair)
            continue;
        out += fromWide(codePage, noBestFit, wide.data() + run, static_cast<int>(i - run), nullptr);
        bool replaced = false;
        const std::string one = fromWide(codePage, noBestFit, wide.data() + i, 2, &replaced);
        out += replaced ? std::string("?") : one;
        ++i;
        run = i + 1;
    }
    out += fromWide(codePage, noBestFit, wide.data() + run, static_cast<int>(wide.size() - run),
                    nullptr);
    return out;
}
#else
bool isUtf8Name(std::string_view codePage) {
    const std::string name = plainName(codePage);
    return name == "utf8" || name == "cp65001";
}
#endif

#ifndef _WIN32
// `text` is well-formed UTF-8. iconv converts runs of it; a character the code page lacks
// stops it with EILSEQ, and that one character becomes "?".
std::string encodeWithIconv(const std::string& text, const std::string& codePage) {
    std::string out;
    iconv_t converter = iconv_open(codePage.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return asciiOnly(text);
    out.resize(text.size() + 16);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outAt = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
        used = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else if (errno == EILSEQ) {
            if (out.size() - used < 1) {
                out.resize(out.size() * 2);
            }
            out[used++] = '?';
            const std::size_t skip =
                std::min(sequenceLength(static_cast<unsigned char>(*in)), inLeft);
            in += skip;
            inLeft -= skip;
        } else {
            break; // EINVAL cannot happen on well-formed input
        }
    }
    // Flush a stateful encoder's final shift sequence.
    out.resize(used + 16);
    char* outAt = out.data() + used;
    std::size_t outLeft = out.size() - used;
    iconv(converter, nullptr, nullptr, &outAt, &outLeft);
    used = out.size() - outLeft;
    out.resize(used);
    iconv_close(converter);
    return out;
}
#endif

} // namespace

std::string utf8ToAnsi(std::string_view bytes, std::string_view codePage) {
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
        bytes = bytes.substr(0, nul);
    }
    std::string text = cleanUtf8(bytes);
    if (isUtf8Name(codePage)) {
        return text;
    }
#ifdef _WIN32
    return encode(text, codePage);
#else
    return encodeWithIconv(text, std::string(codePage));
#endif
}

} // namespace lovidar
