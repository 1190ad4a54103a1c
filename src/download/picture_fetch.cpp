// Candidates in turn, passing failures retried, every pause cut short by cancel().
#include "download/picture_fetch.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>

#include "naming/part_name.h"
#include "net/picture_format.h"
#include "net/picture_signature.h"
#include "net/wire_address.h"
#include "platform/fs_path.h"
#include "platform/path_text.h"

namespace lovidar {

std::string nameForFormat(const std::string& targetName, std::string_view extension) {
    const std::size_t folderEnd = targetName.find_last_of(kNameEnds);
    const std::size_t dot = targetName.rfind('.');
    if (extension.empty() || dot == std::string::npos ||
        (folderEnd != std::string::npos && dot < folderEnd))
        return targetName;
    if (spellsFormat(std::string_view(targetName).substr(dot + 1), extension))
        return targetName;
    return targetName.substr(0, dot + 1) + std::string(extension);
}

std::string extensionOfFile(const std::string& path) {
    std::ifstream in(fsPath(path), std::ios::binary);
    std::string head(kPictureSignatureLimit, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return std::string(pictureExtension(head));
}

PictureFetch::PictureFetch(std::string address, std::vector<std::string> alternates,
                           std::string targetName, RetryDelays delays)
    : m_targetName(std::move(targetName)), m_partName(partName(m_targetName)), m_retryRule{delays} {
    // The own address, then the other copies that can be fetched and are not repeated; a
    // result with a thousand copies that all fail must not hold its slot for an hour.
    m_candidates.reserve(std::min(alternates.size() + 1, kCopiesTriedPerResult));
    m_candidates.push_back(std::move(address));
    for (std::string& alternate : alternates) {
        if (!isWebAddress(alternate)) {
            continue;
        }
        if (m_candidates.size() == kCopiesTriedPerResult) {
            ++m_leftOut;
        } else if (std::find(m_candidates.begin(), m_candidates.end(), alternate) ==
                   m_candidates.end()) {
            m_candidates.push_back(std::move(alternate));
        }
    }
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
        for (std::size_t retries = 0;; ++retries) {
            HttpOutcome result = attempt(address);
            if (result.failure == HttpOutcome::Failure::None) {
                // Whole: only now does it take the picture's name, with its format's extension.
                // Also when a cancel came meanwhile: a whole picture is never thrown away.
                std::string extension = extensionOfFile(m_partName);
                std::string name = nameForFormat(m_targetName, extension);
                const int error = TargetFile::renameWithoutReplacing(m_partName, name);
                if (error == 0)
                    return whole(copy, std::move(name), std::move(extension));
                // The number with another extension is taken: the main thread gives the picture
                // the next free one.
                if (error == EEXIST && name != m_targetName)
                    return whole(copy, std::string(), std::move(extension));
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
            if (m_pause.cancelled() || result.failure == HttpOutcome::Failure::Stopped)
                return abandoned(result.fileKept);
            outcome.reason = describeFailure(result); // the last word on the last copy tried
            outcome.tooSmall = outcome.tooSmall || result.failure == HttpOutcome::Failure::TooSmall;
            const auto pause = m_retryRule.pauseAfter(result, retries);
            if (!pause) {
                break;
            }
            if (!m_pause.wait(*pause))
                return abandoned(false);
        }
    }
    if (m_candidates.size() > 1) {
        const std::size_t others = m_candidates.size() - 1;
        outcome.reason += "; " + std::to_string(others) +
                          (others == 1 ? " other copy failed too" : " other copies failed too");
    }
    if (m_leftOut > 0) {
        outcome.reason += ", " + std::to_string(m_leftOut) + " more not tried";
    }
    outcome.result = DownloadOutcome::Result::Failed;
    return outcome;
}

DownloadOutcome PictureFetch::whole(std::size_t copy, std::string savedAs, std::string extension) {
    DownloadOutcome outcome;
    outcome.result = DownloadOutcome::Result::Done;
    outcome.copy = static_cast<int>(copy);
    outcome.fetchedFrom = m_candidates[copy];
    outcome.savedAs = std::move(savedAs);
    outcome.extension = std::move(extension);
    return outcome;
}

DownloadOutcome PictureFetch::abandoned(bool fileLeft) {
    DownloadOutcome outcome;
    outcome.result = DownloadOutcome::Result::Abandoned;
    if (fileLeft) {
        // Kept under the target name where nothing has taken it meanwhile; otherwise, and
        // where it is not kept, it goes.
        outcome.leftFile = m_keepCutFile.load() &&
                           TargetFile::renameWithoutReplacing(m_partName, m_targetName) == 0;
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

void PictureFetch::cancel() {
    m_pause.cancel();
    m_getter.abort();
}

} // namespace lovidar
