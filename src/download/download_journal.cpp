// The save folder's journal of running downloads: one line per event, appended, and read back
// only after a crash.
#include "download/download_journal.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "download/journal_text.h"
#include "naming/part_name.h"
#include "platform/fs_path.h"
#include "platform/path_text.h"

namespace lovidar {

namespace {

// A journal is a few lines per running download; anything far larger is not one of ours.
constexpr std::size_t kLongestJournal = 64 * 1024 * 1024;

// A temporary file's name as this program makes them: one name right in the folder.
bool isPartName(std::string_view name) {
    return name.size() > kPartSuffix.size() && name.ends_with(kPartSuffix) &&
           name.find_first_of(kNameEnds) == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The identities of the regular files of this user in the folder that may be finished
// pictures: a temporary name never is one.
std::vector<FileIdentity> identitiesIn(const std::string& folderText) {
    std::vector<FileIdentity> identities;
    std::error_code error;
    for (std::filesystem::directory_iterator it(fsPath(folderText), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = pathText(it->path().filename());
        if (name.empty() || name.ends_with(kPartSuffix))
            continue;
        if (const auto identity = TargetFile::ownFileAt(folderText + kPathSeparator + name))
            identities.push_back(*identity);
    }
    return identities;
}

std::string nameIn(const std::string& partPath) {
    const std::size_t cut = partPath.find_last_of(kNameEnds);
    return cut == std::string::npos ? partPath : partPath.substr(cut + 1);
}

} // namespace

DownloadJournal::DownloadJournal() = default;

DownloadJournal::~DownloadJournal() {
    for (auto& [text, folder] : m_folders)
        folder->file.close();
}

void DownloadJournal::begin(const std::string& partPath, const std::string& address) {
    std::lock_guard lock(m_lock);
    const std::size_t cut = partPath.find_last_of(kNameEnds);
    const std::string folderText = cut == std::string::npos ? "" : partPath.substr(0, cut);
    std::unique_ptr<Folder>& folder = m_folders[folderText];
    if (!folder) {
        folder = std::make_unique<Folder>();
        // Without its journal (not ours to use, no room) the folder's downloads run on; after
        // a crash they leave temporary files and known addresses.
        if (!folderText.empty() && folder->file.open(folderText + kPathSeparator + kFileName,
                                                     true) == JournalFile::Opened::Yes) {
            folder->inherited = !folder->file.isEmpty();
            if (!folder->inherited)
                folder->pending = kJournalHeader;
        }
    }
    ++folder->open;
    ++m_downloads.try_emplace(partPath, Running{folder.get(), 0}).first->second.count;
    // One write, which also takes the ends noted since the last: a crash leaves a whole line
    // or a cut last one, which the reader drops.
    folder->pending += journalBegun(nameIn(partPath), address);
    folder->file.append(folder->pending);
    folder->pending.clear();
}

void DownloadJournal::created(const std::string& partPath, const FileIdentity& identity) {
    std::lock_guard lock(m_lock);
    if (const auto at = m_downloads.find(partPath); at != m_downloads.end())
        at->second.folder->file.append(journalCreated(nameIn(partPath), identity));
}

void DownloadJournal::end(const std::string& partPath) {
    std::lock_guard lock(m_lock);
    const auto at = m_downloads.find(partPath);
    if (at == m_downloads.end())
        return;
    Folder* folder = at->second.folder;
    if (--at->second.count == 0)
        m_downloads.erase(at);
    // Written with the next beginning: an end that a crash keeps from the file only has the
    // next run look at that download's files once more (and ask again for one that failed).
    folder->pending += journalEnded(nameIn(partPath));
    if (--folder->open > 0)
        return;
    if (folder->inherited) {
        folder->file.append(folder->pending);
        folder->file.close();
    } else {
        folder->file.remove();
    }
    std::erase_if(m_folders, [folder](const auto& entry) { return entry.second.get() == folder; });
}

std::size_t DownloadJournal::openCount() const {
    std::lock_guard lock(m_lock);
    std::size_t count = 0;
    for (const auto& [text, folder] : m_folders)
        count += folder->open;
    return count;
}

void DownloadJournal::recover(const std::string& folderText,
                              const std::function<void(const std::vector<std::string>&)>& forget) {
    JournalFile journal;
    if (journal.open(folderText + kPathSeparator + kFileName, false) != JournalFile::Opened::Yes)
        return;
    const std::optional<std::string> text = journal.readAll(kLongestJournal);
    const auto downloads = text ? readJournal(*text) : std::nullopt;
    if (!downloads)
        return;
    std::vector<std::string> addresses;
    std::optional<std::vector<FileIdentity>> folderFiles; // read once, when first needed
    for (const JournaledDownload& download : *downloads) {
        if (download.ended || !isPartName(download.name))
            continue;
        const std::string part = folderText + kPathSeparator + download.name;
        const std::string final = part.substr(0, part.size() - kPartSuffix.size());
        std::uint64_t size = 0;
        const std::optional<FileIdentity> atPart = TargetFile::ownFileAt(part, &size);
        if (download.identity && TargetFile::ownFileAt(final) == download.identity)
            continue; // it got its final name: its picture is there, its address stays known
        // Named for its format, or with the next free number: the file it created is still
        // in the folder under another name.
        if (download.identity && atPart != download.identity) {
            if (!folderFiles)
                folderFiles = identitiesIn(folderText);
            if (std::find(folderFiles->begin(), folderFiles->end(), *download.identity) !=
                folderFiles->end())
                continue;
        }
        // The file the download created, or an empty one it created just before the crash
        // (no byte was written before the journal had its identity).
        if (atPart && (atPart == download.identity || (!download.identity && size == 0)))
            TargetFile::removeFile(part);
        addresses.push_back(download.address);
    }
    if (!addresses.empty() && forget)
        forget(addresses);
    journal.remove();
}

} // namespace lovidar
