// Candidates in turn, passing failures retried, every pause cut short by cancel().
#include "download/picture_fetch.h"

#include <cerrno>
#include <optional>

#include "naming/part_name.h"
#include "net/wire_address.h"

namespace lovidar {

namespace {

std::vector<std::string> candidatesOf(std::string address, std::vector<std::string> alternates) {
    std::vector<std::string> candidates;
    candidates.reserve(alternates.size() + 1);
    candidates.push_back(std::move(address));
    for (std::string& alternate : alternates) {
        candidates.push_back(std::move(alternate));
    }
    return candidates;
}

} // namespace

PictureFetch::PictureFetch(std::string address, std::vector<std::string> alternates,
                           std::string targetName, RetryDelays delays)
    : m_candidates(candidatesOf(std::move(address), std::move(alternates))),
      m_targetName(std::move(targetName)), m_partName(partName(m_targetName)), m_delays(delays) {
    m_getter.setAddressSource([this] { return m_current; });
    m_getter.setFileNameSource([this] { return m_partName; });
}

DownloadOutcome PictureFetch::run() {
    std::optional<TargetFile::CreationWatch> watch;
    if (m_creationReport)
        watch.emplace(m_creationReport);
    DownloadOutcome outcome;
    for (std::size_t copy = 0; copy < m_candidates.size(); ++copy) {
        const std::string& address = m_candidates[copy];
        for (std::size_t tries = 0;; ++tries) {
            HttpOutcome result = attempt(address);
            if (result.failure == HttpOutcome::Failure::None) {
                // Whole: only now does it take the picture's name. Also when a cancel came
                // meanwhile: a whole picture is never thrown away.
                const int error = TargetFile::renameWithoutReplacing(m_partName, m_targetName);
                if (error == 0)
                    return whole(copy);
                TargetFile::removeFile(m_partName);
                result.failure = error == EEXIST ? HttpOutcome::Failure::NameTaken
                                                 : HttpOutcome::Failure::FileError;
                result.systemError = error;
            }
            // No other copy and no later try helps a full disk, a name too long or one taken.
            if (result.failure == HttpOutcome::Failure::NameTaken ||
                result.failure == HttpOutcome::Failure::FileError) {
                outcome.result = DownloadOutcome::Result::Failed;
                outcome.localFailure = true;
                outcome.reason = describeFailure(result);
                return outcome;
            }
            if (m_cancelled || result.failure == HttpOutcome::Failure::Stopped)
                return abandoned(result.fileKept);
            if (copy == 0) {
                outcome.reason = describeFailure(result); // the last word on the own address
            }
            if (!result.transient() || tries == m_delays.size()) {
                break;
            }
            std::chrono::milliseconds delay = m_delays[tries];
            if (result.retryAfterSeconds) {
                if (*result.retryAfterSeconds > kLongestRetryAfter.count()) {
                    break;
                }
                delay = std::chrono::seconds(*result.retryAfterSeconds);
            }
            if (!pause(delay))
                return abandoned(false);
        }
    }
    if (m_candidates.size() > 1) {
        const std::size_t others = m_candidates.size() - 1;
        outcome.reason += "; " + std::to_string(others) +
                          (others == 1 ? " other copy failed too" : " other copies failed too");
    }
    outcome.result = DownloadOutcome::Result::Failed;
    return outcome;
}

DownloadOutcome PictureFetch::whole(std::size_t copy) {
    DownloadOutcome outcome;
    outcome.result = DownloadOutcome::Result::Done;
    outcome.copy = static_cast<int>(copy);
    return outcome;
}

DownloadOutcome PictureFetch::abandoned(bool fileLeft) {
    DownloadOutcome outcome;
    outcome.result = DownloadOutcome::Result::Abandoned;
    if (fileLeft) {
        // Kept under the target name where nothing has taken it meanwhile; otherwise, and
        // where it is not kept, it goes.
        outcome.leftFile =
            m_keepCutFile && TargetFile::renameWithoutReplacing(m_partName, m_targetName) == 0;
        if (!outcome.leftFile)
            TargetFile::removeFile(m_partName);
    }
    return outcome;
}

HttpOutcome PictureFetch::attempt(const std::string& address) {
    if (!isWebAddress(address)) {
        HttpOutcome refused;
        refused.failure = HttpOutcome::Failure::NotFetched;
        return refused; // never sent, whatever the page put there
    }
    m_current = address;
    m_getter.download();
    return m_getter.outcome();
}

bool PictureFetch::pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_lock);
    return !m_wake.wait_for(lock, delay, [this] { return m_cancelled.load(); });
}

void PictureFetch::cancel() {
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    m_wake.notify_all();
    m_getter.abort();
}

} // namespace lovidar
