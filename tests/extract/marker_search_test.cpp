#include "extract/marker_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace lovidar {
namespace {

using namespace std::string_literals;
constexpr auto npos = std::string_view::npos;

TEST(MarkerSearchTest, FindsTheFirstOccurrenceFromAPosition) {
    const struct {
        std::string marker;
        std::string text;
        std::size_t from;
        std::size_t expected;
    } cases[] = {
        {R"("img_href":")", R"({"a":"x","img_href":"//h"})", 0, 9},
        {R"("img_href":")", R"({"img_href":"//h"})", 2, npos},
        {R"(data-bem='{"serp-item":)", R"(x data-bem='{"serp-item":)", 0, 2}, // at the very end
        {"a_b", "a_", 0, npos},                                               // text too short
        {"a_b", "_ba_b", 0, 2}, // the rare byte first seen outside a match
        {"__x", "___x", 0, 1},  // overlapping candidates
        {"ab", "abab", 1, 2},
        {"ab", "abab", 4, npos},
        {"ab", "abab", 9, npos}, // from beyond the end
        {"'", "a'b'", 2, 3},
        {"", "abc", 3, 3},
        {"", "abc", 4, npos},
        {"\0'"s, "'\0'\0'"s, 0, 1},
        {"x\xFF", "\xFFx\xFF", 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarkerSearch(c.marker).find(c.text, c.from), c.expected)
            << c.marker << " in " << c.text << " from " << c.from;
    }
}

TEST(MarkerSearchTest, AgreesWithAPlainSearchOnDenseTexts) {
    // Texts over a tiny alphabet are full of near-misses, which exercise the hand-over to the
    // general search as well as the rare-byte path.
    std::mt19937 random(20261217);
    const std::string alphabets[] = {"ab", "a_'", "'x"};
    for (int round = 0; round < 3000; ++round) {
        const std::string& alphabet = alphabets[round % 3];
        const auto randomText = [&](std::size_t length) {
            std::string s(length, ' ');
            for (char& ch : s) {
                ch = alphabet[random() % alphabet.size()];
            }
            return s;
        };
        const std::string marker = randomText(1 + random() % 6);
        const std::string text = randomText(random() % 2000);
        const std::size_t from = random() % (text.size() + 2);
        ASSERT_EQ(MarkerSearch(marker).find(text, from), std::string_view(text).find(marker, from))
            << marker << " in " << text << " from " << from;
    }
}

} // namespace
} // namespace lovidar
