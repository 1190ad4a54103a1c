// Fuzzes PatternFormatter::build with zeroFill as argument 3, the way file names are built,
// against the substitution rules applied literally: one pass over the whole text per argument.
#include "naming/pattern_formatter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// "%%" becomes byte 0; pass k puts byte 1 and value k in place of every "%k" not followed by a
// digit, searching on behind the value; then bytes 1 go and bytes 0 turn into "%". None when
// the working text grows past `limit`.
std::optional<std::string> byPasses(std::string_view pattern,
                                    const std::vector<std::string>& values, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            text.push_back('\0');
            ++i;
        } else {
            text.push_back(pattern[i]);
        }
    }
    for (std::size_t k = 1; k <= values.size(); ++k) {
        const std::string token = "%" + std::to_string(k);
        for (auto pos = text.find(token); pos != std::string::npos;) {
            const auto after = pos + token.size();
            if (after < text.size() && text[after] >= '0' && text[after] <= '9') {
                pos = text.find(token, pos + 1);
                continue;
            }
            const std::string inserted = "\1" + values[k - 1];
            text.replace(pos, token.size(), inserted);
            if (text.size() > limit)
                return std::nullopt;
            pos = text.find(token, pos + inserted.size());
        }
    }
    std::erase(text, '\1');
    std::replace(text.begin(), text.end(), '\0', '%');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lovidar::PatternFormatter;
    FuzzedDataProvider input(data, size);
    const auto number = input.ConsumeIntegral<std::int64_t>();
    const std::string digitCount = input.ConsumeRandomLengthString(16);
    std::vector<std::string> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(input.ConsumeRandomLengthString(size));
    const std::string pattern = input.ConsumeRemainingBytesAsString();

    const std::string filled = lovidar::zeroFill(number, digitCount);
    const std::string plain = std::to_string(number);
    if (filled.size() < plain.size() ||
        filled.compare(filled.size() - plain.size(), plain.size(), plain) != 0)
        std::abort();
    if (filled.find_first_not_of('0') < filled.size() - plain.size())
        std::abort();

    std::vector<PatternFormatter::Source> sources;
    for (int i = 0; i < 5; ++i)
        sources.push_back(
            [&values, &filled, i] { return i == 2 ? filled : values[std::size_t(i)]; });
    PatternFormatter formatter(pattern, std::move(sources));
    const std::string result = formatter.build();
    if (result != formatter.lastResult() || result.size() > PatternFormatter::kMaxLength)
        std::abort();
    // The working bytes never leak out: byte 1 is deleted, byte 0 turns into "%".
    if (result.find('\0') != std::string::npos || result.find('\1') != std::string::npos)
        std::abort();
    // Text without "%" has nothing to fill.
    if (pattern.find_first_of(std::string("%\0\1", 3)) == std::string::npos &&
        pattern.size() <= PatternFormatter::kMaxLength && result != pattern)
        std::abort();
    if (formatter.build() != result)
        std::abort();

    // Far below the length limit, the one reading gives what the passes give.
    std::vector<std::string> filledValues = values;
    filledValues[2] = filled;
    if (const auto expected = byPasses(pattern, filledValues, 1 << 16);
        expected && *expected != result)
        std::abort();
    // A literal folder with nothing to search for in it comes out the same.
    formatter.setLiteral(1);
    if (values[0].find_first_of(std::string("%\0\1", 3)) == std::string::npos &&
        formatter.build() != result)
        std::abort();
    return 0;
}
