// The attempts at one picture, run on a slot's worker: the entry's own address, then its
// other copies in turn (at most kCopiesTriedPerResult in all), each tried again after a passing
// failure, until one delivers a whole picture or none is left. The picture is written under its
// temporary name (the target name and ".part") and gets its name only when it is whole, never
// in place of another file: the target name, or its number with the extension of the format
// that arrived when the target's extension is no spelling of it.
#pragma once

#include <atomic>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_outcome.h"
#include "net/http_getter.h"
#include "net/retry_pause.h"
#include "net/retry_rule.h"
#include "net/target_file.h"

namespace lovidar {

// The target name with `extension` in place of its own (what follows its last dot; a name
// built for an address without one ends in the dot), unless its own spells the same format.
std::string nameForFormat(const std::string& targetName, std::string_view extension);
// The usual extension of the picture in the file at `path`; empty when it cannot be read.
std::string extensionOfFile(const std::string& path);

class PictureFetch {
public:
    // The pauses before the second and the third attempt at an address; a Retry-After longer
    // than the rule allows goes on to the next copy at once.
    using RetryDelays = RetryRule::Delays;
    static constexpr RetryDelays kRetryDelays = RetryRule::kDelays;
    // The copies tried at most, the entry's own address among them: the first ones in their
    // order after those that cannot be fetched are left out.
    static constexpr std::size_t kCopiesTriedPerResult = 8;

    PictureFetch(std::string address, std::vector<std::string> alternates, std::string targetName,
                 RetryDelays delays = kRetryDelays);
    PictureFetch(const PictureFetch&) = delete;
    PictureFetch& operator=(const PictureFetch&) = delete;

    // For the getter's settings before run() (tests trust their own CA).
    HttpGetter& getter() { return m_getter; }
    // What an abandoned download received is kept under the target name (the window keeps a
    // stopped download's part, as the user may want it) or removed. Also while run() goes,
    // before cancel(): a window that closes abandons its downloads as the command line does.
    void setKeepCutFile(bool keep) { m_keepCutFile.store(keep); }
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
    HttpOutcome attempt(const std::string& address);

    DownloadOutcome whole(std::size_t copy, std::string savedAs, std::string extension);
    DownloadOutcome abandoned(bool fileLeft);

    std::vector<std::string> m_candidates; // the entry's own address first
    std::size_t m_leftOut = 0;             // other copies beyond kCopiesTriedPerResult, not tried
    const std::string m_targetName;
    const std::string m_partName;
    std::atomic<bool> m_keepCutFile{true};
    TargetFile::CreationWatch::Told m_creationReport;
    const RetryRule m_retryRule;
    HttpGetter m_getter; // one for all attempts: its abort is sticky, as cancel() needs
    std::string m_current;
    RetryPause m_pause;
};

} // namespace lovidar
