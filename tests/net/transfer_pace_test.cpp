// The speed floor over a sliding window and the deadline, on a clock the test moves.
#include "net/transfer_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lovidar {
namespace {

using namespace std::chrono_literals;
using Verdict = TransferPace::Verdict;
using Clock = TransferPace::Clock;

TransferLimits limits(std::uint64_t floor, std::chrono::milliseconds window,
                      std::chrono::milliseconds deadline) {
    TransferLimits l;
    l.floorBytesPerSecond = floor;
    l.floorWindow = window;
    l.deadline = deadline;
    return l;
}

// Steps of 100 ms, each bringing `bytes[i]`; the verdict after each step.
std::vector<Verdict> run(const TransferLimits& l, const std::vector<std::uint64_t>& bytes) {
    const Clock::time_point start{};
    TransferPace pace(l, start);
    std::uint64_t total = 0;
    std::vector<Verdict> verdicts;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        total += bytes[i];
        verdicts.push_back(pace.check(start + (i + 1) * 100ms, total));
    }
    return verdicts;
}

TEST(TransferPace, FloorIsJudgedOverEachFullWindow) {
    // 1000 bytes a second over a window of one second: 100 bytes a step is just enough.
    const TransferLimits l = limits(1000, 1s, 0ms);
    const auto steady = run(l, std::vector<std::uint64_t>(50, 100));
    EXPECT_EQ(std::count(steady.begin(), steady.end(), Verdict::TooSlow), 0);

    // A trickle from the start: slow, but only once a whole window has passed.
    const auto trickle = run(l, std::vector<std::uint64_t>(12, 1));
    EXPECT_EQ(trickle[8], Verdict::OnPace);
    EXPECT_EQ(trickle[9], Verdict::TooSlow); // at 1 s

    // A fast start, then nothing: the window slides past the burst.
    std::vector<std::uint64_t> burst(30, 0);
    burst[0] = 1000000;
    const auto stalled = run(l, burst);
    const auto first = std::find(stalled.begin(), stalled.end(), Verdict::TooSlow);
    ASSERT_NE(first, stalled.end());
    const auto at = (first - stalled.begin() + 1) * 100;
    EXPECT_GE(at, 1100); // the window after the burst has passed in full
    EXPECT_LE(at, 1200); // within a sample of it

    // A server that sends in bursts, enough over every window, is never too slow.
    std::vector<std::uint64_t> bursts(60, 0);
    for (std::size_t i = 0; i < bursts.size(); i += 5)
        bursts[i] = 600;
    const auto bursty = run(l, bursts);
    EXPECT_EQ(std::count(bursty.begin(), bursty.end(), Verdict::TooSlow), 0);
}

TEST(TransferPace, DeadlineEndsEvenAFastTransfer) {
    const auto verdicts = run(limits(1000, 1s, 2500ms), std::vector<std::uint64_t>(30, 100000));
    EXPECT_EQ(verdicts[23], Verdict::OnPace);
    EXPECT_EQ(verdicts[24], Verdict::Overdue); // at 2.5 s
}

TEST(TransferPace, NoFloorAndNoDeadline) {
    const auto verdicts = run(limits(0, 1s, 0ms), std::vector<std::uint64_t>(100, 0));
    EXPECT_EQ(std::count(verdicts.begin(), verdicts.end(), Verdict::OnPace), 100);
    TransferPace pace(limits(0, 1s, 0ms), Clock::time_point{});
    EXPECT_EQ(pace.checkWithin(Clock::time_point{}), std::chrono::milliseconds::max());
}

TEST(TransferPace, WaitsNoLongerThanTheNextCheckIsDue) {
    const Clock::time_point start{};
    TransferPace pace(limits(1024, 30s, 10min), start);
    EXPECT_LE(pace.checkWithin(start), 30000ms / 16 + 1ms);
    TransferPace nearDeadline(limits(1024, 30s, 2s), start);
    EXPECT_EQ(nearDeadline.checkWithin(start + 1990ms), 10ms);
}

} // namespace
} // namespace lovidar
