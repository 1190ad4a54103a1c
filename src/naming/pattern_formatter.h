// The pattern formatter: fills the tokens "%1" … "%N" of a pattern with argument texts, and
// "%%" with a literal "%". File names, the byte counter line and the slot captions use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lovidar {

class PatternFormatter {
public:
    using Source = std::function<std::string()>;

    // A build never produces a text longer than this, nor reads more than this many bytes and
    // values: whatever would pass it is dropped, so values that hold further tokens cannot make
    // the text or the work grow without bound. No path or caption comes near it (a path of that
    // length cannot be created anyway).
    static constexpr std::size_t kMaxLength = std::size_t{1} << 20;

    // N = sources.size(); argument i is read from sources[i - 1] at every build. An empty
    // source reads as empty text.
    PatternFormatter(std::string pattern, std::vector<Source> sources);
    // N arguments without sources, for formatters that are only given values (buildWith).
    PatternFormatter(std::string pattern, std::size_t argumentCount);

    // Argument `argument` (1 … N) is put in as it is: tokens inside its value stay text, where
    // the values of other arguments are searched for the tokens of later ones.
    void setLiteral(std::size_t argument);

    void setPattern(std::string pattern) { m_pattern = std::move(pattern); }
    const std::string& pattern() const { return m_pattern; }
    std::size_t argumentCount() const { return m_sources.size(); }

    // Reads every source once, in order 1 … N, fills the pattern, stores and returns the result.
    std::string build();
    // The same with values[i - 1] as argument i instead of the sources; missing values are
    // empty, values beyond N are ignored.
    std::string buildWith(const std::vector<std::string>& values);

    const std::string& lastResult() const { return m_lastResult; }

    // The substitution itself: `pattern` with tokens 1 … values.size(); literal[i - 1] true
    // puts argument i in as it is.
    static std::string format(std::string_view pattern, const std::vector<std::string>& values,
                              const std::vector<bool>& literal = {});

private:
    std::string m_pattern;
    std::vector<Source> m_sources;
    std::vector<bool> m_literal;
    std::string m_lastResult;
};

// The file number text: `number` in decimal with "0" put in front until it is as long as the
// digit count text says. The count saturates at PatternFormatter::kMaxLength.
std::string zeroFill(std::int64_t number, std::string_view digitCount);

} // namespace lovidar
