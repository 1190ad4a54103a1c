// The pattern formatter: fills the tokens "%1" … "%N" of a pattern with argument texts.
#include "naming/pattern_formatter.h"

#include <algorithm>

namespace lovidar {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The argument a token's digits name: 1 … count, written without leading zeros; 0 for none.
std::size_t tokenArgument(std::string_view digits, std::size_t count) {
    if (digits.empty() || digits.front() == '0' || digits.size() > 9)
        return 0;
    std::size_t number = 0;
    for (char c : digits)
        number = number * 10 + std::size_t(c - '0');
    return number <= count ? number : 0;
}

} // namespace

PatternFormatter::PatternFormatter(std::string pattern, std::vector<Source> sources)
    : m_pattern(std::move(pattern)), m_sources(std::move(sources)) {}

PatternFormatter::PatternFormatter(std::string pattern, std::size_t argumentCount)
    : m_pattern(std::move(pattern)), m_sources(argumentCount) {}

void PatternFormatter::setLiteral(std::size_t argument) {
    if (m_literal.size() < argument)
        m_literal.resize(argument);
    m_literal[argument - 1] = true;
}

std::string PatternFormatter::build() {
    std::vector<std::string> values;
    values.reserve(m_sources.size());
    for (const Source& source : m_sources)
        values.push_back(source ? source() : std::string());
    m_lastResult = format(m_pattern, values, m_literal);
    return m_lastResult;
}

std::string PatternFormatter::buildWith(const std::vector<std::string>& values) {
    std::vector<std::string> args(values.begin(),
                                  values.begin() + std::min(values.size(), m_sources.size()));
    args.resize(m_sources.size());
    m_lastResult = format(m_pattern, args, m_literal);
    return m_lastResult;
}

std::string PatternFormatter::format(std::string_view pattern,
                                     const std::vector<std::string>& values,
                                     const std::vector<bool>& literal) {
    // One reading from left to right. A value put in for token k is read in its turn, in
    // place, where only the tokens of arguments after k are filled; so the frames on the
    // stack are the pattern and the values being read inside it, innermost last. A token is
    // "%" with the argument's number and no further digit; the end of a value counts as a
    // character that is not a digit, as does the end of the pattern.
    struct Frame {
        std::string_view text;
        std::size_t pos;
        std::size_t lowest; // the first argument whose token is filled here
    };
    std::vector<Frame> frames{{pattern, 0, 1}};
    std::string out;
    out.reserve(std::min(pattern.size(), kMaxLength));
    // Every byte taken from the input and every value put in costs one step, so that values
    // filling each other with text that is then deleted cannot keep the loop going for ever.
    std::size_t steps = 0;
    while (!frames.empty() && steps < kMaxLength) {
        Frame& frame = frames.back();
        if (frame.pos == frame.text.size()) {
            frames.pop_back();
            continue;
        }
        ++steps;
        const char c = frame.text[frame.pos++];
        if (c == '\1')
            continue; // a byte 1 is deleted wherever it stands
        if (c != '%') {
            out.push_back(c == '\0' ? '%' : c);
            continue;
        }
        // "%%" is a literal "%" in the pattern only; values are never searched for it.
        if (frames.size() == 1 && frame.pos < frame.text.size() && frame.text[frame.pos] == '%') {
            out.push_back('%');
            ++frame.pos;
            continue;
        }
        std::size_t end = frame.pos;
        while (end < frame.text.size() && isDigit(frame.text[end]))
            ++end;
        const std::size_t k =
            tokenArgument(frame.text.substr(frame.pos, end - frame.pos), values.size());
        if (k < frame.lowest) {
            out.push_back('%');
            continue;
        }
        frame.pos = end;
        const std::string& value = values[k - 1];
        if (k <= literal.size() && literal[k - 1]) {
            const std::size_t room = std::min(value.size(), kMaxLength - steps);
            out.append(value, 0, room);
            steps += room;
        } else {
            frames.push_back({value, 0, k + 1}); // invalidates `frame`
        }
    }
    return out;
}

std::string zeroFill(std::int64_t number, std::string_view digitCount) {
    std::string text = std::to_string(number);
    std::size_t i = 0;
    bool negative = false;
    if (i < digitCount.size() && (digitCount[i] == '+' || digitCount[i] == '-'))
        negative = digitCount[i++] == '-';
    std::size_t width = 0;
    for (; i < digitCount.size() && isDigit(digitCount[i]); ++i)
        width = std::min<std::size_t>(width * 10 + std::size_t(digitCount[i] - '0'),
                                      PatternFormatter::kMaxLength);
    if (!negative && width > text.size())
        text.insert(0, width - text.size(), '0');
    return text;
}

} // namespace lovidar
