// A sliding window over a few samples of the bytes received, and a deadline.
#include "net/transfer_pace.h"

#include <algorithm>

namespace lovidar {

namespace {

// Samples a window keeps: the floor is judged over the last window to within 1/16 of it.
constexpr int kSamplesPerWindow = 16;

} // namespace

TransferPace::TransferPace(const TransferLimits& limits, Clock::time_point start)
    : m_floorBytes(
          limits.floorBytesPerSecond *
          static_cast<std::uint64_t>(std::max<std::int64_t>(limits.floorWindow.count(), 0)) / 1000),
      m_window(limits.floorWindow),
      m_step(std::max<Clock::duration>(limits.floorWindow / kSamplesPerWindow,
                                       std::chrono::milliseconds(1))),
      m_hasDeadline(limits.deadline.count() > 0), m_deadline(start + limits.deadline) {
    m_samples.push_back({start, 0});
}

TransferPace::Verdict TransferPace::check(Clock::time_point now, std::uint64_t brought) {
    if (m_hasDeadline && now >= m_deadline) {
        return Verdict::Overdue;
    }
    if (m_floorBytes == 0) {
        return Verdict::OnPace;
    }
    if (now - m_samples.back().at >= m_step) {
        m_samples.push_back({now, brought});
    }
    const Clock::time_point windowStart = now - m_window;
    while (m_samples.size() > 1 && m_samples[1].at <= windowStart) {
        m_samples.pop_front();
    }
    const Sample& oldest = m_samples.front();
    if (oldest.at <= windowStart && brought - oldest.brought < m_floorBytes) {
        return Verdict::TooSlow;
    }
    return Verdict::OnPace;
}

std::chrono::milliseconds TransferPace::checkWithin(Clock::time_point now) const {
    using std::chrono::milliseconds;
    Clock::duration wait = Clock::duration::max();
    if (m_floorBytes > 0) {
        wait = m_step;
    }
    if (m_hasDeadline) {
        wait = std::min(wait, std::max<Clock::duration>(m_deadline - now, Clock::duration::zero()));
    }
    if (wait == Clock::duration::max()) {
        return milliseconds::max();
    }
    // Rounded up, so that a wait does not end just before the moment it waits for.
    return std::chrono::ceil<milliseconds>(wait);
}

} // namespace lovidar
