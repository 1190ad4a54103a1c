// Reading numbers held as text, and the page step: plus one, rounded half to even.
#include "search/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

struct StepCase {
    std::string text;
    std::string expected;
};

TEST(NumberText, StepReadsAddsOneAndRoundsHalfToEven) {
    const StepCase cases[] = {
        {"0", "1"},
        {"9", "10"},
        {"99", "100"},
        {"", "1"},
        {"-1", "0"},
        {"-2", "-1"},
        {"-", "1"},
        {"3a", "4"},
        {"a3", "4"},
        {"1.5", "2"},
        {"2.5", "4"},
        {"0.5", "2"},
        {"1.4999", "2"},
        {"1.50001", "3"},
        {"007", "8"},
        // Signs: only a first "-" counts.
        {"--3", "-2"},
        {"3-", "4"},
        {"+3", "4"},
        {" -3", "4"},
        // Negative results round half to even as well, and never give "-0".
        {"-0.5", "0"},
        {"-0.3", "1"},
        {"-0.7", "0"},
        {"-1.5", "0"},
        {"-2.5", "-2"},
        {"-3.5", "-2"},
        {"-3.7", "-3"},
        {"-0", "1"},
        // Fraction: the first "." starts it, a second ends the reading.
        {".5", "2"},
        {"1.2.9", "2"},
        {"1..9", "2"},
        {"1.5.5", "2"},
        {"12.", "13"},
        // Exponent: the rest is a whole number; its own first "-" makes it negative.
        {"1e2", "101"},
        {"1E2", "101"},
        {"1.5e1", "16"},
        {"15e-1", "2"},
        {"25e-1", "4"},
        {"1e-1", "1"},
        {"5e", "6"},
        {"e5", "1"},
        {"1e2.5", "1" + std::string(24, '0') + "1"},
        {"1e2e1", "1" + std::string(20, '0') + "1"},
        {"1e+2", "101"},
        {"1e2-", "101"},
        {"1e-", "2"},
        {"0e999999999999999999999999", "1"},
        {"5e-999999999999999999999999", "1"},
        {"-5e-999999999999999999999999", "1"},
        // Exact: no binary rounding on long digit strings.
        {"99999999999999999999999", "100000000000000000000000"},
        {"9007199254740993", "9007199254740994"},
        {"2.4999999999999999999999", "3"},
        {"-9223372036854775809", "-9223372036854775808"},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(stepWhole(readNumber(c.text)), c.expected) << "'" << c.text << "'";
}

TEST(NumberText, ReadKeepsTheExactValue) {
    const DecimalNumber n = readNumber("-0012.3400e3x");
    EXPECT_TRUE(n.negative);
    EXPECT_EQ(n.digits, "1234");
    EXPECT_EQ(n.exponent, 1);
    EXPECT_EQ(readNumber("abc").digits, "");
    EXPECT_EQ(readNumber("1" + std::string(1'000'000, '0')).exponent, 1'000'000);
}

TEST(NumberText, TooManyDigitsToWriteGivesNothing) {
    EXPECT_EQ(stepWhole(readNumber("1e4095")), "1" + std::string(4094, '0') + "1");
    EXPECT_EQ(stepWhole(readNumber("9e4095")), "9" + std::string(4094, '0') + "1");
    EXPECT_EQ(stepWhole(readNumber("1e4096")), std::nullopt);
    EXPECT_EQ(stepWhole(readNumber("-1e4096")), "-" + std::string(4096, '9'));
    EXPECT_EQ(stepWhole(readNumber("-1e4097")), std::nullopt);
    EXPECT_EQ(stepWhole(readNumber("1e999999999999999999999999")), std::nullopt);
    EXPECT_EQ(stepWhole(readNumber(std::string(4096, '9'))), std::nullopt);
    EXPECT_EQ(stepWhole(readNumber("-" + std::string(4096, '9'))),
              "-" + std::string(4095, '9') + "8");
    EXPECT_EQ(stepWhole(readNumber(std::string(4095, '9'))), "1" + std::string(4095, '0'));
    // A long text whose value is small is fine.
    EXPECT_EQ(stepWhole(readNumber(std::string(100'000, '9') + "e-99998")), "101");
}

} // namespace
} // namespace lovidar
