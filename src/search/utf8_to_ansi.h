// Converts the text of a results page from UTF-8 to the code page in which the tool holds
// all its texts: cut at the first NUL, ill-formed bytes replaced, missing characters "?".
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace lovidar {

// The page's bytes as well-formed UTF-8, the form its state is read in: only the bytes before
// the first NUL, and every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed
// subpart. A byte order mark at the start stays (U+FEFF).
std::string cleanPageUtf8(std::string_view bytes);

// The page text in the code page (see platform/code_page.h for the names): the cleaned
// bytes, every character the code page lacks "?".
std::string utf8ToAnsi(std::string_view bytes, std::string_view codePage = kSystemCodePage);

// An address read from a page in UTF-8 (well-formed), in the code page: a character the code
// page lacks is percent-encoded as UTF-8, as a browser would send it, since "?" would point
// at another picture.
std::string addressToAnsi(std::string_view utf8Address,
                          std::string_view codePage = kSystemCodePage);

} // namespace lovidar
