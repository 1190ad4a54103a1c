// The pattern formatter: fills the tokens "%1" … "%N" of a pattern with argument texts.
#include "naming/format_str.h"

#include <algorithm>

namespace lovidar {

namespace {

// "%%" stands in the working text as this byte until the end, so that it never starts a token.
constexpr char kPlaceholder = '\0';
// Put in front of every inserted value: a token directly before it is then followed by a
// non-digit, whatever the value starts with.
constexpr char kMarker = '\1';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void appendCapped(std::string& out, std::string_view text) {
    if (out.size() < THIFormatStr::kMaxLength)
        out.append(text.substr(0, THIFormatStr::kMaxLength - out.size()));
}

} // namespace

THIFormatStr::THIFormatStr(std::string pattern, std::vector<Source> sources)
    : m_pattern(std::move(pattern)), m_sources(std::move(sources)) {}

THIFormatStr::THIFormatStr(std::string pattern, std::size_t argumentCount)
    : m_pattern(std::move(pattern)), m_sources(argumentCount) {}

std::string THIFormatStr::build() {
    std::vector<std::string> values;
    values.reserve(m_sources.size());
    for (const Source& source : m_sources)
        values.push_back(source ? source() : std::string());
    m_lastResult = format(m_pattern, values);
    return m_lastResult;
}

std::string THIFormatStr::buildWith(const std::vector<std::string>& values) {
    std::vector<std::string> args(values.begin(),
                                  values.begin() + std::min(values.size(), m_sources.size()));
    args.resize(m_sources.size());
    m_lastResult = format(m_pattern, args);
    return m_lastResult;
}

std::string THIFormatStr::format(std::string_view pattern, const std::vector<std::string>& values) {
    std::string text;
    text.reserve(std::min(pattern.size(), kMaxLength));
    for (std::size_t i = 0; i < pattern.size() && text.size() < kMaxLength;) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            text.push_back(kPlaceholder);
            i += 2;
        } else {
            text.push_back(pattern[i++]);
        }
    }

    // Each pass copies the text once, so a pass costs the same however many tokens it fills.
    std::string next;
    const char marker[] = {kMarker};
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::string token = '%' + std::to_string(k + 1);
        std::size_t pos = text.find(token);
        if (pos == std::string::npos)
            continue;
        next.clear();
        std::size_t copied = 0;
        while (pos != std::string::npos) {
            const std::size_t after = pos + token.size();
            if (after < text.size() && isDigit(text[after])) {
                pos = text.find(token, pos + 1);
                continue;
            }
            appendCapped(next, std::string_view(text).substr(copied, pos - copied));
            appendCapped(next, std::string_view(marker, 1));
            appendCapped(next, values[k]);
            copied = after;
            pos = next.size() < kMaxLength ? text.find(token, after) : std::string::npos;
        }
        appendCapped(next, std::string_view(text).substr(copied));
        text.swap(next);
    }

    std::erase(text, kMarker);
    std::replace(text.begin(), text.end(), kPlaceholder, '%');
    return text;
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
                                      THIFormatStr::kMaxLength);
    if (!negative && width > text.size())
        text.insert(0, width - text.size(), '0');
    return text;
}

} // namespace lovidar
