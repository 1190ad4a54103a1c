// Conversions between UTF-8 and the code page of the tool's texts: iconv on POSIX, the
// system's converter on Windows (never with its best-fit look-alikes).
#include "platform/code_page.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.h"
#else
#include <iconv.h>
#endif

#include "text/utf8.h"

#include <cctype>
#include <cerrno>

namespace lovidar {

namespace {

std::string plainName(std::string_view codePage) {
    std::string name;
    for (char c : codePage) {
        if (c != '-' && c != '_') {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return name;
}

// The bytes of the character that begins `text`.
std::size_t characterLength(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    return utf8CharacterLength(at, at + text.size());
}

// Puts a character the code page lacks (its UTF-8 bytes) into `out`; false when refused.
bool putUnmappable(std::string_view character, Unmappable unmappable, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    switch (unmappable) {
    case Unmappable::Question:
        out += '?';
        return true;
    case Unmappable::PercentEncoded:
        for (char c : character) {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
        return true;
    case Unmappable::Refused:
        break;
    }
    return false;
}

// What is left of a code page the converter does not know: ASCII alone.
std::optional<std::string> asciiOnly(std::string_view text, Unmappable unmappable) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = characterLength(text.substr(i));
        if (lead < 0x80) {
            out += static_cast<char>(lead);
        } else if (!putUnmappable(text.substr(i, length), unmappable, out)) {
            return std::nullopt;
        }
        i += length;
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

// Converts UTF-16 units into the code page. With `noBestFit` a character the code page lacks
// becomes "?" and sets *usedDefault (when given); some code pages take neither the flag nor a
// default character, and are converted as the system does it.
std::string fromWide(unsigned codePage, bool noBestFit, const wchar_t* wide, int length,
                     bool* usedDefault) {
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

bool takesNoBestFit(unsigned codePage) {
    return ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, L"a", 1, nullptr, 0, "?",
                                 nullptr) > 0;
}

bool isHighSurrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Every character the code page lacks becomes one "?": a character beyond the Basic
// Multilingual Plane is two UTF-16 units, which the converter would make two, so each such
// character is converted on its own and the runs between them at once.
std::string questionMarked(unsigned codePage, bool noBestFit, const std::wstring& wide) {
    std::string out;
    out.reserve(wide.size());
    std::size_t run = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (!isHighSurrogate(wide[i]) || i + 1 == wide.size())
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

std::optional<std::string> encode(std::string_view utf8, std::string_view codePageName,
                                  Unmappable unmappable) {
    const unsigned codePage = codePageNumber(codePageName);
    if (codePage == 0)
        return asciiOnly(utf8, unmappable);
    if (utf8.empty())
        return std::string();
    const std::wstring wide = wideFromCodePage(CP_UTF8, utf8);
    const bool noBestFit = takesNoBestFit(codePage);
    if (unmappable == Unmappable::Question)
        return questionMarked(codePage, noBestFit, wide);
    bool replaced = false;
    std::string whole =
        fromWide(codePage, noBestFit, wide.data(), static_cast<int>(wide.size()), &replaced);
    if (!replaced)
        return whole;
    if (unmappable == Unmappable::Refused)
        return std::nullopt;
    // Character by character, keeping the UTF-8 bytes of each beside its UTF-16 units.
    std::string out;
    std::size_t at = 0; // in utf8
    for (std::size_t i = 0; i < wide.size();) {
        const std::size_t units = isHighSurrogate(wide[i]) && i + 1 < wide.size() ? 2 : 1;
        const std::size_t bytes = characterLength(utf8.substr(at));
        const std::string one =
            fromWide(codePage, noBestFit, wide.data() + i, static_cast<int>(units), &replaced);
        if (replaced)
            putUnmappable(utf8.substr(at, bytes), unmappable, out);
        else
            out += one;
        i += units;
        at += bytes;
    }
    return out;
}
#else
// iconv converts runs of the text; a character the code page lacks stops it with EILSEQ, and
// only that one character is handled here.
std::optional<std::string> encodeRun(std::string_view utf8, std::string_view codePage,
                                     Unmappable unmappable) {
    iconv_t converter = iconv_open(std::string(codePage).c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return asciiOnly(utf8, unmappable);
    std::string out(utf8.size() + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    std::size_t used = 0;
    bool refused = false;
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
            const std::size_t skip = characterLength(std::string_view(in, inLeft));
            out.resize(used);
            if (!putUnmappable(std::string_view(in, skip), unmappable, out)) {
                refused = true;
                break;
            }
            used = out.size();
            out.resize(used + inLeft + 16);
            in += skip;
            inLeft -= skip;
        } else {
            break; // EINVAL cannot happen on well-formed input
        }
    }
    if (!refused) {
        // Flush a stateful encoder's final shift sequence.
        out.resize(used + 16);
        char* outAt = out.data() + used;
        std::size_t outLeft = out.size() - used;
        iconv(converter, nullptr, nullptr, &outAt, &outLeft);
        used = out.size() - outLeft;
        out.resize(used);
    }
    iconv_close(converter);
    if (refused)
        return std::nullopt;
    return out;
}

// glibc's iconv drops the tag characters U+E0000-U+E007F without a word, as if they were not
// there: they are taken out of the runs it sees and handled as characters the code page lacks.
std::optional<std::string> encode(std::string_view utf8, std::string_view codePage,
                                  Unmappable unmappable) {
    std::string out;
    for (;;) {
        std::size_t tag = utf8.find("\xF3\xA0");
        while (
            tag != std::string_view::npos &&
            !(tag + 3 < utf8.size() && (static_cast<unsigned char>(utf8[tag + 2]) & 0xFE) == 0x80))
            tag = utf8.find("\xF3\xA0", tag + 1);
        std::optional<std::string> run = encodeRun(utf8.substr(0, tag), codePage, unmappable);
        if (!run)
            return std::nullopt;
        out += *run;
        if (tag == std::string_view::npos)
            return out;
        if (!putUnmappable(utf8.substr(tag, 4), unmappable, out))
            return std::nullopt;
        utf8.remove_prefix(tag + 4);
    }
}
#endif

} // namespace

bool isUtf8CodePage(std::string_view codePage) {
#ifdef _WIN32
    return codePageNumber(codePage) == CP_UTF8;
#else
    const std::string name = plainName(codePage);
    return name == "utf8" || name == "cp65001";
#endif
}

std::optional<std::string> codePageFromUtf8(std::string_view utf8, std::string_view codePage,
                                            Unmappable unmappable) {
    if (isUtf8CodePage(codePage))
        return std::string(utf8);
    return encode(utf8, codePage, unmappable);
}

std::string utf8FromCodePage(std::string_view text, std::string_view codePageName) {
    if (isUtf8CodePage(codePageName) || text.empty())
        return std::string(text);
#ifdef _WIN32
    const unsigned codePage = codePageNumber(codePageName);
    if (codePage == 0)
        return std::string(text);
    const std::wstring wide = wideFromCodePage(codePage, text);
    return fromWide(CP_UTF8, false, wide.data(), static_cast<int>(wide.size()), nullptr);
#else
    iconv_t converter = iconv_open("UTF-8", std::string(codePageName).c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string out(text.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outAt = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
        used = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // A byte the code page leaves undefined (EILSEQ), or a cut sequence at the end
        // (EINVAL): kept as it is.
        if (out.size() - used < 1)
            out.resize(out.size() * 2);
        out[used++] = *in;
        ++in;
        --inLeft;
    }
    out.resize(used);
    iconv_close(converter);
    return out;
#endif
}

} // namespace lovidar
