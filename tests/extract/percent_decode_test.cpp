#include "extract/percent_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

using namespace std::string_literals;

TEST(PercentDecodeTest, DecodesEveryEscapeAndPlus) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"//host/cats/big+cat%21.jpg", "//host/cats/big cat!.jpg"},
        {"%41%42", "AB"},
        {"a+b", "a b"},
        {"%2F%2f%20", "// "},
        {"%D0%9F%D1%80", "\xD0\x9F\xD1\x80"}, // raw UTF-8 bytes, no conversion
        {"a%", "a%"},
        {"a%4", "a%"},
        {"%", "%"},
        {"%%", "%"},
        {"a%41%", "aA%"},
        // Non-hex characters go through the digit formula, one row per branch of it.
        {"%zz", "S"},       // c >= 97: 16*35 + 35 = 595 -> 83
        {"%G0", "\0"s},     // 65..96: 16*16 + 0 = 256 -> 0
        {"%:0", "\xA0"},    // 48..64: 16*10 + 0
        {"%%41", "T1"},     // c < 48: 16*245 + 4 = 3924 -> 84, then "1" as is
        {"%+1", "\xB1"},    // the "+" inside an escape is a digit, not a space
        {"%\0\0"s, "\xD0"}, // 16*208 + 208 = 3536 -> 208
        {"%\xFF\xFF", "("}, // 16*168 + 168 = 2856 -> 40
        {"\\/\\/h\\u0026&amp;", "\\/\\/h\\u0026&amp;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentDecode(c.input), c.expected) << c.input;
    }
}

} // namespace
} // namespace lovidar
