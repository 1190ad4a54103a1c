// The conversion of page text from UTF-8: the cut at NUL, U+FFFD for each maximal
// ill-formed subpart (the Unicode Standard's own examples), and both kinds of target.
#include "search/utf8_to_ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

const std::string R = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

std::string times(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

struct Case {
    std::string input;
    std::string utf8;
    std::string cp1251;
};

TEST(Utf8ToAnsi, BothTargetsOverTheUnicodeStandardExamplesAndMore) {
    using namespace std::string_literals;
    const Case cases[] = {
        {"", "", ""},
        {"plain ASCII <a href=\"x\">", "plain ASCII <a href=\"x\">", "plain ASCII <a href=\"x\">"},
        // Well-formed characters of every length, the edges of the ranges, and a BOM.
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD1\x91",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD1\x91",
         "\xCF\xF0\xE8\xE2\xE5\xF2 \xB8"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC", "\x88"},
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "??"},
        {"\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
         "???"},
        {"\xEF\xBB\xBFhtml", "\xEF\xBB\xBFhtml", "?html"},
        // Unicode Standard, tables 3-8 to 3-11: one U+FFFD per maximal ill-formed subpart.
        {"\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41", times(R, 8) + "A", "????????A"},
        {"\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", times(R, 8) + "A", "????????A"},
        {"\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42", times(R, 5) + "A" + times(R, 2) + "B",
         "?????A??B"},
        {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", times(R, 4) + "A", "????A"},
        // A sequence cut off by the end of the text, and a stray byte amid Cyrillic.
        {"A\xF0\x9F\x98", "A" + R, "A?"},
        {"\xD0\x96\xD1x", "\xD0\x96" + R + "x", "\xC6?x"},
        {"\xF5\xF8\xFE\xC1\xBF", times(R, 5), "?????"},
        // Only the bytes before the first NUL count.
        {"ab\0cd"s, "ab", "ab"},
        {"\0\xD0\x96"s, "", ""},
        {"\xE2\x82\0\xAC"s, R, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        // The system's code page: UTF-8 on Linux, Windows-1251 where the tests run on Windows.
        EXPECT_EQ(utf8ToAnsi(c.input), isUtf8CodePage(kSystemCodePage) ? c.utf8 : c.cp1251);
        EXPECT_EQ(utf8ToAnsi(c.input, "UTF-8"), c.utf8);
        EXPECT_EQ(utf8ToAnsi(c.input, "CP1251"), c.cp1251);
    }
}

TEST(Utf8ToAnsi, StrayByteIsFoundAtEveryPositionOfALongAsciiRun) {
    for (std::size_t at = 0; at < 40; ++at) {
        std::string input(40, 'a');
        input[at] = '\x80';
        std::string expected = input;
        expected.replace(at, 1, R);
        EXPECT_EQ(utf8ToAnsi(input, "UTF-8"), expected) << "stray byte at " << at;
        input[at] = '\0';
        EXPECT_EQ(utf8ToAnsi(input, "UTF-8"), std::string(at, 'a')) << "NUL at " << at;
    }
}

TEST(Utf8ToAnsi, UnknownCodePageKeepsAsciiAndMarksTheRest) {
    EXPECT_EQ(utf8ToAnsi("a\xD0\x96\xE2\x82\xAC\x80z", "NO-SUCH-CODE-PAGE"), "a???z");
}

} // namespace
} // namespace lovidar
