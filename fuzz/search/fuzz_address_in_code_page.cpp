// Fuzzes the conversions of page text and addresses with Windows-1251 as the tool's code page:
// the cleaned page is well-formed UTF-8, and an address taken into the code page goes on the
// wire exactly as the UTF-8 address would: what the code page lacks was kept percent-encoded,
// never replaced, so it still points at the same picture.
#include "net/wire_address.h"
#include "platform/code_page.h"
#include "search/utf8_to_ansi.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool wellFormed(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        const std::size_t length = *at < 0x80 ? 1 : lovidar::utf8SequenceLength(at, end);
        if (length == 0 || *at == 0)
            return false;
        at += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string page = lovidar::cleanPageUtf8(bytes);
    if (!wellFormed(page))
        std::abort();
    const std::string shown = lovidar::utf8ToAnsi(bytes, "CP1251");
    if (shown.size() > page.size() || shown.find('\0') != std::string::npos)
        std::abort();

    // The host is kept ASCII: a host name goes to the IDN conversion as UTF-8, and one the
    // code page cannot hold is no address the tool can name.
    const std::string address = "https://host/" + page;
    const std::string held = lovidar::addressToAnsi(address, "CP1251");
    if (lovidar::wireAddress(held, "CP1251") != lovidar::wireAddress(address, "UTF-8"))
        std::abort();
    const std::optional<std::string> exact =
        lovidar::codePageFromUtf8(page, "CP1251", lovidar::Unmappable::Refused);
    if (exact && lovidar::utf8FromCodePage(*exact, "CP1251") != page)
        std::abort();
    return 0;
}
