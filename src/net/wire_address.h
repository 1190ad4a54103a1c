// Checks that an address is a web address the getter may fetch, and puts it into the form
// sent on the wire: bytes that cannot travel as they stand are percent-encoded.
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace lovidar {

// True only for addresses that start with "http://" or "https://" (scheme in any case) and
// name a host after it. Anything else, including "//host/x", "\/\/host" and "http:///x", is
// refused rather than guessed.
bool isWebAddress(std::string_view address);

// The address as a browser sends it: its text in UTF-8 (an address held in another code page
// is converted first, never sent as that code page's bytes), then space, control bytes and
// bytes above 127 as %XX; every other byte, including '%' itself, is kept. Bytes above 127 in
// the host name are kept too, so that an international host name still reaches the IDN
// conversion.
std::string wireAddress(std::string_view address, std::string_view codePage = kSystemCodePage);

} // namespace lovidar
