// When a request that failed is made again: after a passing failure, twice, after about 1 s
// and 3 s, or after the server's Retry-After when it asks for 30 s or less.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "net/http_outcome.h"

namespace lovidar {

struct RetryRule {
    using Delays = std::array<std::chrono::milliseconds, 2>;
    // The pauses before the second and the third attempt.
    static constexpr Delays kDelays{std::chrono::milliseconds(1000),
                                    std::chrono::milliseconds(3000)};
    // A server's Retry-After up to this long takes the place of the pause; a longer one means
    // the address will not serve soon, and it is not asked again.
    static constexpr std::chrono::seconds kLongestRetryAfter{30};

    Delays delays = kDelays;

    // The pause before asking again after `failed`, when `retries` retries have been made
    // already; none when it is not to be asked again.
    std::optional<std::chrono::milliseconds> pauseAfter(const HttpOutcome& failed,
                                                        std::size_t retries) const {
        if (!failed.transient() || retries >= delays.size()) {
            return std::nullopt;
        }
        if (failed.retryAfterSeconds) {
            if (*failed.retryAfterSeconds > kLongestRetryAfter.count()) {
                return std::nullopt;
            }
            return std::chrono::seconds(*failed.retryAfterSeconds);
        }
        return delays[retries];
    }
};

} // namespace lovidar
