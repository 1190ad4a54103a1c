// The pattern formatter's substitution rules and the leading zeros of file numbers.
#include "naming/pattern_formatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lovidar {
namespace {

using namespace std::string_literals;

struct FormatCase {
    std::string pattern;
    std::vector<std::string> values;
    std::string expected;
};

TEST(PatternFormatterTest, SubstitutionRules) {
    const std::vector<std::string> five = {"A", "B", "C", "D", "E"};
    const FormatCase cases[] = {
        {"", five, ""},
        {"plain", five, "plain"},
        {"%1-%2-%3-%4-%5", five, "A-B-C-D-E"},
        {"%5%4%3%2%1", five, "EDCBA"},
        {"%1%1", five, "AA"},
        // "%%" is a literal "%" that never starts a token.
        {"%%", five, "%"},
        {"%%1", five, "%1"},
        {"%%%1", five, "%A"},
        {"%%%%", five, "%%"},
        {"%%%", five, "%%"},
        // A token followed by a digit stays; the end of the text is not a digit.
        {"%10 %12 %0 %6 %9", five, "%10 %12 %0 %6 %9"},
        {"%1c", {"12"}, "12c"},
        {"x%1", five, "xA"},
        {"%", five, "%"},
        {"%a%", five, "%a%"},
        {"%", {}, "%"},
        // N = 12: "%1" is followed by a digit in "%12", and pass 12 fills it.
        {"%12|%1", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "L"}, "L|a"},
        // Only tokens 1 … N are recognised.
        {"%1%2", {"x"}, "x%2"},
        // The marker keeps %3 a token when %1 became a value starting with a digit.
        {"%3%1", {"7", "", "Z"}, "Z7"},
        // Later passes search the values inserted before; values are never searched for "%%".
        {"%1", {"%2", "B"}, "B"},
        {"%2", {"A", "%1"}, "%1"},
        {"%1", {"%%2", "B"}, "%B"},
        {"%1", {"%21", "B"}, "%21"},
        {"%1%2", {"%", "2"}, "%2"},
        // The marker also parts a value ending in "%" from a value starting with a digit.
        {"%1%2", {"%", "3", "X"}, "%3"},
        // Bytes 1 in values (or in the pattern) are deleted; bytes 0 become "%".
        {"%1", {"a\1b"}, "ab"},
        {"%1", {"a\0b"s}, "a%b"},
        {"a\1b\0c"s, {}, "ab%c"},
        // A byte 0 in a value becomes "%" only at the end, so it never starts a token.
        {"%1", {"\0"s + "2", "B"}, "%2"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(PatternFormatter::format(c.pattern, c.values), c.expected)
            << "pattern '" << c.pattern << "'";
}

TEST(PatternFormatterTest, LiteralArgumentsAreNotSearchedForTokens) {
    const std::vector<std::string> values = {"/t/a%2b%5%%\1\0"s, "jpg", "07", "%5-", "sunset"};
    const std::vector<bool> folderLiteral = {true};
    // The folder's text comes out byte for byte; the prefix still fills in the source name.
    EXPECT_EQ(PatternFormatter::format("%1/%4%3.%2", values, folderLiteral),
              "/t/a%2b%5%%\1\0"s + "/sunset-07.jpg");
    EXPECT_EQ(PatternFormatter::format("%1/%4%3.%2", values), "/t/ajpgbsunset%%%/sunset-07.jpg");
    // A literal value in the middle of other values takes nothing of theirs either.
    EXPECT_EQ(PatternFormatter::format("%2%1", {"%3", "%1", "C"}, {false, true}), "%1C");

    PatternFormatter formatter("[%1|%2]", {[] { return "%2"s; }, [] { return "x"s; }});
    EXPECT_EQ(formatter.build(), "[x|x]");
    formatter.setLiteral(1);
    EXPECT_EQ(formatter.build(), "[%2|x]");
}

TEST(PatternFormatterTest, BuildReadsEverySourceOnceInOrderAndKeepsTheLastResult) {
    std::vector<int> reads;
    std::vector<PatternFormatter::Source> sources;
    for (int i = 1; i <= 3; ++i)
        sources.push_back([&reads, i] {
            reads.push_back(i);
            return std::to_string(i * 10);
        });
    PatternFormatter formatter("%3 %1", std::move(sources));
    EXPECT_EQ(formatter.lastResult(), "");
    EXPECT_EQ(formatter.build(), "30 10");
    EXPECT_EQ(reads, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(formatter.lastResult(), "30 10");

    formatter.setPattern("%2");
    EXPECT_EQ(formatter.lastResult(), "30 10");
    EXPECT_EQ(formatter.build(), "20");
    EXPECT_EQ(formatter.lastResult(), "20");
}

TEST(PatternFormatterTest, MissingSourceReadsEmpty) {
    PatternFormatter formatter("[%1][%2]",
                               std::vector<PatternFormatter::Source>{nullptr, [] { return "b"s; }});
    EXPECT_EQ(formatter.build(), "[][b]");
}

TEST(PatternFormatterTest, OneArgumentCaptionsWithGivenValues) {
    PatternFormatter bytes("Закачано байт: %1", 1);
    EXPECT_EQ(bytes.buildWith({"2050"}), "Закачано байт: 2050");
    EXPECT_EQ(bytes.lastResult(), "Закачано байт: 2050");

    PatternFormatter slot("П-1: %1c\r\nСТОП", 1);
    EXPECT_EQ(slot.buildWith({"12"}), "П-1: 12c\r\nСТОП");
    EXPECT_EQ(slot.buildWith({""}), "П-1: c\r\nСТОП");
    EXPECT_EQ(slot.buildWith({}), "П-1: c\r\nСТОП");
    // Values beyond the argument count are not used.
    EXPECT_EQ(slot.buildWith({"1", "2"}), "П-1: 1c\r\nСТОП");
}

TEST(PatternFormatterTest, GrowthThroughNestedTokensStopsAtTheLengthLimit) {
    // Every pass multiplies the text: without a limit this would need 4000^4 bytes.
    std::vector<std::string> values;
    for (int next = 2; next <= 5; ++next) {
        std::string v;
        for (int i = 0; i < 4000; ++i)
            v += "%" + std::to_string(next);
        values.push_back(v);
    }
    values.push_back("tail");
    const std::string result = PatternFormatter::format("%1", values);
    ASSERT_GT(result.size(), PatternFormatter::kMaxLength / 2);
    ASSERT_LE(result.size(), PatternFormatter::kMaxLength);
    for (std::size_t i = 0; i + 4 <= result.size(); i += 4)
        ASSERT_EQ(result.compare(i, 4, "tail"), 0) << "at " << i;

    const std::string longPattern(PatternFormatter::kMaxLength + 10, 'x');
    EXPECT_EQ(PatternFormatter::format(longPattern, {}).size(), PatternFormatter::kMaxLength);
}

struct ZeroFillCase {
    std::int64_t number;
    std::string digitCount;
    std::string expected;
};

TEST(PatternFormatterTest, ZeroFill) {
    const ZeroFillCase cases[] = {
        {7, "2", "07"},
        {7, "4", "0007"},
        {123, "2", "123"},
        {7, "10", "0000000007"},
        {7, "0", "7"},
        {7, "-3", "7"},
        {7, "+3", "007"},
        {7, "", "7"},
        {7, "x3", "7"},
        {7, " 3", "7"},
        {7, "3x5", "007"},
        {7, "+", "7"},
        {0, "1", "0"},
        {0, "3", "000"},
        {-7, "3", "0-7"},
        {INT64_MIN, "2", "-9223372036854775808"},
        {INT64_MAX, "20", "09223372036854775807"},
        {1, "99999999999999999999999999", std::string(PatternFormatter::kMaxLength - 1, '0') + "1"},
    };
    for (const ZeroFillCase& c : cases)
        EXPECT_EQ(zeroFill(c.number, c.digitCount), c.expected)
            << c.number << " with '" << c.digitCount << "'";
}

} // namespace
} // namespace lovidar
