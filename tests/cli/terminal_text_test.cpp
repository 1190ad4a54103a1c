// Control bytes from pages reach the terminal escaped; ordinary text, Cyrillic included, does not.
#include <gtest/gtest.h>

#include "cli/terminal_text.h"

namespace lovidar {
namespace {

TEST(TerminalText, ControlBytesAreEscapedAndTextIsKept) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"https://host/a.jpg", "https://host/a.jpg"},
        {"\x1b]0;PWNED\x07\x1b[2J", "\\x1b]0;PWNED\\x07\\x1b[2J"},
        {"a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\xc2\\x9b31m"},                 // U+009B, a C1 control
        {"кот\xc2\xa0пёс", "кот\xc2\xa0пёс"}, // U+00A0 is text
        {"end\xc2", "end\xc2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeControlBytes(c.in), c.out) << c.in;
}

} // namespace
} // namespace lovidar
