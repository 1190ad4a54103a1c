// The attempts at one picture, run on a slot's worker: the entry's own address, then its
// other copies in turn (at most kMostCopies in all), each tried again after a passing failure,
// until one delivers a whole picture under the target name or none is left.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "download/download_outcome.h"
#include "net/http_get.h"
#include "net/retry_pause.h"
#include "net/retry_rule.h"

namespace lovidar {

class PictureFetch {
public:
    // The pauses before the second and the third attempt at an address; a Retry-After longer
    // than the rule allows goes on to the next copy at once.
    using RetryDelays = RetryRule::Delays;
    static constexpr RetryDelays kRetryDelays = RetryRule::kDelays;
    // The copies tried at most, the entry's own address among them: the first ones in their
    // order after those that cannot be fetched are left out.
    static constexpr std::size_t kMostCopies = 8;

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
    HttpOutcome attempt(const std::string& address);

    std::vector<std::string> m_candidates; // the entry's own address first
    std::size_t m_leftOut = 0;             // other copies beyond kMostCopies, not tried
    const std::string m_targetName;
    const RetryRule m_retryRule;
    THIHTTP_Get m_getter; // one for all attempts: its abort is sticky, as cancel() needs
    std::string m_current;
    RetryPause m_pause;
};

} // namespace lovidar
