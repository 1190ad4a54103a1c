// The shared text helpers: where a UTF-8 character ends, what a code point is written as, and
// ASCII case.
#include "text/ascii_case.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lovidar {
namespace {

std::size_t lengthAt(std::string_view bytes, std::size_t* subpart = nullptr) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    return utf8SequenceLength(at, at + bytes.size(), subpart);
}

std::size_t characterLengthAt(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    return utf8CharacterLength(at, at + bytes.size());
}

TEST(Utf8Test, SequenceLengthTellsWellFormedFromMaximalSubparts) {
    struct Case {
        std::string_view bytes;
        std::size_t length;    // 0: ill-formed
        std::size_t character; // what one character (or one U+FFFD) takes
    };
    const Case cases[] = {
        {"\xD0\x96", 2, 2},         // Ж
        {"\xE2\x82\xAC", 3, 3},     // €
        {"\xF0\x9F\x98\x80", 4, 4}, // 😀
        {"\xC0\xAF", 0, 1},         // overlong "/"
        {"\xE0\x80\xAF", 0, 1},     // overlong, three bytes
        {"\xED\xA0\x80", 0, 1},     // a surrogate
        {"\xF4\x90\x80\x80", 0, 1}, // beyond U+10FFFF
        {"\xE2\x82", 0, 2},         // cut short by the end
        {"\xF0\x9F\x98"
         "A",
         0, 3},         // cut short by ASCII
        {"\x80", 0, 1}, // a lone continuation byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        std::size_t subpart = 0;
        EXPECT_EQ(lengthAt(c.bytes, &subpart), c.length);
        if (c.length == 0) {
            EXPECT_EQ(subpart, c.character);
        }
        EXPECT_EQ(characterLengthAt(c.bytes), c.character);
    }
}

TEST(Utf8Test, WriterGivesWellFormedBytesForEveryNumber) {
    struct Case {
        char32_t cp;
        std::string_view bytes;
    };
    const Case cases[] = {
        {0, std::string_view("\0", 1)}, // NUL is a character: JSON's "\u0000" means it
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x416, "\xD0\x96"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"}, // no character: U+FFFD
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned long>(c.cp));
        std::string out = "x";
        appendUtf8(out, c.cp);
        EXPECT_EQ(out, "x" + std::string(c.bytes));
    }
}

TEST(Utf8Test, WellFormedReplacesEachMaximalSubpartOnce) {
    // Long ASCII runs on both sides, so that the eight-byte steps meet the bad bytes at
    // every offset.
    const std::string ascii = "0123456789abcdef";
    EXPECT_EQ(wellFormedUtf8(ascii + "\xE2\x82" + ascii), ascii + "\xEF\xBF\xBD" + ascii);
    EXPECT_EQ(wellFormedUtf8("\xC0\xAF\xD0\x96"), "\xEF\xBF\xBD\xEF\xBF\xBD\xD0\x96");
    EXPECT_EQ(wellFormedUtf8("Ёлка \xF0\x9F\x98\x80"), "Ёлка \xF0\x9F\x98\x80");
    EXPECT_EQ(wellFormedUtf8("\xF0\x9F\x98"), "\xEF\xBF\xBD");
    EXPECT_EQ(wellFormedUtf8(""), "");
}

TEST(AsciiCaseTest, PrefixInAnyCaseOfEitherSide) {
    struct Case {
        std::string_view text, prefix;
        bool starts;
    };
    const Case cases[] = {
        {"HtTpS://host/", "https://", true},
        {"https://host/", "HTTPS://", true},
        {"http:/", "http://", false},
        {"", "", true},
        {"\xC4\xB0nfo", "info", false}, // İ is no "i"
        {"\xC8tp", "htp", false},       // a Latin-1 capital is not ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startsWithNoCase(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
    }
}

} // namespace
} // namespace lovidar
