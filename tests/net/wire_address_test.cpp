// Which addresses the getter accepts, and the form in which they go on the wire.
#include "net/wire_address.h"

#include <gtest/gtest.h>

namespace lovidar {
namespace {

// Checks isWebAddress and wireAddress against tables that pair an input with its expected result;
// a failure prints the input, which finds the row. The first test settles what passes as a web
// address, the other two what is percent-encoded, for text held in UTF-8 and then in Windows-1251.
TEST(WireAddress, OnlyHttpAndHttpsAreWebAddresses) {
    const std::pair<std::string, bool> cases[] = {
        {"http://host/x", true},  {"https://host/x", true},
        {"HTTPS://host/x", true}, {"Http://host", true},
        {"http:/host", false},    {"https:\\/\\/host", false},
        {"//host/x", false},      {"\\/\\/host\\/x", false},
        {"host/x", false},        {"file:///etc/passwd", false},
        {"ftp://host/x", false},  {" http://host", false},
        {"httpx://host", false},  {"", false},
        {"http://", false},       {"https://", false},
        {"http:///x", false},     {"https://?q", false},
        {"http://#x", false},     {"http://h", true},
    };
    for (const auto& [address, web] : cases) {
        EXPECT_EQ(isWebAddress(address), web) << address;
    }
}

TEST(WireAddress, EncodesOnlyBytesThatCannotTravelAsTheyStand) {
    // A percent sign stays as it is even in the malformed "%zz%". Encoding it would turn "%41"
    // into "%2541", another address.
    const std::pair<std::string, std::string> cases[] = {
        {"https://host/a b", "https://host/a%20b"},
        {"https://host/\x01\x1F\x7F", "https://host/%01%1F%7F"},
        {"https://host/\xD0\xBA?q=\xD1\x8F#\xFF", "https://host/%D0%BA?q=%D1%8F#%FF"},
        {"https://host/%41%zz%", "https://host/%41%zz%"},
        {"https://host/a+b&c=d;e'f\"<>{}|\\^`", "https://host/a+b&c=d;e'f\"<>{}|\\^`"},
        // An international host name stays as it is for the IDN conversion.
        {"http://\xD0\xBA.\xD1\x80\xD1\x84/\xD0\xBA", "http://\xD0\xBA.\xD1\x80\xD1\x84/%D0%BA"},
        {"http://\xD0\xBA.\xD1\x80\xD1\x84?\xD0\xBA", "http://\xD0\xBA.\xD1\x80\xD1\x84?%D0%BA"},
        {"", ""},
    };
    for (const auto& [address, wire] : cases) {
        EXPECT_EQ(wireAddress(address, "UTF-8"), wire) << address;
    }
}

TEST(WireAddress, AddressHeldInWindows1251GoesAsUtf8NeverAsItsOwnBytes) {
    // Conversion to UTF-8 comes before encoding: byte EA becomes D0 BA, so the path carries
    // "%D0%BA" and not "%EA". In the host the same two bytes stay unencoded.
    const std::pair<std::string, std::string> cases[] = {
        {"https://host/\xEA\xEE\xF2\xFB/\xF0\xFB\xE6\xE8\xE9.jpg",
         "https://host/%D0%BA%D0%BE%D1%82%D1%8B/%D1%80%D1%8B%D0%B6%D0%B8%D0%B9.jpg"},
        {"https://host/search?text=\xEA\xEE\xF2 \xB8#\xA8",
         "https://host/search?text=%D0%BA%D0%BE%D1%82%20%D1%91#%D0%81"},
        // What the code page lacked was percent-encoded as UTF-8 when the address was taken.
        {"https://host/%F0%9F%90%B1.png", "https://host/%F0%9F%90%B1.png"},
        {"http://\xEA.\xF0\xF4/\xEA", "http://\xD0\xBA.\xD1\x80\xD1\x84/%D0%BA"},
    };
    for (const auto& [address, wire] : cases) {
        EXPECT_EQ(wireAddress(address, "CP1251"), wire) << address;
    }
}

} // namespace
} // namespace lovidar
