// The code page in which the tool holds its texts, and the conversions between it and UTF-8
// that results pages, addresses on the wire and names from the system need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lovidar {

#ifdef _WIN32
// The code page of the tool's texts on this platform: the system's ANSI code page.
inline constexpr std::string_view kSystemCodePage = "ACP";
#else
// The code page of the tool's texts on this platform (local 8-bit text is UTF-8 on Linux).
inline constexpr std::string_view kSystemCodePage = "UTF-8";
#endif

// A code page is named as iconv names it ("UTF-8", "CP1251"); on Windows also "CPnnnn",
// "windows-nnnn" or "ACP". A name the converter does not know stands for ASCII alone.
bool isUtf8CodePage(std::string_view codePage);

// What becomes of a character that the code page lacks.
enum class Unmappable {
    Question,       // "?", as in shown texts; never a look-alike of the code page
    PercentEncoded, // its UTF-8 bytes as %XX: an address keeps pointing where it pointed
    Refused,        // the whole conversion fails: a file name must not name another file
};

// `utf8` must be well-formed UTF-8. Empty only with Unmappable::Refused, when a character is
// missing from the code page.
std::optional<std::string> codePageFromUtf8(std::string_view utf8, std::string_view codePage,
                                            Unmappable unmappable);

// Text of the code page as UTF-8. A byte that the code page leaves undefined stays as it is.
std::string utf8FromCodePage(std::string_view text, std::string_view codePage);

} // namespace lovidar
