// The conversions between UTF-8 and a code page named as a parameter (Windows-1251 here, the
// tool's code page on a Russian Windows): what becomes of a character the code page lacks.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lovidar {
namespace {

struct Case {
    const char* what;
    std::string utf8;
    std::string question;
    std::string percent;
    std::optional<std::string> refused;
};

TEST(CodePage, CharactersTheCodePageLacksAreMarkedEncodedOrRefused) {
    const Case cases[] = {
        {"empty", "", "", "", ""},
        {"ASCII, a question mark and a percent sign of its own", "a?b%41 c", "a?b%41 c", "a?b%41 c",
         "a?b%41 c"},
        {"Cyrillic with yo", "\xD0\xBA\xD0\xBE\xD1\x82 \xD1\x91\xD0\x81", "\xEA\xEE\xF2 \xB8\xA8",
         "\xEA\xEE\xF2 \xB8\xA8", "\xEA\xEE\xF2 \xB8\xA8"},
        {"the euro sign is in Windows-1251", "\xE2\x82\xAC", "\x88", "\x88", "\x88"},
        // A best-fit converter would make "Jorg": another folder, another picture.
        {"a Latin letter the code page lacks", "J\xC3\xB6rg", "J?rg", "J%C3%B6rg", std::nullopt},
        {"Arabic", "\xD9\x82\xD8\xB7\xD8\xA9", "???", "%D9%82%D8%B7%D8%A9", std::nullopt},
        {"Chinese", "\xE4\xB8\xAD", "?", "%E4%B8%AD", std::nullopt},
        {"an emoji beyond the Basic Multilingual Plane is one character",
         "\xF0\x9F\x90\xB1\xD0\xBA", "?\xEA", "%F0%9F%90%B1\xEA", std::nullopt},
        {"the replacement character of a cleaned text", "a\xEF\xBF\xBD", "a?", "a%EF%BF%BD",
         std::nullopt},
        // Some converters drop tag characters without a word: the address would lose them.
        {"tag characters",
         "a\xF3\xA0\x80\x80"
         "b\xF3\xA0\x81\xBF",
         "a?b?", "a%F3%A0%80%80b%F3%A0%81%BF", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codePageFromUtf8(c.utf8, "CP1251", Unmappable::Question), c.question);
        EXPECT_EQ(codePageFromUtf8(c.utf8, "CP1251", Unmappable::PercentEncoded), c.percent);
        EXPECT_EQ(codePageFromUtf8(c.utf8, "CP1251", Unmappable::Refused), c.refused);
        // UTF-8 holds every character.
        for (Unmappable how :
             {Unmappable::Question, Unmappable::PercentEncoded, Unmappable::Refused})
            EXPECT_EQ(codePageFromUtf8(c.utf8, "UTF-8", how), c.utf8);
        if (c.refused) {
            EXPECT_EQ(utf8FromCodePage(*c.refused, "CP1251"), c.utf8);
        }
    }
}

TEST(CodePage, UnknownCodePageHoldsAsciiAlone) {
    const std::string text = "a\xD0\x96\xF0\x9F\x90\xB1z";
    EXPECT_EQ(codePageFromUtf8(text, "NO-SUCH-CODE-PAGE", Unmappable::Question), "a??z");
    EXPECT_EQ(codePageFromUtf8(text, "NO-SUCH-CODE-PAGE", Unmappable::PercentEncoded),
              "a%D0%96%F0%9F%90%B1z");
    EXPECT_EQ(codePageFromUtf8(text, "NO-SUCH-CODE-PAGE", Unmappable::Refused), std::nullopt);
    EXPECT_EQ(utf8FromCodePage("ab", "NO-SUCH-CODE-PAGE"), "ab");
}

TEST(CodePage, TextOfTheCodePageBecomesUtf8) {
    EXPECT_EQ(utf8FromCodePage("", "CP1251"), "");
    EXPECT_EQ(utf8FromCodePage("http://a/\xCA\xEE\xF2.jpg?q=\xB8", "CP1251"),
              "http://a/\xD0\x9A\xD0\xBE\xD1\x82.jpg?q=\xD1\x91");
    // Already UTF-8: nothing to convert, whatever the bytes.
    EXPECT_EQ(utf8FromCodePage("\xD0\x9A\xFF", "UTF-8"), "\xD0\x9A\xFF");
    EXPECT_TRUE(isUtf8CodePage("utf-8"));
    EXPECT_TRUE(isUtf8CodePage("UTF8"));
    EXPECT_FALSE(isUtf8CodePage("CP1251"));
}

} // namespace
} // namespace lovidar
