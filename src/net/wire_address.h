// Checks that an address is a web address the getter may fetch, and puts it into the form
// sent on the wire: bytes that cannot travel as they stand are percent-encoded.
#pragma once

#include <string>
#include <string_view>

namespace lovidar {

// True only for addresses that start with "http://" or "https://" (scheme in any case).
// Anything else, including "//host/x" and "\/\/host", is refused rather than guessed.
bool isWebAddress(std::string_view address);

// Space, control bytes and bytes above 127 become %XX, as browsers send them; every other
// byte, including '%' itself, is kept. Bytes above 127 in the host name are kept too, so
// that an international host name still reaches the IDN conversion.
std::string wireAddress(std::string_view address);

} // namespace lovidar
