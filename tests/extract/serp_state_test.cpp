/*
 * Checks how the page state JSON of the current layout becomes results, each an address with
 * ordered fallbacks, along with rejected addresses, sizes, sources and the byte where an
 * unreadable state fails. Some tests hand JSON straight to readSerpState or serpStateAddresses;
 * others put it into a data-state attribute and call parseResultsPage, which adds the choice
 * between layouts and between several states. The fixture builds both forms, so a row states
 * little more than what differs from an ordinary page. serpStateAddresses gives one address per
 * result; candidatesOf is used where the order of the fallbacks matters.
 */
#include "extract/serp_state.h"

#include "extract/results_parser.h"
#include "extract/serp_state_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace lovidar {
namespace {

using namespace lovidar::testing;
using Addresses = std::vector<std::string>;
// Each result as its address followed by its alternates.
using Candidates = std::vector<Addresses>;

// The address goes to index 0 and the alternates follow in their own order, so one comparison
// checks both what a result leads with and what is tried after it. The other two overloads end
// here.
Candidates candidatesOf(const std::vector<PageImage>& images) {
    Candidates all;
    for (const PageImage& image : images) {
        Addresses one{image.address};
        one.insert(one.end(), image.alternates.begin(), image.alternates.end());
        all.push_back(one);
    }
    return all;
}

Candidates candidatesOf(const SerpState& state) {
    return candidatesOf(state.images);
}

// An unreadable state becomes one made-up candidate, so it cannot pass for a state that was read
// and holds no results, which gives an empty list.
Candidates candidatesOf(std::string_view stateJson) {
    const std::optional<SerpState> state = readSerpState(stateJson);
    return state ? candidatesOf(*state) : Candidates{{"no page state"}};
}

Result withOrig(std::string id) {
    return Result{.id = id, .origUrl = "https://o/" + id + ".jpg"};
}

// A non-empty origUrl wins over the copies; without it the largest w times h among dups and
// preview together does. In the second row 800*600 = 480000 beats 640*480 = 307200 and 100*100 =
// 10000, and for entity 2 the preview's 2000000 beats the dup's 90000. In the tie row 200*100,
// 100*200 and 50*400 are all 20000, so order decides.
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
    // Odd elements do not stop the read: a bare number and an entry whose url is a number are
    // passed over. A missing size and a size with a negative height are equally unusable, so the
    // earlier of the two copies is the one delivered.
    const std::string entity =
        R"("1":{"viewerData":{"dups":[7,{"url":"https://d/no-size"},{"url":5,"w":9,"h":9},)"
        R"({"url":"https://d/bad-size","w":"900","h":-4}],"preview":{"url":"https://p/x"}}})";
    EXPECT_EQ(serpStateAddresses(stateJson({entity})), Addresses{"https://d/no-size"});
}

TEST(SerpStateTest, NoAddressFromBrokenOrForeignJson) {
    const std::string good = stateJson({entityJson("1", "https://o/1", {}, {})});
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
        {"an escape that is none",
         stateJson({entityJson("1", R"(https://o/\ud83d\uzzzz)", {}, {})})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serpStateAddresses(c.json), Addresses{}) << c.what;
    }
}

TEST(SerpStateTest, LargeAndModeratelyNestedStatesStillRead) {
    std::string padding = R"("pad":")" + std::string(8'000'000, 'x') + "\",";
    std::string nested = R"("nested":)" + std::string(300, '[') + std::string(300, ']') + ",";
    std::string state = stateJson({entityJson("1", "https://o/1", {}, {})});
    // Both pieces end in a comma, so behind the opening brace they become the first two members
    // and the JSON stays valid. The reader has to pass eight million characters and 300 nested
    // lists before it reaches the results.
    state.insert(1, padding + nested);
    EXPECT_EQ(serpStateAddresses(state), Addresses{"https://o/1"});
}

// This callback form is handed the leading address of each result without its alternates: entity
// "a" in the next test has two usable pictures and yields only the larger.
Addresses parse(std::string_view page) {
    Addresses delivered;
    parseResultsPage(page, [&](std::string address) { delivered.push_back(std::move(address)); });
    return delivered;
}

