// The source name a file keeps ("Сохранять имя файла") as a person reads it: the percent
// escapes of an address decoded where they spell text.
#pragma once

#include <string>
#include <string_view>

namespace lovidar {

// Each run of "%XX" escapes in `written` becomes its bytes when they are well-formed UTF-8 with
// no control character and no path separator (in the system code page: on Windows, when the
// ANSI code page holds the text); any other run stays as it is written.
std::string decodedSourceName(std::string_view written);

} // namespace lovidar
