// The attempts at one picture, run on a slot's worker: the entry's own address, then its
// other copies in turn, each tried again after a passing failure, until one delivers a whole
// picture or none is left. The picture is written under its temporary name (the target name
// and ".part") and gets the target name only when it is whole, never in place of another file.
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
#include "net/target_file.h"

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
    // Before run(): what an abandoned download received is kept under the target name (the
    // window keeps a stopped download's part, as the user may want it) or removed.
    void setKeepCutFile(bool keep) { m_keepCutFile = keep; }
    // Before run(): told on the worker of each temporary file the download creates.
    void setCreationReport(TargetFile::CreationWatch::Told report) {
        m_creationReport = std::move(report);
    }

    // Runs every attempt on the calling thread; returns when one delivered a picture, all
    // failed, a failure here on this machine made further attempts pointless, or cancel()
    // came. Whatever it ends with, the temporary file is gone or has the target name by then.
    DownloadOutcome run();
    // From any thread: the transfer or the pause in progress ends at once, and nothing more
    // is tried.
    void cancel();

private:
    // One attempt at `address`; whether it should be made again after a pause.
    HttpOutcome attempt(const std::string& address);
    bool pause(std::chrono::milliseconds delay); // false when cancelled meanwhile

    DownloadOutcome whole(std::size_t copy);
    DownloadOutcome abandoned(bool fileLeft);

    const std::vector<std::string> m_candidates; // the entry's own address first
    const std::string m_targetName;
    const std::string m_partName;
    bool m_keepCutFile = true;
    TargetFile::CreationWatch::Told m_creationReport;
    const RetryDelays m_delays;
    THIHTTP_Get m_getter; // one for all attempts: its abort is sticky, as cancel() needs
    std::string m_current;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<bool> m_cancelled{false};
};

} // namespace lovidar
