// Watches the pace of one transfer against its speed floor and deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

#include "net/transfer_limits.h"

namespace lovidar {

class TransferPace {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict {
        OnPace,
        TooSlow, // the last floor window brought less than the floor
        Overdue, // the deadline has passed
    };

    TransferPace(const TransferLimits& limits, Clock::time_point start);

    // `brought`: the bytes received since the start. Called as often as the transfer likes;
    // a window is judged once it has passed in full, and slides as the transfer goes on.
    Verdict check(Clock::time_point now, std::uint64_t brought);
    // How long a wait for data may last before check() has something new to say.
    std::chrono::milliseconds checkWithin(Clock::time_point now) const;

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t brought;
    };

    const std::uint64_t m_floorBytes; // per window
    const Clock::duration m_window;
    const Clock::duration m_step; // between samples kept
    const bool m_hasDeadline;
    const Clock::time_point m_deadline;
    std::deque<Sample> m_samples; // oldest first; the front is the newest one a window old
};

} // namespace lovidar
