#include "extract/results_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lovidar {
namespace {

using namespace std::string_literals;
using Addresses = std::vector<std::string>;

Addresses parse(std::string_view page) {
    Addresses delivered;
    parseResultsPage(page, [&](std::string address) { delivered.push_back(std::move(address)); });
    return delivered;
}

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
        {"NUL bytes pass through",
         "data-bem='{\"serp-item\":{\"img_href\":\"//a\0b%00\"}}'"s,
         {"//a\0b\0"s}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.page), c.expected) << c.what;
    }
}

} // namespace
} // namespace lovidar
