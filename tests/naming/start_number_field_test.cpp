// The digits-only start number field and the resets of the file number counter it makes.
#include "naming/start_number_field.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace lovidar {
namespace {

// Like a real edit, reports every text it is given back as a change.
class EchoingView : public StartNumberFieldView {
public:
    // Holds a reference, not a copy: the echo has to reach the very field under test, which must
    // outlive the view.
    explicit EchoingView(StartNumberField& field) : m_field(field) {}
    void showText(const std::string& text, int caret) override {
        shown.push_back(text + "@" + std::to_string(caret));
        // This call arrives while the field is still showing a text it restored. A field that took
        // the echo for a user's edit would reset the counter, and the tests notice that by the
        // -100 set beforehand.
        m_field.userChanged(text, caret);
    }
    std::vector<std::string> shown;

private:
    StartNumberField& m_field;
};

class StartNumberFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        counter.reset(-100); // a value that no change of the field would set
        field.setView(&view);
    }
    FileNumberCounter counter;
    StartNumberField field{counter};
    // Members are built in the order of declaration and destroyed in reverse, so the field gets a
    // counter that exists already and the view a field that does. Keep this order.
    EchoingView view{field};
};

// Uses a counter and a field of its own, because SetUp has already moved the fixture's counter to
// -100.
TEST_F(StartNumberFieldTest, StartsWithOneWithoutTouchingTheCounter) {
    FileNumberCounter fresh;
    StartNumberField startField(fresh);
    EXPECT_EQ(startField.text(), "1");
    EXPECT_EQ(startField.startNumber(), 1);
    EXPECT_EQ(fresh.value(), 0);
}

TEST_F(StartNumberFieldTest, AcceptedDigitsResetTheCounter) {
    field.userChanged("15", 2);
    EXPECT_EQ(counter.value(), 15);
    EXPECT_EQ(field.text(), "15");
    EXPECT_EQ(field.caret(), 2);
    field.userChanged("5", 1);
    EXPECT_EQ(counter.value(), 5);
    field.userChanged("007", 1);
    EXPECT_EQ(counter.value(), 7);
    EXPECT_EQ(field.text(), "007") << "leading zeros stay in the text";
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(StartNumberFieldTest, OtherCharactersBringBackTheLastAcceptedText) {
    field.userChanged("123", 1);
    counter.reset(-100);
    // The last entry is made of Arabic-Indic digits: digits to Unicode, but not the ASCII 0 to 9
    // that the field takes.
    for (const char* bad : {"1a23", " 123", "-123", "+1", "12.3", "١٢"}) {
        field.userChanged(bad, 2);
        EXPECT_EQ(field.text(), "123") << bad;
        EXPECT_EQ(field.caret(), 1) << bad;
    }
    EXPECT_EQ(counter.value(), -100) << "the echoed restore must not reset";
    EXPECT_EQ(view.shown.back(), "123@1");
}

TEST_F(StartNumberFieldTest, EmptyTextShowsZeroWithoutReset) {
    field.userChanged("", 0);
    EXPECT_EQ(field.text(), "0");
    // The caret goes behind the zero. Zero is a valid number, yet showing it leaves the counter at
    // -100.
    EXPECT_EQ(view.shown, std::vector<std::string>{"0@1"});
    EXPECT_EQ(counter.value(), -100);
    EXPECT_EQ(field.startNumber(), 0);
    field.userChanged("0x", 2);
    EXPECT_EQ(field.text(), "0") << "zero is now the text to restore";
}

TEST_F(StartNumberFieldTest, NumbersPastTheSignedRangeSaturate) {
    field.userChanged("9223372036854775807", 19);
    EXPECT_EQ(counter.value(), std::numeric_limits<std::int64_t>::max());
    field.userChanged("9223372036854775808", 19);
    EXPECT_EQ(counter.value(), std::numeric_limits<std::int64_t>::max());
    field.userChanged(std::string(500, '9'), 500);
    EXPECT_EQ(field.startNumber(), std::numeric_limits<std::int64_t>::max());
    // Longer than the 19 digits of the largest value, but worth 42: the value decides about
    // saturation, not the length.
    field.userChanged("000000000000000000000000000042", 3);
    EXPECT_EQ(counter.value(), 42);
}

TEST(FileNumberCounter, ResetAdvanceValue) {
    FileNumberCounter counter;
    EXPECT_EQ(counter.value(), 0);
    counter.advance();
    EXPECT_EQ(counter.value(), 1);
    counter.reset(5);
    counter.advance();
    EXPECT_EQ(counter.value(), 6);
    counter.reset(std::numeric_limits<std::int64_t>::max());
    counter.advance();
    // Unlike the field, which saturates, the counter wraps around.
    EXPECT_EQ(counter.value(), std::numeric_limits<std::int64_t>::min());
}

} // namespace
} // namespace lovidar
