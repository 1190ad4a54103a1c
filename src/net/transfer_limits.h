// The limits a transfer of the HTTP getter keeps, so that no server can hold a download slot
// or fill the disk: a speed floor, a deadline and, for a picture, a size cap.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace lovidar {

// The most of a results page that is read, fetched by the getter or from a page file: a hostile
// server or an endless source (/dev/zero, a stream that never ends) must not take all memory.
inline constexpr std::size_t kPageLimit = 64 * 1024 * 1024;

struct TransferLimits {
    // Less than `floorBytesPerSecond` over any `floorWindow` of the transfer (headers and body
    // counted, from the request's start) fails it at once; 0: no floor.
    std::uint64_t floorBytesPerSecond = 1024;
    std::chrono::milliseconds floorWindow{std::chrono::seconds(30)};
    // A transfer not finished this long after its start fails; zero: none.
    std::chrono::milliseconds deadline{std::chrono::minutes(10)};
    // File mode: a body larger than this is refused (one announced larger, before any byte of
    // it is written).
    std::uint64_t maxFileBytes = 256ull * 1024 * 1024;

    // A picture's limits: the defaults above.
    static TransferLimits picture() { return {}; }
    // A results page's: the same floor, and five minutes.
    static TransferLimits page() {
        TransferLimits limits;
        limits.deadline = std::chrono::minutes(5);
        return limits;
    }
};

} // namespace lovidar
