// Fuzzes THIFormatStr::build with zeroFill as argument 3, the way file names are built.
#include "naming/format_str.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Each input is cut into a number, a digit count, five values and the pattern, and a broken rule
// ends in abort, which the fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lovidar::THIFormatStr;
    FuzzedDataProvider input(data, size);
    const auto number = input.ConsumeIntegral<std::int64_t>();
    const std::string digitCount = input.ConsumeRandomLengthString(16);
    std::vector<std::string> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(input.ConsumeRandomLengthString(size));
    const std::string pattern = input.ConsumeRemainingBytesAsString();

    const std::string filled = lovidar::zeroFill(number, digitCount);
    const std::string plain = std::to_string(number);
    // The number must end the result whole, minus sign included: for -5, "00-5" passes and "-005"
    // does not.
    if (filled.size() < plain.size() ||
        filled.compare(filled.size() - plain.size(), plain.size(), plain) != 0)
        std::abort();
    // Whatever stands ahead of the number may only be zeros. For 0 itself nothing but zeros is
    // found, and npos passes the comparison.
    if (filled.find_first_not_of('0') < filled.size() - plain.size())
        std::abort();

    std::vector<THIFormatStr::Source> sources;
    // Index 2 is argument 3. The sources hold references to values and filled, so both must
    // outlive the formatter.
    for (int i = 0; i < 5; ++i)
        sources.push_back(
            [&values, &filled, i] { return i == 2 ? filled : values[std::size_t(i)]; });
    THIFormatStr formatter(pattern, std::move(sources));
    const std::string result = formatter.build();
    if (result != formatter.lastResult() || result.size() > THIFormatStr::kMaxLength)
        std::abort();
    // The working bytes never leak out: byte 1 is deleted, byte 0 turns into "%".
    if (result.find('\0') != std::string::npos || result.find('\1') != std::string::npos)
        std::abort();
    // Text without "%" has nothing to fill.
    if (pattern.find_first_of(std::string("%\0\1", 3)) == std::string::npos &&
        pattern.size() <= THIFormatStr::kMaxLength && result != pattern)
        std::abort();
    // A second build with unchanged sources must not be swayed by what the first one left behind.
    if (formatter.build() != result)
        std::abort();
    return 0;
}
