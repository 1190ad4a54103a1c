// JSON numbers: checked against the grammar, and worked out only when the reader asks.
#include "extract/json_scanner.h"

#include "extract/json_syntax.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace lovidar {

namespace {

// For a number text that std::from_chars found out of range: whether it is too large (rather
// than too small) for a double, told by the decimal exponent of its first significant digit.
bool tooLargeForDouble(std::string_view number) {
    if (number.starts_with('-')) {
        number.remove_prefix(1);
    }
    const std::size_t integerDigits = std::min(number.find_first_of(".eE"), number.size());
    const std::size_t firstSignificant = number.find_first_not_of("0.");
    if (firstSignificant == std::string_view::npos || number[firstSignificant] == 'e' ||
        number[firstSignificant] == 'E') {
        return false; // zero
    }
    // Saturated far beyond any exponent a double reaches.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    std::int64_t magnitude = firstSignificant < integerDigits
                                 ? static_cast<std::int64_t>(integerDigits - firstSignificant) - 1
                                 : -static_cast<std::int64_t>(firstSignificant - integerDigits);
    const std::size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        const bool negative = i < number.size() && number[i] == '-';
        i += i < number.size() && (number[i] == '-' || number[i] == '+');
        std::int64_t exponent = 0;
        for (; i < number.size(); ++i) {
            exponent = std::min(kFar, exponent * 10 + (number[i] - '0'));
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

} // namespace

using json_syntax::isDigit;

// On entry m_at is at "-" or a digit. The value is worked out only when asked for.
bool JsonScanner::scanNumber(double* value) {
    const char* const start = m_at;
    const char* p = start;
    const auto digits = [&] {
        const char* first = p;
        while (p != m_end && isDigit(*p)) {
            ++p;
        }
        return p != first;
    };
    const auto malformed = [&] {
        fail(p);
        return false;
    };
    p += *p == '-';
    if (p != m_end && *p == '0') {
        ++p;
    } else if (!digits()) {
        return malformed();
    }
    const std::size_t integerLength = static_cast<std::size_t>(p - start);
    if (p != m_end && *p == '.') {
        ++p;
        if (!digits()) {
            return malformed();
        }
    }
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        p += p != m_end && (*p == '+' || *p == '-');
        if (!digits()) {
            return malformed();
        }
    }
    m_at = p;
    if (value == nullptr) {
        return true;
    }
    // Integers of up to 15 digits are doubles exactly; the usual sizes are read at once.
    constexpr std::size_t kExactDigits = 15;
    const bool negative = *start == '-';
    if (p == start + integerLength && integerLength - negative <= kExactDigits) {
        std::uint64_t integer = 0;
        for (const char* d = start + negative; d != p; ++d) {
            integer = integer * 10 + static_cast<std::uint64_t>(*d - '0');
        }
        *value = negative ? -static_cast<double>(integer) : static_cast<double>(integer);
        return true;
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(start, p, parsed);
    if (error == std::errc::result_out_of_range) {
        const bool huge =
            tooLargeForDouble(std::string_view(start, static_cast<std::size_t>(p - start)));
        const double magnitude = huge ? std::numeric_limits<double>::infinity() : 0.0;
        parsed = negative ? -magnitude : magnitude;
    } else if (error != std::errc() || end != p) {
        return malformed();
    }
    *value = parsed;
    return true;
}

double JsonScanner::readNumber() {
    double value = 0;
    if (peek() != Kind::Number || !scanNumber(&value)) {
        fail();
        return 0;
    }
    return value;
}

} // namespace lovidar
