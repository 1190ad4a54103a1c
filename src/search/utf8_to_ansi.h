// Converts the text of a results page from UTF-8 to the code page in which the tool holds
// all its texts: cut at the first NUL, ill-formed bytes replaced, missing characters "?".
#pragma once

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

// codePage: "UTF-8", or a name of a code page such as "CP1251" (an iconv name; on Windows
// "CPnnnn", "windows-nnnn" or "ACP"). Every ill-formed
// UTF-8 sequence becomes U+FFFD, one per maximal ill-formed subpart; a character the code
// page lacks becomes "?". A code page that the converter does not know turns every character
// outside ASCII into "?".
std::string utf8ToAnsi(std::string_view bytes, std::string_view codePage = kSystemCodePage);

} // namespace lovidar
