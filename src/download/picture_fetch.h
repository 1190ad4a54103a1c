// The attempts at one picture, run on a slot's worker: the entry's own address, then its
// other copies in turn, each tried again after a passing failure, until one delivers a whole
// picture under the target name or none is left.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_outcome.h"
#include "net/http_get.h"

namespace lovidar {

class PictureFetch {
public:
    // The pauses before the second and the third attempt at an address.
    using RetryDelays = std::array<std::chrono::milliseconds, 2>;
    static constexpr RetryDelays kRetryDelays{std::chrono::milliseconds(1000),
                                              std::chrono::milliseconds(3000)};
    // A server's Retry-After up to this long takes the place of the pause; a longer one means
    // the address will not serve soon, and the next copy is tried at once.
    static constexpr std::chrono::seconds kLongestRetryAfter{30};

    PictureFetch(std::string address, std::vector<std::string> alternates, std::string targetName,
                 RetryDelays delays = kRetryDelays);
    PictureFetch(const PictureFetch&) = delete;
    PictureFetch& operator=(const PictureFetch&) = delete;

    // For the getter's settings before run() (tests trust their own CA).
    THIHTTP_Get& getter() { return m_getter; }

    // Runs every attempt on the calling thread; returns when one delivered a picture, all
    // failed, or cancel() came.
    DownloadOutcome run();
    // From any thread: the transfer or the pause in progress ends at once, and nothing more
    // is tried. What the file received so far stays.
    void cancel();

private:
    // One attempt at `address`; whether it should be made again after a pause.
    HttpOutcome attempt(const std::string& address);
    bool pause(std::chrono::milliseconds delay); // false when cancelled meanwhile

    const std::vector<std::string> m_candidates; // the entry's own address first
    const std::string m_targetName;
    const RetryDelays m_delays;
    THIHTTP_Get m_getter; // one for all attempts: its abort is sticky, as cancel() needs
    std::string m_current;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<bool> m_cancelled{false};
};

} // namespace lovidar
