// The judgement of whole pictures and their records.
#include "download/picture_keeper.h"

#include <filesystem>
#include <system_error>

#include "download/checked_removal.h"
#include "lists/folder_files.h"
#include "platform/fs_path.h"
#include "platform/path_text.h"

namespace lovidar {
namespace {

// How often a newcomer is judged again when the file its verdict names no longer holds what its
// line says.
constexpr int kJudgements = 4;

bool removeFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::remove(fsPath(path), error) && !error;
}

} // namespace

PictureKeeper::PictureKeeper(Parts parts) : m_parts(std::move(parts)) {}

std::optional<PictureKeeper::Unreadable>
PictureKeeper::folderReady(const std::string& folder, const std::function<void(int, int)>& progress,
                           const std::function<bool()>& stop) {
    if (!active() || m_folder == folder)
        return std::nullopt;
    m_folder.reset();
    if (m_unique && !m_hashes.open(folder))
        return Unreadable{m_hashes.pathOf(std::string(PictureHashes::kFileName)),
                          m_hashes.lastError()};
    // Opened also when records are not kept, so that no record outlives its picture; only a
    // run that keeps records stops when they cannot be read.
    if (!m_log.open(folder) && m_metadata)
        return Unreadable{m_log.path(), m_log.lastError()};
    m_folder = folder;
    if (m_unique && m_digest) {
        const PictureHashes::Refresh refresh = m_hashes.refresh(m_digest, progress, stop);
        saved(refresh.saved, m_hashes.pathOf(std::string(PictureHashes::kFileName)),
              m_hashes.lastError());
    }
    // No line names a file that is gone.
    if (m_log.isOpen()) {
        if (const auto files = regularFileNames(folder))
            logSaved(m_log.keepOnly(*files));
    }
    return std::nullopt;
}

bool PictureKeeper::lineHolds(const std::string& name) {
    const PictureDigest* known = m_hashes.find(name);
    return known && known->file && fileStampAt(m_hashes.pathOf(name)) == known->file;
}

void PictureKeeper::readAgain(const std::string& name, std::vector<std::string>& gone) {
    const std::string path = m_hashes.pathOf(name);
    const PictureDigest now =
        m_digest ? PictureHashes::stampedDigest(m_digest, path) : PictureDigest{};
    if (!now.sha256.empty()) {
        m_hashes.add(name, now);
        return;
    }
    m_hashes.forget({name});
    if (!fileStampAt(path))
        gone.push_back(name);
}

void PictureKeeper::pictureWhole(const DownloadEntry& entry, DownloadOutcome& outcome) {
    if (!outcome.digest || outcome.digest->sha256.empty() || !m_folder)
        return;
    const PictureDigest& digest = *outcome.digest;
    const std::size_t cut = entry.targetName.find_last_of(kNameEnds);
    const std::string name =
        cut == std::string::npos ? entry.targetName : entry.targetName.substr(cut + 1);
    // A picture named into another folder than the open one (the window's field changed)
    // is left alone.
    if (entry.targetName != *m_folder + kPathSeparator + name)
        return;

    if (m_unique) {
        // A verdict stands on the line of the file it names only while that file is still what
        // the line says; otherwise the file is read again and the newcomer judged again.
        std::vector<std::string> gone;
        // A line under the newcomer's own name is of a file gone meanwhile: the newcomer is
        // never a copy of itself.
        if (m_hashes.find(name)) {
            m_hashes.forget({name});
            gone.push_back(name);
        }
        UniqueVerdict verdict = m_hashes.judge(digest, *m_unique, m_sizeOf);
        for (int round = 1;
             round < kJudgements && !verdict.duplicateOf.empty() && !lineHolds(verdict.duplicateOf);
             ++round) {
            readAgain(verdict.duplicateOf, gone);
            verdict = m_hashes.judge(digest, *m_unique, m_sizeOf);
        }
        // A picture that cannot be removed stays, and is known like any other.
        if (!verdict.duplicateOf.empty() && lineHolds(verdict.duplicateOf) &&
            removeFile(entry.targetName)) {
            outcome.duplicateOf = std::move(verdict.duplicateOf);
            if (!gone.empty()) {
                saved(m_hashes.save(), m_hashes.pathOf(std::string(PictureHashes::kFileName)),
                      m_hashes.lastError());
                if (m_log.isOpen())
                    logSaved(m_log.forget(gone));
            }
            return;
        }
        // A near copy goes only while it holds the bytes its line knows and its name still
        // names the file read; otherwise it stays, a picture of its own.
        std::vector<std::string> removed;
        for (const std::string& older : verdict.replaced) {
            const PictureDigest* known = m_hashes.find(older);
            if (known && removeIfBytesMatch(m_hashes.pathOf(older), known->sha256))
                removed.push_back(older);
            else
                readAgain(older, gone);
        }
        m_hashes.forget(removed);
        m_hashes.add(name, digest);
        saved(m_hashes.save(), m_hashes.pathOf(std::string(PictureHashes::kFileName)),
              m_hashes.lastError());
        gone.insert(gone.end(), removed.begin(), removed.end());
        if (m_log.isOpen() && !gone.empty())
            logSaved(m_log.forget(gone));
        outcome.replaced = std::move(removed);
    }
    if (m_metadata) {
        PictureRecord record;
        record.file = name;
        record.address = entry.address;
        record.fetchedFrom = outcome.fetchedFrom.empty() ? entry.address : outcome.fetchedFrom;
        record.page = m_parts.page ? m_parts.page() : std::string();
        record.query = m_parts.query ? m_parts.query() : std::string();
        record.title = entry.source.title;
        record.sourcePage = entry.source.page;
        record.domain = entry.source.domain;
        record.width = digest.width;
        record.height = digest.height;
        record.bytes = digest.bytes;
        record.sha256 = digest.sha256;
        record.time = std::chrono::system_clock::now();
        saved(m_log.append(record), m_log.path(), m_log.lastError());
    }
}

void PictureKeeper::logSaved(bool ok) {
    // A run that keeps no records leaves a file that cannot be written as it is.
    if (m_metadata)
        saved(ok, m_log.path(), m_log.lastError());
}

void PictureKeeper::saved(bool ok, const std::string& path, int error) {
    if (!ok && m_saveFailed)
        m_saveFailed(ListSaveFailure{path, error});
}

} // namespace lovidar