// Old blocks are looked at first, and one complete block with an address is enough to leave the
// state unread, even when a later block is cut off. A lone unterminated block yields nothing, so
// the state is read after all.
TEST(SerpStateTest, PagesOfTheCurrentLayout) {
    const std::string state = stateJson(
        {entityJson("b", "https://o/b.jpg?w=1&h=2", {}, {}),
         entityJson("a", std::nullopt, {{"https://d/a'1", 10, 10}}, {{"https://p/a<2>", 20, 20}})});
    const Addresses expected{"https://o/b.jpg?w=1&h=2", "https://p/a<2>"};
    std::string numericQuotes = statePage(state);
    // The search may resume at the same offset because neither replacement contains &quot;, so
    // each round removes one and the loop ends at npos. The parity of the offset picks the decimal
    // or the hexadecimal form.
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

// Neither the element nor the position of the attribute decides which state is used, but an object
// at initialState.serpList.items.entities. Members may come in another order, and a state that
// fails this test only moves the search on to the next one.
TEST(SerpStateTest, TodaysStateIsFoundByItsContent) {
    const std::string results = todayState({withOrig("a"), withOrig("b")});
    const Addresses expected{"https://o/a.jpg", "https://o/b.jpg"};
    // The same state with other members first, "keys" after "entities", "location" first.
    const std::string reordered =
        R"({"location":"/images/search/?text=cats","x":[1,{"serpList":2}],"initialState":)"
        R"({"serpList":{"items":{"entities":{)" +
        resultJson(withOrig("a")) + "," + resultJson(withOrig("b")) +
        R"(},"keys":["a","b"]},"isFetching":false}}})";
    const std::string broken = R"(<i data-state="{&quot;serpList&quot;:">)";
    // Valid JSON with the right path, but entities is a list. Taking it for an empty result would
    // hide the real state behind it.
    const std::string emptyResults =
        R"(<i data-state="{&quot;initialState&quot;:{&quot;serpList&quot;:{&quot;items&quot;:)"
        R"({&quot;entities&quot;:[]}}}}">)";
    const struct {
        const char* what;
        std::string page;
        Addresses expected;
    } cases[] = {
        {"behind other states, one mentioning img_href, one serpList", todayPage(results),
         expected},
        {"members in another order", statePage(reordered), expected},
        {"after a state that mentions serpList but is no JSON", broken + todayPage(results),
         expected},
        {"after a state whose entities are no object", emptyResults + todayPage(results), expected},
        {"only the other states", todayPage(R"({"initialState":{"serpList":{}}})"), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.page), c.expected) << c.what;
    }
}

// A keys list both orders and selects. In the second row 7, null and the object are not strings,
// "zz" has no entity and the second "b" is a repeat, leaving b and a; c is dropped because no
// string names it. An empty list therefore shows nothing though three entities exist, while keys
// that are no list are ignored.
TEST(SerpStateTest, ResultsInTheOrderOfKeysElseOfTheEntities) {
    const std::vector<Result> results{withOrig("a"), withOrig("b"), withOrig("c")};
    const struct {
        const char* what;
        std::optional<std::string> keys;
        Addresses expected;
    } cases[] = {
        {"keys in another order",
         R"(["c","a","b"])",
         {"https://o/c.jpg", "https://o/a.jpg", "https://o/b.jpg"}},
        {"ids without an entity, repeated and not strings skipped",
         R"(["b",7,"zz",null,"b",{"id":"c"},"a"])",
         {"https://o/b.jpg", "https://o/a.jpg"}},
        {"empty keys show nothing", "[]", {}},
        {"no keys: page order",
         std::nullopt,
         {"https://o/a.jpg", "https://o/b.jpg", "https://o/c.jpg"}},
        {"keys not a list: page order",
         R"({"0":"c"})",
         {"https://o/a.jpg", "https://o/b.jpg", "https://o/c.jpg"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serpStateAddresses(todayState(results, c.keys)), c.expected) << c.what;
    }
    // A repeated entity keeps the place of its first appearance and takes the later value.
    const std::string repeated =
        R"({"initialState":{"serpList":{"items":{"entities":{"a":{"origUrl":"https://o/1"},)"
        R"("b":{"origUrl":"https://o/2"},"a":{"origUrl":"https://o/3"}}}}}})";
    // Entity "a" keeps its place before "b" but carries the address ending in 3 from its second
    // appearance.
    EXPECT_EQ(serpStateAddresses(repeated), (Addresses{"https://o/3", "https://o/2"}));
}

// A result leads with img_href, or with origUrl when that is missing or empty, then come the
// copies by falling area, the image string and viewerData.thumb. In the first row origUrl does not
// even follow as a fallback, because img_href took its place.
TEST(SerpStateTest, CandidatesOfAResultBestFirst) {
    const std::string thumb1 = "//avatars.mds.yandex.net/i?id=1&n=13";
    const std::string thumb2 = "//avatars.mds.yandex.net/i?id=2&n=13";
    // The areas are 10000 and 480000 here, 307200 and 480000 in preview. The two of 480000 tie and
    // the dups' copy goes first, which gives d/big, p/big, p/mid, d/small in the first row.
    const std::vector<Image> dups{{"https://d/small.jpg", 100, 100},
                                  {"https://d/big.jpg", 800, 600}};
    const std::vector<Image> preview{{"https://p/mid.jpg", 640, 480},
                                     {"https://p/big.jpg", 600, 800}};
    const struct {
        const char* what;
        Result result;
        Candidates expected;
    } cases[] = {
        {"every source",
         {"1", "https://o/href.jpg", "https://o/orig.jpg", dups, preview, thumb1, thumb2},
         {{"https://o/href.jpg", "https://d/big.jpg", "https://p/big.jpg", "https://p/mid.jpg",
           "https://d/small.jpg", "https:" + thumb1, "https:" + thumb2}}},
        {"origUrl without img_href",
         {"1", std::nullopt, "https://o/orig.jpg", dups, {}},
         {{"https://o/orig.jpg", "https://d/big.jpg", "https://d/small.jpg"}}},
        {"origUrl after an empty img_href",
         {"1", "", "https://o/orig.jpg"},
         {{"https://o/orig.jpg"}}},
        {"no original: the largest copy",
         {"1", std::nullopt, std::nullopt, {}, preview, thumb1},
         {{"https://p/big.jpg", "https://p/mid.jpg", "https:" + thumb1}}},
        {"only the thumbnail string",
         {"1", std::nullopt, std::nullopt, {}, {}, thumb1},
         {{"https:" + thumb1}}},
        {"only viewerData.thumb",
         {"1", std::nullopt, std::nullopt, {}, {}, std::nullopt, thumb2},
         {{"https:" + thumb2}}},
        {"repeats dropped, also once made absolute",
         {"1",
          "https://h/x.jpg",
          std::nullopt,
          {{"//h/x.jpg", 9, 9}, {"https://h/y.jpg", 5, 5}},
          {{"https://h/y.jpg", 9, 9}},
          thumb1,
          "https:" + thumb1},
         {{"https://h/x.jpg", "https://h/y.jpg", "https:" + thumb1}}},
        {"only http and https, in any letter case",
         {"1",
          "ftp://h/a.jpg",
          std::nullopt,
          {{"data:image/png;base64,AAAA", 9, 9},
           {"/images/b.jpg", 8, 8},
           {"HTTP://H/C.JPG", 7, 7},
           {"javascript:alert(1)", 6, 6},
           {"http:/h/d.jpg", 5, 5},
           {"Https://h/e.jpg", 4, 4}},
          {},
          "about:blank"},
         {{"HTTP://H/C.JPG", "Https://h/e.jpg"}}},
        {"nothing usable: no result", {"1", "", "", {{"", 9, 9}}, {}, "", "mailto:x"}, {}},
    };
    for (const auto& c : cases) {
        // The neighbours on both sides show that an odd result affects only itself: the last row
        // expects just the two of them, with no empty entry between.
        const std::string state = todayState({withOrig("before"), c.result, withOrig("after")});
        Candidates expected{{"https://o/before.jpg"}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back({"https://o/after.jpg"});
        EXPECT_EQ(candidatesOf(state), expected) << c.what;
    }
}

// Numbers written as text count, so "800" by "600" ranks as 480000. The products for huge and max,
// 1e600 and 1e601, are both beyond a double, so they rank as equal and stay in page order although
// max is larger. The big integer times 2 is about 3.7e19 and comes next. A missing, negative or
// zero side, or text such as "8x", makes a size unusable; these copies go last, in page order, but
// are not dropped.
TEST(SerpStateTest, CopiesBySizeWithUnusableSizesLast) {
    const std::string state =
        R"({"initialState":{"serpList":{"items":{"entities":{"1":{"viewerData":{"dups":[)"
        R"({"url":"https://d/none"},{"url":"https://d/text","w":"800","h":"600"},)"
        R"({"url":"https://d/negative","w":-800,"h":600},{"url":"https://d/zero","w":0,"h":9},)"
        R"({"url":"https://d/huge","w":1e300,"h":1e300},{"url":"https://d/small","w":10,"h":10},)"
        R"({"url":"https://d/junk","w":"8x","h":true},{"url":"https://d/max","w":1e300,"h":1e301},)"
        R"({"url":"https://d/big-int","w":18446744073709551615,"h":2}],)"
        R"("preview":[{"url":"https://p/text","w":"600","h":"800"}]}}}}}}})";
    EXPECT_EQ(candidatesOf(state),
              (Candidates{{"https://d/huge", "https://d/max", "https://d/big-int", "https://d/text",
                           "https://p/text", "https://d/small", "https://d/none",
                           "https://d/negative", "https://d/zero", "https://d/junk"}}));
}

// The sizes a page gives its copies go with their addresses, also to a result's own address
// when it is one of its copies; thumbnails and copies without a usable size have none.
TEST(SerpStateTest, SizesOfTheCandidatesAreTold) {
    // The fixture writes 320 by 240 beside the thumbnail's url, and 230 by 153 beside a site's,
    // yet neither may be told as a size. The copy with width -5 stays silent too.
    const Result result{"1",
                        "https://h/own.jpg",
                        std::nullopt,
                        {{"https://h/own.jpg", 1600, 1200}, {"https://h/wide.jpg", 4000, 100}},
                        {{"https://h/noisy.jpg", -5, 10}},
                        std::nullopt,
                        "//thumb/1"};
    const std::vector<Site> sites{{"https://s1/cat.jpg", 800, 600, "//thumb/s1"}};
    using Sizes = std::vector<std::tuple<std::string, double, double>>;
    Sizes told;
    // The sinks go by position: results, rejected addresses, copies of the searched picture,
    // sizes. The size sink writes into told for both pages, which is why the list is cleared
    // between them.
    const PageSinks sinks{
        [](PageImage) {},
        {},
        [](PageImage) {},
        [&](const std::string& address, double w, double h) { told.emplace_back(address, w, h); }};
    parseResultsPage(todayPage(todayState({result})), sinks);
    EXPECT_EQ(told, (Sizes{{"https://h/own.jpg", 1600, 1200}, {"https://h/wide.jpg", 4000, 100}}));
    told.clear();
    parseResultsPage(todayPage(byPictureState({}, sites, {}, "{}")), sinks);
    EXPECT_EQ(told, (Sizes{{"https://s1/cat.jpg", 800, 600}}));
}

// Result 1 loses its own address and two copies and is led by ok.jpg. Result 2 loses both of its
// candidates and disappears. Result 3 stays, because %0A is three plain characters here: state
// addresses are not percent-decoded, whereas an old-layout value would have become a line feed and
// been rejected.
TEST(SerpStateTest, CandidatesWithControlBytesAreRejected) {
    const std::string state =
        R"({"initialState":{"serpList":{"items":{"entities":{)"
        R"("1":{"viewerData":{"img_href":"https://h/\u001b]0;PWNED\u0007\u001b[2J.jpg",)"
        R"("dups":[{"url":"https://d/a\r\nb.jpg","w":9,"h":9},{"url":"https://d/ok.jpg"},)"
        R"({"url":"https://d/del\u007f.jpg"}]}},)"
        R"("2":{"origUrl":"https://o/tab\t.jpg","image":"//t/\u0000"},)"
        R"("3":{"origUrl":"https://o/fine%0A.jpg"}}}}}})";
    const std::optional<SerpState> read = readSerpState(state);
    ASSERT_TRUE(read);
    EXPECT_EQ(candidatesOf(*read), (Candidates{{"https://d/ok.jpg"}, {"https://o/fine%0A.jpg"}}));
    // Rejects are collected over the whole state in candidate order. The last one needs an
    // explicit length, ten characters plus the NUL, since a plain literal would end at the NUL.
    EXPECT_EQ(read->rejected, (Addresses{"https://h/\x1b]0;PWNED\a\x1b[2J.jpg",
                                         "https://d/a\r\nb.jpg", "https://d/del\x7f.jpg",
                                         "https://o/tab\t.jpg", std::string("https://t/\0", 11)}));
}

// Here readSerpState returns no value at all, which differs from an empty entities object: that is
// a page state with no images. Of repeated members the last counts, so a sound initialState
// followed by 5, or an entities object followed by a list, is no page state either.
TEST(SerpStateTest, OtherShapesAreNoPageState) {
    const std::string good = todayState({withOrig("a")});
    const std::string cases[] = {
        "[]",
        R"({"initialState":[]})",
        R"({"initialState":{"serpList":"x"}})",
        R"({"initialState":{"serpList":{"items":null}}})",
        R"({"initialState":{"serpList":{"items":{"keys":["a"]}}}})",
        R"({"initialState":{"serpList":{"items":{"entities":"a"}}}})",
        good.substr(0, good.size() - 1) + R"(,"initialState":5})", // the later member counts
        R"({"initialState":{"serpList":{"items":{"entities":{},"entities":[]}}}})",
    };
    for (const std::string& json : cases) {
        EXPECT_FALSE(readSerpState(json)) << json;
    }
    const std::optional<SerpState> empty =
        readSerpState(R"({"initialState":{"serpList":{"items":{"entities":{}}}}})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->images.empty());
}

TEST(SerpStateTest, ReadPastWhatBrowsersRead) {
    const std::string fffd = "\xEF\xBF\xBD";
    // At 200000 levels a reader that calls itself once per level would risk running out of stack.
    // The nesting stands both before and after the address, so it has to be passed, not merely
    // ignored at the end.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // A side that is itself beyond a double, such as 1e999 or a 1 with 400 zeros, makes the size
    // unusable, and a 10 by 10 copy goes ahead of it. That differs from sides of 1e300, which are
    // finite and rank first though their product overflows.
    const struct {
        const char* what;
        std::string entity;
        Candidates expected;
    } cases[] = {
        {"a title cut mid-emoji",
         R"("1":{"snippet":{"title":"Кот \ud83d"},"origUrl":"https://o/1.jpg"})",
         {{"https://o/1.jpg"}}},
        {"lone surrogates in an address",
         R"("1":{"origUrl":"https://o/\ud83d.jpg","image":"//t/\ude00\ud83d\ud83d\ude00\ud83d\/x"})",
         {{"https://o/" + fffd + ".jpg",
           "https://t/" + fffd + fffd + "\xF0\x9F\x98\x80" + fffd + "/x"}}},
        {"sizes beyond a double's range sort last",
         R"("1":{"viewerData":{"dups":[{"url":"https://d/inf","w":1e999,"h":10},)"
         R"({"url":"https://d/small","w":10,"h":10},{"url":"https://d/minus","w":-1e999,"h":1},)"
         R"({"url":"https://d/huge","w":"1e999","h":2},)"
         R"({"url":"https://d/long","w":1)" +
             std::string(400, '0') + R"(,"h":1}]},"pos":-1e999})",
         {{"https://d/small", "https://d/inf", "https://d/minus", "https://d/huge",
           "https://d/long"}}},
        {"bytes that are no UTF-8, as a browser decodes the page",
         "\"1\":{\"snippet\":{\"title\":\"\xD0\x9A\xFF\xD0\"},\"origUrl\":\"https://o/"
         "\xC3(\xE2\x82.jpg\"}",
         {{"https://o/" + fffd + "(" + fffd + ".jpg"}}},
        {"deep nesting beside the result",
         R"("1":{"junk":)" + deep + R"(,"origUrl":"https://o/1.jpg","more":{"a":)" + deep + "}}",
         {{"https://o/1.jpg"}}},
    };
    for (const auto& c : cases) {
        // A sound second result follows each odd one, so a reader that stops at the oddity, or
        // swallows what comes after it, fails the row.
        const std::string state = R"({"initialState":{"serpList":{"items":{"entities":{)" +
                                  c.entity + R"(,"2":{"origUrl":"https://o/2.jpg"}}}}}})";
        Candidates expected = c.expected;
        expected.push_back({"https://o/2.jpg"});
        EXPECT_EQ(candidatesOf(state), expected) << c.what;
    }
}

// A result that carries many copies offers its 64 largest, as a full sort would order them.
TEST(SerpStateTest, AResultKeepsItsLargestCopies) {
    struct Offered {
        std::string url;
        int area;
        bool inDups;
    };
    std::vector<Offered> all;
    std::string dups;
    std::string preview;
    for (int n = 0; n < 3000; ++n) {
        // 7919 leaves 419 modulo 500, which shares no factor with 500, so each run of 500 numbers
        // takes each area from 0 to 499 once and the 3000 copies take it six times. With a height
        // of 1 the width is the area.
        const int area = (n * 7919) % 500; // each area many times, in scrambled order
        const std::string url = "https://d/" + std::to_string(n);
        std::string& list = n % 3 ? dups : preview;
        list += (list.empty() ? R"({"url":")" : R"(,{"url":")") + url + R"(","w":)" +
                std::to_string(area) + R"(,"h":1})";
        all.push_back({url, area, n % 3 != 0});
    }
    // Copies of equal size keep their order: the dups' first, then preview's.
    std::stable_partition(all.begin(), all.end(), [](const Offered& o) { return o.inDups; });
    // Both this sort and the partition before it must be stable, or the order within the six
    // copies of one area would be lost.
    std::stable_sort(all.begin(), all.end(),
                     [](const Offered& a, const Offered& b) { return a.area > b.area; });
    Addresses expected{"https://o/1.jpg"};
    // The limit falls inside a tie. Areas 499 down to 490 fill 60 places, and four are left for
    // the six copies of area 489: its four from dups fit, its two from preview do not. The
    // result's own address and its thumbnail are not counted in the 64, so 66 candidates are
    // expected.
    for (std::size_t i = 0; i < 64; ++i) {
        expected.push_back(all[i].url);
    }
    expected.push_back("https://t/1");
    const std::string state =
        R"({"initialState":{"serpList":{"items":{"entities":{"1":{"origUrl":"https://o/1.jpg",)"
        R"("image":"//t/1","viewerData":{"dups":[)" +
        dups + R"(],"preview":[)" + preview + "]}}}}}}}";
    EXPECT_EQ(candidatesOf(state), Candidates{expected});
}

// An address holding &amp; is offered twice, the decoded form first and the written form as a
// fallback right after it. Decoding happens once, so &amp;amp; becomes &amp; and no further. In
// the last row the decoded form of the copy repeats img_href, so only its written form is added.
TEST(SerpStateTest, AmpersandEntitiesAreReadAsABrowserReadsThem) {
    const std::string sqp =
        "https://i.ytimg.com/vi/Xq9/maxresdefault.jpg?sqp=-oaymwEmCIAKENAF8quKqQMa8AEB";
    const struct {
        const char* what;
        Result result;
        Candidates expected;
    } cases[] = {
        {"origUrl",
         {.id = "1",
          .origUrl = sqp + "&amp;rs=AOn4CLB",
          .image = "//avatars.mds.yandex.net/i?id=5&n=13"},
         {{sqp + "&rs=AOn4CLB", sqp + "&amp;rs=AOn4CLB",
           "https://avatars.mds.yandex.net/i?id=5&n=13"}}},
        {"img_href and a copy",
         {.id = "1",
          .imgHref = "https://h/a.jpg?x=1&amp;y=2&amp;z=3",
          .dups = {{"//d/b.jpg?p=1&amp;q=2", 800, 600}}},
         {{"https://h/a.jpg?x=1&y=2&z=3", "https://h/a.jpg?x=1&amp;y=2&amp;z=3",
           "https://d/b.jpg?p=1&q=2", "https://d/b.jpg?p=1&amp;q=2"}}},
        {"read once, as HTML is",
         {.id = "1", .origUrl = "https://h/a?x=1&amp;amp;y=2"},
         {{"https://h/a?x=1&amp;y=2", "https://h/a?x=1&amp;amp;y=2"}}},
        {"the read form given already",
         {.id = "1",
          .imgHref = "https://h/a?x&y",
          .origUrl = "https://h/a?x&amp;y",
          .dups = {{"https://h/a?x&amp;y", 9, 9}}},
         {{"https://h/a?x&y", "https://h/a?x&amp;y"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(candidatesOf(todayState({c.result})), c.expected) << c.what;
    }
}

TEST(SerpStateTest, SearchByPicture) {
    // The original comes from the link's img_url, decoded exactly once: "a+b 100%" is written
    // there as a%2Bb%20100%25, and a second decoding would spoil the plus and the percent sign.
    // Without an original, or with one that is not http or https, the thumbnail leads, so none of
    // the five pictures is lost.
    const std::vector<Similar> similar{
        {"https://cats.example/рыжий/1.jpg?size=large&v=2",
         "//avatars.mds.yandex.net/i?id=a1&n=13"},
        {std::nullopt, "//avatars.mds.yandex.net/i?id=a2&n=13", "Без ссылки"},
        {"http://old.example/a+b 100%.png", "//avatars.mds.yandex.net/i?id=a3&n=13"},
        {"https://yt.example/vi/x.jpg?sqp=aa&amp;rs=bb", "//avatars.mds.yandex.net/i?id=a4&n=13"},
        {"ftp://nowhere/x.jpg", "//avatars.mds.yandex.net/i?id=a5&n=13"},
    };
    const std::vector<Site> sites{
        {"https://s1.example/cat-800.jpg", 800, 600, "//avatars.mds.yandex.net/i?id=s1&n=13"},
        {"https://s2.example/cat-1920.jpg", 1920, 1080, "//avatars.mds.yandex.net/i?id=s2&n=13"},
        {"https://s3.example/cat-small.jpg", 320, 240, "//avatars.mds.yandex.net/i?id=s3&n=13"},
        {"https://s4.example/cat-4k.jpg", 3840, 2160, "//avatars.mds.yandex.net/i?id=s4&n=13"},
    };
    const std::vector<Site> sitesList{sites[3], sites[0]};
    // Copies from the sites, the sites list and the other sizes are pooled. Two entries of
    // sitesList and the first large_dups entry repeat known addresses, which leaves seven: areas
    // 8294400, 3000000 (given as text), 2073600, 480000, 76800 and 8000, then the one without a
    // size.
    const std::string otherSizes =
        R"({"small_dups":[{"url":"https://o.example/s.jpg","w":100,"h":80}],"medium_dups":[],)"
        R"("large_dups":[{"url":"https://s4.example/cat-4k.jpg","w":3840,"h":2160},)"
        R"({"url":"https://o.example/l.jpg","w":"2000","h":"1500"},{"url":"//o.example/nosize.jpg"}]})";
    const std::optional<SerpState> read =
        readSerpState(byPictureState(similar, sites, sitesList, otherSizes));
    ASSERT_TRUE(read);
    EXPECT_EQ(candidatesOf(*read), (Candidates{
                                       {"https://cats.example/рыжий/1.jpg?size=large&v=2",
                                        "https://avatars.mds.yandex.net/i?id=a1&n=13"},
                                       {"https://avatars.mds.yandex.net/i?id=a2&n=13"},
                                       {"http://old.example/a+b 100%.png",
                                        "https://avatars.mds.yandex.net/i?id=a3&n=13"},
                                       {"https://yt.example/vi/x.jpg?sqp=aa&rs=bb",
                                        "https://yt.example/vi/x.jpg?sqp=aa&amp;rs=bb",
                                        "https://avatars.mds.yandex.net/i?id=a4&n=13"},
                                       {"https://avatars.mds.yandex.net/i?id=a5&n=13"},
                                   }));
    EXPECT_EQ(candidatesOf(read->searchedCopies),
              // Every copy, largest first, before any of the service's thumbnails: a dead copy is
              // followed by the next copy, never by its thumbnail.
              (Candidates{
                  {"https://s4.example/cat-4k.jpg"},
                  {"https://o.example/l.jpg"},
                  {"https://s2.example/cat-1920.jpg"},
                  {"https://s1.example/cat-800.jpg"},
                  {"https://s3.example/cat-small.jpg"},
                  {"https://o.example/s.jpg"},
                  {"https://o.example/nosize.jpg"},
                  {"https://avatars.mds.yandex.net/i?id=s4&n=13"},
                  {"https://avatars.mds.yandex.net/i?id=s2&n=13"},
                  {"https://avatars.mds.yandex.net/i?id=s1&n=13"},
                  {"https://avatars.mds.yandex.net/i?id=s3&n=13"},
              }));
    EXPECT_TRUE(read->rejected.empty());

    // Through a page, and with only one of the two asked for.
    const std::string page = todayPage(byPictureState(similar, sites, sitesList, otherSizes));
    std::size_t results = 0;
    Addresses copies;
    parseResultsPage(page,
                     PageSinks{{}, {}, [&](PageImage image) { copies.push_back(image.address); }});
    // The copies sink is left unset here and the results sink in the call before, so a caller may
    // ask for either kind alone and still get all of it.
    parseResultsPage(page, PageSinks{[&](PageImage) { ++results; }, {}});
    EXPECT_EQ(copies.size(), 11u); // seven copies, four thumbnails
    EXPECT_EQ(results, 5u);
}

// Where each picture was found: viewerData's snippet first, what it lacks from the entity's
// own; on a search by picture the similar picture's and the site's own.
TEST(SerpStateTest, WhereEachPictureWasFound) {
    // The fallback works field by field: entity 1 takes title and url from viewerData's snippet
    // and only the domain, missing there, from its own. A field found in neither place stays
    // empty, like the url of entity 2.
    const std::string state =
        R"({"initialState":{"serpList":{"items":{"entities":{)"
        R"("1":{"snippet":{"title":"Own","url":"https://own.example/","domain":"own.example"},)"
        R"("viewerData":{"img_href":"https://i/1.jpg","snippet":{"title":"Кот \"рыжий\"",)"
        R"("url":"https://page.example/cat"}}},)"
        R"("2":{"origUrl":"https://i/2.jpg","snippet":{"title":"Only own","domain":"two.example"}},)"
        R"("3":{"origUrl":"https://i/3.jpg"}}}}}})";
    const std::optional<SerpState> read = readSerpState(state);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->images.size(), 3u);
    EXPECT_EQ(read->images[0].source,
              (PictureSource{"Кот \"рыжий\"", "https://page.example/cat", "own.example"}));
    EXPECT_EQ(read->images[1].source, (PictureSource{"Only own", "", "two.example"}));
    EXPECT_EQ(read->images[2].source, PictureSource{});

    const Site site{"https://s1.example/cat-800.jpg", 800, 600, "//avatars.example/i?id=s1"};
    const std::optional<SerpState> byPicture = readSerpState(
        byPictureState({{"https://cats.example/1.jpg", "//avatars.example/i?id=a1"}}, {site}));
    ASSERT_TRUE(byPicture);
    ASSERT_EQ(byPicture->images.size(), 1u);
    EXPECT_EQ(byPicture->images[0].source.title, Similar{}.title);
    // The copy, then its thumbnail as a result of its own, both from the site's page.
    ASSERT_EQ(byPicture->searchedCopies.size(), 2u);
    EXPECT_EQ(byPicture->searchedCopies[0].source,
              (PictureSource{site.title, "https://site.example/page?id=7", "site.example"}));
    EXPECT_EQ(byPicture->searchedCopies[1].source, byPicture->searchedCopies[0].source);
}

// Both states must equal a default SerpState, so nothing may appear among the images, the copies
// or the rejects. The second has none of the by-picture members, and their absence must not make
// the state unreadable.
TEST(SerpStateTest, SearchByPictureWithNothingBesideTheEmptyList) {
    for (
        const std::string& state :
        {byPictureState({}, {}),
         std::string(
             R"({"initialState":{"serpList":{"items":{"keys":[],"entities":{},"pending":true}}}})")}) {
        const std::optional<SerpState> read = readSerpState(state);
        ASSERT_TRUE(read) << state;
        EXPECT_EQ(*read, SerpState{}) << state;
    }
    // A list with results is read as it is, whatever stands beside it.
    std::string both = todayState({withOrig("a")});
    // The inserted member ends in a comma and lands beside serpList, where a search by picture
    // carries it. Its picture would be usable, yet it must not be added to a list that has
    // results.
    both.insert(both.find(R"("footer")"),
                R"("cbirSimilar":{"thumbs":[{"imageUrl":"//t/1","linkUrl":"/s?img_url=x"}]},)");
    EXPECT_EQ(serpStateAddresses(both), Addresses{"https://o/a.jpg"});
}

TEST(SerpStateTest, StateAttributeNamedAsHtmlNamesIt) {
    const std::string escaped = htmlEscape(todayState({withOrig("a")}));
    const Addresses found{"https://o/a.jpg"};
    // The name matches in any letter case, with white space allowed around the equals sign, and
    // may follow a slash or the previous attribute's closing quote directly. It has to be the
    // whole name: a longer one on either side does not match. In the last row the value is the
    // bare x, so the quote after it opens nothing.
    const struct {
        std::string attribute; // before the quoted value
        Addresses expected;
    } cases[] = {
        {R"(<div data-state=")", found},
        {R"(<div DATA-STATE=")", found},
        {R"(<div class="Root"Data-State = ")", found},
        {"<div\n\tdata-state\r\n=\f\"", found},
        {R"(<div/data-state=")", found},
        {R"(<div data-state=  ')", found},
        {R"(<div xdata-state=")", {}},
        {R"(<div data-states=")", {}},
        {R"(<div data-state-x=")", {}},
        {R"(<div data_state=")", {}},
        {R"(<div data-state=x ")", {}},
    };
    for (const auto& c : cases) {
        // Each row ends in its opening quote, which is reused to close the value. The escaped JSON
        // holds neither kind of quote, so the value cannot end early.
        const char quote = c.attribute.back();
        EXPECT_EQ(parse(c.attribute + escaped + quote + "></div>"), c.expected) << c.attribute;
    }
    // The old layout's blocks keep their exact rule.
    EXPECT_EQ(parse(R"(<div DATA-BEM='{"serp-item":{"img_href":"//a"}}'>)"), Addresses{});
}

TEST(SerpStateTest, ReferencesReadWhereverTheyStand) {
    // The state is read from the attribute value as it stands; references a browser decodes
    // anywhere in it give what the decoded text gives.
    const std::string escaped = htmlEscape(todayState({withOrig("a")}));
    // Works on the escaped text, so from has to be given in escaped form and must occur in it.
    // Only its first occurrence is changed, and what is put in is not escaped again, which lets
    // the rows place references of their own.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = escaped;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const auto inString = [&](std::string_view raw) {
        return replaced("https://o/a.jpg", "https://o/" + std::string(raw));
    };
    const struct {
        const char* what;
        std::string value; // of a double-quoted attribute
        Addresses expected;
        bool unreadable = false;
    } cases[] = {
        {"an escaped quote", inString(R"(a\&quot;b.jpg)"), {"https://o/a\"b.jpg"}},
        {"an ampersand and its escape",
         inString(R"(a.jpg?x=1&amp;y=\u0026)"),
         {"https://o/a.jpg?x=1&y=&"}},
        {"an ampersand that stands for itself",
         inString("a.jpg?x=1&y=2"),
         {"https://o/a.jpg?x=1&y=2"}},
        {"a letter beyond ASCII",
         inString("&#1082;&#x1F431;.jpg"),
         {"https://o/\xD0\xBA\xF0\x9F\x90\xB1.jpg"}},
        {"a backslash", inString("&#92;u0041.jpg"), {"https://o/A.jpg"}},
        {"a digit of an escape", inString(R"(\u00&#52;1.jpg)"), {"https://o/A.jpg"}},
        {"an escaped backslash", inString(R"(\&#92;.jpg)"), {"https://o/\\.jpg"}},
        {"a quote that closes the string",
         replaced("https://o/a.jpg&quot;", "https://o/a.jpg&#x22;"),
         {"https://o/a.jpg"}},
        {"white space and a bracket between values",
         replaced("&quot;entities&quot;:{", "&quot;entities&quot;&#32;:&#x7b;"),
         {"https://o/a.jpg"}},
        {"a line break in a string", inString("a&#10;.jpg"), {}, true},
    };
    for (const auto& c : cases) {
        const std::string page = R"(<div data-state=")" + c.value + R"("></div>)";
        Addresses delivered;
        const PageRead read = parseResultsPage(
            page, PageSinks{[&](PageImage image) { delivered.push_back(image.address); }, {}});
        EXPECT_EQ(delivered, c.expected) << c.what;
        EXPECT_EQ(read.stateUnreadableAt.has_value(), c.unreadable) << c.what;
    }
    // Raw quotes in a single-quoted attribute, the JSON not escaped at all.
    EXPECT_EQ(parse("<div data-state='" + todayState({withOrig("a")}) + "'>"),
              Addresses{"https://o/a.jpg"});
}

TEST(SerpStateTest, AStateThatIsNoJsonIsToldWithItsByte) {
    const std::string good = todayState({withOrig("a")});
    const std::string cut = good.substr(0, good.size() - 1);
    // The fault is reported as an offset into the page, not into the decoded JSON. Here tru starts
    // at byte 56 of the JSON; the ten quotes before it grow by five bytes each, making 106, and
    // the 12 bytes of head plus the 17 up to the value give 135.
    const std::string junk = R"({"initialState":{"serpList":{"items":{"entities":{},"x":tru}}}})";
    const std::string noResults = R"({"initialState":{"serpList":{"items":{"entities":{}}}}})";
    const auto attribute = [](const std::string& state) {
        return R"(<div data-state=")" + htmlEscape(state) + R"("></div>)";
    };
    const std::string head = "<html><body>";
    // Ends inside the value, before any closing quote but after serpList has been named, so the
    // fault is expected at the very end of the page.
    const std::string partial = attribute(good).substr(0, attribute(good).find("entities"));
    // The first unreadable state is the one told, even when a later state is read and delivers
    // results. Once a state has been read, with or without results, what follows is not reported.
    // Broken JSON that never names serpList is not reported either, nor is valid JSON of another
    // shape.
    const struct {
        const char* what;
        std::string page;
        std::optional<std::size_t> at;
        Addresses expected;
    } cases[] = {
        {"cut short: at the end of the value",
         head + attribute(cut),
         head.size() + attribute(cut).find("\"></div>"),
         {}},
        {"a word that is none: where it starts",
         head + attribute(junk),
         head.size() + attribute(junk).find("tru}"),
         {}},
        {"the attribute cut off with the page", head + partial, head.size() + partial.size(), {}},
        {"the first of two", attribute(junk) + attribute(cut), attribute(junk).find("tru}"), {}},
        {"before one that is read",
         head + attribute(junk) + attribute(good),
         head.size() + attribute(junk).find("tru}"),
         {"https://o/a.jpg"}},
        {"after one that is read", attribute(noResults) + attribute(junk), std::nullopt, {}},
        {"no JSON that names no result list", attribute("{x"), std::nullopt, {}},
        {"JSON of another shape", attribute(R"({"serpList":1})"), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        Addresses delivered;
        const PageRead read = parseResultsPage(
            c.page, PageSinks{[&](PageImage image) { delivered.push_back(image.address); }, {}});
        EXPECT_EQ(read.stateUnreadableAt, c.at) << c.what;
        EXPECT_EQ(delivered, c.expected) << c.what;
    }
}

} // namespace
} // namespace lovidar
