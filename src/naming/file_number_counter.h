// The one counter that numbers the saved pictures: reset to the start number, one step
// forward before every name that is built.
#pragma once

#include <cstdint>

namespace lovidar {

class FileNumberCounter {
public:
    void reset(std::int64_t value) { m_value = value; }
    // Past the largest value the counter wraps to the smallest (two's complement): the names
    // go on differing instead of repeating one number for ever.
    void advance() { m_value = static_cast<std::int64_t>(static_cast<std::uint64_t>(m_value) + 1); }
    std::int64_t value() const { return m_value; }

private:
    std::int64_t m_value = 0;
};

} // namespace lovidar
