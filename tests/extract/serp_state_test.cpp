#include "extract/serp_state.h"

#include "extract/results_parser.h"
#include "extract/serp_state_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lovidar {
namespace {

using namespace lovidar::testing;
using Addresses = std::vector<std::string>;

TEST(SerpStateTest, OneAddressPerEntityInPageOrder) {
    const struct {
        const char* what;
        std::vector<std::string> entities;
        Addresses expected;
    } cases[] = {
        {"origUrl in page order, not sorted by id",
         {entityJson("z9", "https://z/9.jpg", {{"https://dup/z", 10, 10}}, {}),
          entityJson("a1", "https://a/1.jpg", {}, {}), entityJson("m5", "https://m/5.jpg", {}, {})},
         {"https://z/9.jpg", "https://a/1.jpg", "https://m/5.jpg"}},
        {"largest image among dups and preview when origUrl is absent",
         {entityJson("1", std::nullopt,
                     {{"https://d/small", 100, 100}, {"https://d/big", 800, 600}},
                     {{"https://p/mid", 640, 480}}),
          entityJson("2", std::nullopt, {{"https://d/a", 300, 300}},
                     {{"https://p/b", 2000, 1000}})},
         {"https://d/big", "https://p/b"}},
        {"empty origUrl counts as absent",
         {entityJson("1", "", {{"https://d/1", 1, 1}}, {})},
         {"https://d/1"}},
        {"equal areas: the first, dups before preview",
         {entityJson("1", std::nullopt, {{"https://d/1", 200, 100}, {"https://d/2", 100, 200}},
                     {{"https://p/3", 50, 400}})},
         {"https://d/1"}},
        {"entities with neither give nothing",
         {entityJson("1", std::nullopt, {}, {}), entityJson("2", "https://o/2", {}, {}),
          entityJson("3", std::nullopt, {{"", 900, 900}}, {})},
         {"https://o/2"}},
        {"addresses stay as JSON decodes them, with no percent-decoding",
         {entityJson("1", R"(https:\/\/h\/a%20b+c.jpg?x=1&y=\u043a)", {}, {})},
         {"https://h/a%20b+c.jpg?x=1&y=\xD0\xBA"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serpStateAddresses(stateJson(c.entities)), c.expected) << c.what;
    }
}

TEST(SerpStateTest, ImagesWithoutUsableSizes) {
    const std::string entity =
        R"("1":{"viewerData":{"dups":[7,{"url":"https://d/no-size"},{"url":5,"w":9,"h":9},)"
        R"({"url":"https://d/bad-size","w":"900","h":-4}],"preview":{"url":"https://p/x"}}})";
    EXPECT_EQ(serpStateAddresses(stateJson({entity})), Addresses{"https://d/no-size"});
}

TEST(SerpStateTest, NoAddressFromBrokenOrForeignJson) {
    const std::string good = stateJson({entityJson("1", "https://o/1", {}, {})});
    // Deep nesting anywhere, even in a member the reader does not need, refuses the state.
    std::string deep = good;
    deep.insert(1, R"("junk":)" + std::string(100'000, '[') + std::string(100'000, ']') + ",");
    const struct {
        const char* what;
        std::string json;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 3)},
        {"trailing text", good + "x"},
        {"not JSON", "{\"location\":\"/images/search/\" cats"},
        {"empty", ""},
        {"entities as a list",
         R"({"initialState":{"serpList":{"items":{"entities":[{"origUrl":"https://o/1"}]}}}})"},
        {"entities elsewhere",
         R"({"serpList":{"items":{"entities":{"1":{"origUrl":"https://o/1"}}}}})"},
        {"entity not an object",
         R"({"initialState":{"serpList":{"items":{"entities":{"1":"https://o/1"}}}}})"},
        {"deeply nested", deep},
        {"invalid UTF-8", stateJson({entityJson("1", "https://o/\xC3(", {}, {})})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serpStateAddresses(c.json), Addresses{}) << c.what;
    }
}

TEST(SerpStateTest, LargeAndModeratelyNestedStatesStillRead) {
    std::string padding = R"("pad":")" + std::string(8'000'000, 'x') + "\",";
    std::string nested = R"("nested":)" + std::string(300, '[') + std::string(300, ']') + ",";
    std::string state = stateJson({entityJson("1", "https://o/1", {}, {})});
    state.insert(1, padding + nested);
    EXPECT_EQ(serpStateAddresses(state), Addresses{"https://o/1"});
}

Addresses parse(std::string_view page) {
    Addresses delivered;
    parseResultsPage(page, [&](std::string address) { delivered.push_back(std::move(address)); });
    return delivered;
}

TEST(SerpStateTest, PagesOfTheCurrentLayout) {
    const std::string state = stateJson(
        {entityJson("b", "https://o/b.jpg?w=1&h=2", {}, {}),
         entityJson("a", std::nullopt, {{"https://d/a'1", 10, 10}}, {{"https://p/a<2>", 20, 20}})});
    const Addresses expected{"https://o/b.jpg?w=1&h=2", "https://p/a<2>"};
    std::string numericQuotes = statePage(state);
    for (std::size_t at = 0; (at = numericQuotes.find("&quot;", at)) != std::string::npos;) {
        numericQuotes.replace(at, 6, at % 2 ? "&#34;" : "&#x22;");
    }
    const std::string oldBlock = R"(data-bem='{"serp-item":{"img_href":"//old"}}')";

    const struct {
        const char* what;
        std::string page;
        Addresses expected;
    } cases[] = {
        {"entities decoded from the attribute", statePage(state), expected},
        {"numeric references for the quotes", numericQuotes, expected},
        {"single-quoted attribute", "<div data-state='" + htmlEscape(state) + "'>", expected},
        {"another element's state first",
         R"(<div data-state="{&quot;location&quot;:&quot;/video/search/&quot;}"><i data-state=x>)" +
             statePage(state),
         expected},
        {"broken JSON", statePage(state.substr(0, state.size() / 2)), {}},
        {"no state", "<html><body>nothing</body></html>", {}},
        {"unterminated attribute",
         R"(<div data-state="{&quot;location&quot;:&quot;/images/search/)",
         {}},
        {"old result blocks win", oldBlock + statePage(state), {"//old"}},
        {"old blocks, the last unterminated: still only old",
         oldBlock + R"( data-bem='{"serp-item":{"img_href":"//cut"})" + statePage(state),
         {"//old"}},
        {"only an unterminated old block: current layout",
         R"(data-bem='{"serp-item":{"img_href":"//cut"}})" + statePage(state), expected},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.page), c.expected) << c.what;
    }
}

} // namespace
} // namespace lovidar
