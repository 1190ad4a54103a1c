// Reads a number held as text exactly, and steps it by one with rounding half to even.
#include "search/number_text.h"

#include <algorithm>

namespace lovidar {

namespace {

// Takes the ASCII digits only, whatever the locale, and is defined for negative char values, which
// std::isdigit is not.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::int64_t clampExponent(std::int64_t value) {
    return std::clamp(value, -DecimalNumber::kExponentLimit, DecimalNumber::kExponentLimit);
}

// Characters other than digits are passed over, so "+5" reads as 5, and an exponent without
// digits, as in "1e", counts as 0.
std::int64_t readExponent(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    std::int64_t value = 0;
    // Capped after each digit, so an exponent of any length stays at the limit instead of growing
    // on. The sign is applied last.
    for (; i < text.size(); ++i)
        if (isDigit(text[i]))
            value = std::min(value * 10 + (text[i] - '0'), DecimalNumber::kExponentLimit);
    return negative ? -value : value;
}

// How the dropped fraction compares with one half.
enum class Fraction { Zero, BelowHalf, Half, AboveHalf };

// Takes the digits right after the decimal point. The first one settles the matter unless it is 5,
// when any later nonzero digit tips it over: "49" is below half, "500" is half, "5001" is above.
Fraction classify(std::string_view fraction) {
    // An empty fraction also ends here, so reading fraction[0] further down is valid.
    const std::size_t nonZero = fraction.find_first_not_of('0');
    if (nonZero == std::string_view::npos)
        return Fraction::Zero;
    if (fraction[0] != '5')
        return fraction[0] < '5' ? Fraction::BelowHalf : Fraction::AboveHalf;
    return fraction.find_first_not_of('0', 1) == std::string_view::npos ? Fraction::Half
                                                                        : Fraction::AboveHalf;
}

// Whole numbers as decimal digits without leading zeros; empty is zero.
void increment(std::string& whole) {
    // Carries from the right: "199" becomes "200". When all digits were 9, or there were none, a
    // leading 1 is added: "99" gives "100" and the empty zero gives "1".
    auto it = whole.rbegin();
    for (; it != whole.rend() && *it == '9'; ++it)
        *it = '0';
    if (it == whole.rend())
        whole.insert(whole.begin(), '1');
    else
        ++*it;
}

// Borrows from the right: "100" becomes "099" and then "99". Without a nonzero digit the loop
// would run past the front, hence the precondition.
void decrement(std::string& whole) { // whole > 0
    auto it = whole.rbegin();
    for (; *it == '0'; ++it)
        *it = '9';
    --*it;
    // For "1" nothing but "0" is left and the search finds no position; min turns that into the
    // full length, so the string becomes the empty zero.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
}

// Only a tie looks at parity: 2 with a half stays 2, 3 with a half becomes 4. The empty zero
// counts as even.
void roundHalfEven(std::string& whole, Fraction fraction) {
    const bool odd = !whole.empty() && (whole.back() - '0') % 2 == 1;
    if (fraction == Fraction::AboveHalf || (fraction == Fraction::Half && odd))
        increment(whole);
}

} // namespace

// Gathers the significant digits and a power of ten. "-12.50e3" collects 1250 with two fraction
// digits and power 3; the trailing zero then moves out, leaving 125 with exponent 3 - 2 + 1 = 2,
// that is -12500. Characters with no meaning here, such as a leading "+", are skipped.
DecimalNumber readNumber(std::string_view text) {
    DecimalNumber number;
    std::size_t i = 0;
    if (!text.empty() && text[0] == '-') {
        number.negative = true;
        ++i;
    }
    bool inFraction = false;
    std::int64_t fractionDigits = 0;
    std::int64_t power = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            if (inFraction)
                ++fractionDigits;
            // Leading zeros are not stored, yet those after the point have been counted above:
            // "0.05" keeps the digit 5 with exponent -2.
            if (!number.digits.empty() || c != '0')
                number.digits.push_back(c);
        } else if (c == '.') {
            // A second point ends the number: "1.2.3" reads as 1.2.
            if (inFraction)
                break;
            inFraction = true;
        } else if (c == 'e' || c == 'E') {
            power = readExponent(text.substr(i + 1));
            break;
        }
    }
    // Zero is held as no digits at all; the search for the last nonzero digit below needs at least
    // one.
    if (number.digits.empty())
        return number;
    // Trailing zeros go into the exponent, so "1" followed by a million zeros stays small.
    const std::size_t kept = number.digits.find_last_not_of('0') + 1;
    const auto trailingZeros = static_cast<std::int64_t>(number.digits.size() - kept);
    number.digits.resize(kept);
    number.exponent = clampExponent(power - fractionDigits + trailingZeros);
    return number;
}

// Adds one to the signed value and rounds the sum to a whole number; none when that takes more
// than maxDigits digits. 2.5 splits into 2 and a half, steps to 3, and the tie at the odd 3 goes
// to "4". For -2.5 the magnitude steps down to 1, and the tie gives "-2".
std::optional<std::string> stepWhole(const DecimalNumber& number, std::size_t maxDigits) {
    const std::string& digits = number.digits;
    const auto length = static_cast<std::int64_t>(digits.size());
    std::string whole; // the whole part of the magnitude
    Fraction fraction = Fraction::Zero;
    if (number.exponent >= 0) {
        // Adding or taking one changes the number of digits by at most one.
        if (length + number.exponent > static_cast<std::int64_t>(maxDigits) + 1)
            return std::nullopt;
        whole = digits;
        whole.append(static_cast<std::size_t>(number.exponent), '0');
    } else if (const std::int64_t wholeDigits = length + number.exponent; wholeDigits > 0) {
        // Digits 125 with exponent -1 split into the whole "12" and the fraction "5".
        whole = digits.substr(0, static_cast<std::size_t>(wholeDigits));
        fraction = classify(std::string_view(digits).substr(static_cast<std::size_t>(wholeDigits)));
    } else {
        // Below zero, wholeDigits means zeros between the point and the first digit, as in 0.05,
        // so the value is under one tenth. At exactly zero all the digits are the fraction, as in
        // 0.5.
        fraction = wholeDigits < 0 ? (digits.empty() ? Fraction::Zero : Fraction::BelowHalf)
                                   : classify(digits);
    }
    // The helpers need zero to be empty and the first digit to be nonzero; zero with a positive
    // exponent would otherwise arrive here as a row of zeros.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));

    std::string result;
    if (!number.negative) {
        // The step comes before the rounding, because a tie depends on the parity of the sum:
        // rounding 2.5 first would give 2 and then 3 instead of 4.
        increment(whole);
        roundHalfEven(whole, fraction);
        result = whole;
    } else if (whole.empty()) {
        // 1 - 0.f: more than one half rounds up to 1, one half to the even 0.
        result.assign(1, fraction == Fraction::Zero || fraction == Fraction::BelowHalf ? '1' : '0');
    } else {
        // Adding one to a negative number shrinks its magnitude and leaves the fraction as it was:
        // -3.7 becomes 2 and .7, which rounds to "-3".
        decrement(whole);
        roundHalfEven(whole, fraction);
        // A magnitude that has shrunk to nothing is written without a minus sign: -1.2 gives "0".
        result = whole.empty() ? "0" : '-' + whole;
    }
    // Tested again at the end, as the step and the rounding can each add a digit: with maxDigits
    // 2, 98.5 becomes 99.5 and rounds to 100, which is refused. The minus sign does not count.
    if (result.size() - (result[0] == '-' ? 1 : 0) > maxDigits)
        return std::nullopt;
    return result;
}

} // namespace lovidar
