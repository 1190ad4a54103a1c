// The tool's rule for reading a number held as text (sign, digits, fraction, exponent, every
// other character skipped), kept exact, and the page step that adds one and rounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lovidar {

// The exact value (negative ? -1 : 1) × digits × 10^exponent. `digits` holds only "0" … "9"
// with no leading or trailing zeros (empty for zero); `exponent` stays within ±kExponentLimit.
struct DecimalNumber {
    static constexpr std::int64_t kExponentLimit = std::int64_t{1} << 50;

    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

// Empty text is 0. A "-" as the very first character makes the number negative; digits
// accumulate; the first "." starts the fraction and a second "." ends the reading; "e" or "E"
// ends it too, and the characters after it are a whole number n (a "-" as their first
// character makes n negative, their digits accumulate, everything else is skipped) that
// multiplies the number by 10^n. Every other character is skipped.
DecimalNumber readNumber(std::string_view text);

// The step of a page number: the number plus one, rounded to a whole number with halves going
// to the even neighbour, in decimal with "-" for a negative result and no leading zeros.
// Nothing when the result would have more than maxDigits digits.
inline constexpr std::size_t kMaxWholeDigits = 4096;
std::optional<std::string> stepWhole(const DecimalNumber& number,
                                     std::size_t maxDigits = kMaxWholeDigits);

} // namespace lovidar
