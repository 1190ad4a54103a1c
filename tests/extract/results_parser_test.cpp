/*
 * Runs whole pages of the old layout through parseResultsPage and compares what it delivers. A
 * result block runs from its data-bem marker to the next apostrophe; the img_href values inside
 * are percent-decoded and then delivered or, when they hold control bytes, rejected. The first
 * test sees deliveries alone, the second both kinds.
 */
#include "extract/results_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lovidar {
namespace {

using namespace std::string_literals;
using Addresses = std::vector<std::string>;

// Keeps deliveries in call order and with repeats, so a comparison also catches a changed order or
// a dropped duplicate.
Addresses parse(std::string_view page) {
    Addresses delivered;
    parseResultsPage(page, [&](std::string address) { delivered.push_back(std::move(address)); });
    return delivered;
}

// More than one img_href in a block counts: in the second row the first block gives one address,
// the second none, the third two, one of them nested under "more", and the last, with no closing
// apostrophe, none. JSON escapes and HTML references stay in the value; percent-decoding alone
// turns big+cat%21 into "big cat!".
TEST(ResultsParserTest, OldLayoutPages) {
    const struct {
        const char* what;
        std::string page;
        Addresses expected;
    } cases[] = {
        {"one result",
         R"(A data-bem='{"serp-item":{"id":"a1","img_href":"//host/cats/big+cat%21.jpg","w":800}}' B)",
         {"//host/cats/big cat!.jpg"}},
        {"three results, the last unterminated",
         R"(A data-bem='{"serp-item":{"img_href":"//host/1.jpg"}}' B data-bem='{"serp-item":{"n":1}}' C )"
         R"(data-bem='{"serp-item":{"img_href":"\/\/host\/2.png","more":{"img_href":"//host/1.jpg"}}}' D )"
         R"(data-bem='{"serp-item":{"img_href":"//host/3.jpg"}})",
         {"//host/1.jpg", R"(\/\/host\/2.png)", "//host/1.jpg"}},
        {"empty page", "", {}},
        {"no result block", R"(<div data-bem='{"other":{"img_href":"//a"}}'>)", {}},
        {"markers in other letter cases",
         R"(DATA-BEM='{"serp-item":{"img_href":"//a"}}' data-bem='{"serp-item":{"IMG_HREF":"//b"}}')",
         {}},
        {"empty value", R"(data-bem='{"serp-item":{"img_href":""}}')", {""}},
        {"entities stand as they are",
         R"(data-bem='{"serp-item":{"img_href":"//h/a.jpg?x=1&amp;y=2"}}')",
         {"//h/a.jpg?x=1&amp;y=2"}},
        {"same address on two results",
         R"(data-bem='{"serp-item":{"img_href":"//a"}}' data-bem='{"serp-item":{"img_href":"//a"}}')",
         {"//a", "//a"}},
        {"apostrophe in the data ends the block early",
         R"(data-bem='{"serp-item":{"title":"it's","img_href":"//lost"}}' )"
         R"(data-bem='{"serp-item":{"img_href":"//kept"}}')",
         {"//kept"}},
        {"block right after the previous one",
         R"(data-bem='{"serp-item":{"img_href":"//a"}}'data-bem='{"serp-item":{"img_href":"//b"}}')",
         {"//a", "//b"}},
        {"value without its closing quote inside the block",
         R"(data-bem='{"serp-item":{"img_href":"//a}}' "x")",
         {}},
        {"NUL bytes make no address",
         "data-bem='{\"serp-item\":{\"img_href\":\"//a\0b%00\"}}'"s,
         {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.page), c.expected) << c.what;
    }
}

// The check runs on decoded bytes: %0D%0A is rejected as CR LF, and so are %7F and a raw 0x1F.
// Bytes from 0x80 up pass, even the last 0x80 of the second value, which is no valid UTF-8.
TEST(ResultsParserTest, DecodedAddressesWithControlBytesAreNoResults) {
    const std::string values[] = {
        "//h/a%0D%0Ab.jpg", "//h/ok%20%C3%A9%80.jpg", "%1B]0;PWNED%07%1B[2J", "//h/%7F",
        "//h/\x1F",         "//h/tab\t.jpg",          "//h/fine+%7E.jpg",
    };
    std::string page;
    for (const std::string& value : values) {
        page += R"(data-bem='{"serp-item":{"img_href":")" + value + R"("}}' )";
    }
    Addresses delivered;
    Addresses rejected;
    // The first sink takes the images, the second the rejected addresses; an old-layout image
    // comes without alternates.
    parseResultsPage(page, PageSinks{[&](PageImage image) {
                                         EXPECT_TRUE(image.alternates.empty());
                                         delivered.push_back(image.address);
                                     },
                                     [&](std::string address) { rejected.push_back(address); }});
    EXPECT_EQ(delivered, (Addresses{"//h/ok \xC3\xA9\x80.jpg", "//h/fine ~.jpg"}));
    EXPECT_EQ(rejected, (Addresses{"//h/a\r\nb.jpg", "\x1b]0;PWNED\a\x1b[2J", "//h/\x7f",
                                   "//h/\x1f", "//h/tab\t.jpg"}));
}

} // namespace
} // namespace lovidar
