#include "extract/html_entities.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

TEST(HtmlEntitiesTest, DecodesReferencesAndKeepsTheRest) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"eight by", "eight by"}, // the text ends right after whole runs of eight bytes
        {"&lt;sixteen bytes ending&gt;", "<sixteen bytes ending>"},
        {"&lt;sixteen bytes plain", "<sixteen bytes plain"},
        {"&quot;&amp;&#39;&lt;&gt;&apos;", "\"&'<>'"},
        {"&#34;&#x22;&#X22;&#0034;", "\"\"\"\""},
        {"&#1082;&#x1F600;", "\xD0\xBA\xF0\x9F\x98\x80"},
        {"&#0;|&#xD800;|&#x110000;|&#99999999999999;",
         "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
        {"&nbsp;&copy;", "&nbsp;&copy;"}, // only the references JSON needs
        {"&amp &#34 &#; &#x; &#12a; &QUOT;", "&amp &#34 &#; &#x; &#12a; &QUOT;"},
        {"a & b &", "a & b &"},
        {"&&amp;", "&&"},
        {"&amp;quot;", "&quot;"},                               // decoded once
        {"&#00000000000000000034;", "&#00000000000000000034;"}, // too long to be a reference
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeHtmlEntities(c.input), c.expected) << c.input;
    }
}

// Where a byte of the decoded text comes from, for telling the place of a fault in the text.
TEST(HtmlEntitiesTest, SourceOffsetOfADecodedByte) {
    const std::string text = "a&quot;b&#x1F600;c&x;";
    const struct {
        std::size_t decoded;
        std::size_t source;
    } cases[] = {
        {0, 0},   {1, 1},   {2, 7},            // a " b: the quote from its reference
        {3, 8},   {4, 8},   {6, 8},   {7, 17}, // each byte of the emoji from its reference; c
        {8, 18},  {9, 19},  {10, 20},          // "&x;" stands as it is
        {11, 21}, {99, 21},                    // the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(htmlEntitiesSourceOffset(text, c.decoded), c.source) << c.decoded;
    }
}

} // namespace
} // namespace lovidar
