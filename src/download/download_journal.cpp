// The save folder's journal of running downloads: one line per event, appended, and read back
// only after a crash.
#include "download/download_journal.h"

#include <cstdint>
#include <string_view>

#include "naming/part_name.h"
#include "platform/path_text.h"

namespace lovidar {

namespace {

// The first line; a journal without it is not ours. Then one line per event, its fields
// separated by tabs:
//   +  name  address              a download into the temporary file `name` begins
//   =  name  volume index born   it has created its file, and this is the file
//   -  name                       it has ended: its file is gone or has its final name
constexpr std::string_view kHeader = "lovidar download journal 1\n";
// A journal is a few lines per running download; anything far larger is not one of ours.
constexpr std::size_t kLongestJournal = 64 * 1024 * 1024;

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        parts.push_back(unescaped(line.substr(start, tab - start)));
        if (tab == std::string_view::npos)
            return parts;
        start = tab + 1;
    }
}

std::optional<std::uint64_t> number(const std::string& text) {
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// A temporary file's name as this program makes them: one name right in the folder.
bool isPartName(std::string_view name) {
    return name.size() > kPartSuffix.size() && name.ends_with(kPartSuffix) &&
           name.find_first_of(kNameEnds) == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

struct Download {
    std::string name;
    std::string address;
    std::optional<FileIdentity> identity;
    bool ended = false;
};

// The downloads the journal's lines tell of, in the order they began.
std::vector<Download> downloadsIn(std::string_view text) {
    std::vector<Download> downloads;
    std::map<std::string, std::size_t> latest; // a name's latest download
    text.remove_prefix(kHeader.size());
    // A last line without its line feed was cut by the crash: what it began never started.
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;
         text.remove_prefix(end + 1)) {
        const std::vector<std::string> f = fields(text.substr(0, end));
        if (f.size() == 3 && f[0] == "+") {
            latest[f[1]] = downloads.size();
            downloads.push_back(Download{f[1], f[2], std::nullopt, false});
            continue;
        }
        const auto at = f.size() >= 2 ? latest.find(f[1]) : latest.end();
        if (at == latest.end())
            continue;
        Download& download = downloads[at->second];
        const auto volume = f.size() == 5 ? number(f[2]) : std::nullopt;
        const auto index = f.size() == 5 ? number(f[3]) : std::nullopt;
        const auto born = f.size() == 5 ? number(f[4]) : std::nullopt;
        if (f[0] == "=" && volume && index && born)
            download.identity = FileIdentity{*volume, *index, *born};
        else if (f.size() == 2 && f[0] == "-")
            download.ended = true;
    }
    return downloads;
}

} // namespace

DownloadJournal::DownloadJournal() = default;

DownloadJournal::~DownloadJournal() {
    for (auto& [text, folder] : m_folders)
        folder->file.close();
}

void DownloadJournal::begin(const std::string& partPath, const std::string& address) {
    {
        std::lock_guard lock(m_lock);
        const std::size_t cut = partPath.find_last_of(kNameEnds);
        const std::string folderText = cut == std::string::npos ? "" : partPath.substr(0, cut);
        std::unique_ptr<Folder>& folder = m_folders[folderText];
        if (!folder) {
            folder = std::make_unique<Folder>();
            // Without its journal (not ours to use, no room) the folder's downloads run on;
            // after a crash they leave temporary files and known addresses.
            if (!folderText.empty() &&
                folder->file.open(folderText + kPathSeparator + kFileName, true) ==
                    JournalFile::Opened::Yes) {
                folder->inherited = !folder->file.isEmpty();
                if (!folder->inherited)
                    folder->file.append(kHeader);
            }
        }
        ++folder->open;
        ++m_downloads.try_emplace(partPath, Running{folder.get(), 0}).first->second.count;
    }
    note(partPath, '+', escaped(address));
}

void DownloadJournal::created(const std::string& partPath, const FileIdentity& identity) {
    note(partPath, '=',
         std::to_string(identity.volume) + '\t' + std::to_string(identity.index) + '\t' +
             std::to_string(identity.born));
}

void DownloadJournal::end(const std::string& partPath) {
    note(partPath, '-', std::string());
    std::lock_guard lock(m_lock);
    const auto at = m_downloads.find(partPath);
    if (at == m_downloads.end())
        return;
    Folder* folder = at->second.folder;
    if (--at->second.count == 0)
        m_downloads.erase(at);
    if (--folder->open > 0)
        return;
    if (folder->inherited)
        folder->file.close();
    else
        folder->file.remove();
    std::erase_if(m_folders, [folder](const auto& entry) { return entry.second.get() == folder; });
}

std::size_t DownloadJournal::openCount() const {
    std::lock_guard lock(m_lock);
    std::size_t count = 0;
    for (const auto& [text, folder] : m_folders)
        count += folder->open;
    return count;
}

void DownloadJournal::note(const std::string& partPath, char tag, const std::string& rest) {
    std::lock_guard lock(m_lock);
    const auto at = m_downloads.find(partPath);
    if (at == m_downloads.end())
        return;
    const std::size_t cut = partPath.find_last_of(kNameEnds);
    std::string line(1, tag);
    line += '\t';
    line += escaped(cut == std::string::npos ? partPath : partPath.substr(cut + 1));
    if (!rest.empty() || tag == '+')
        line += '\t' + rest;
    line += '\n';
    // One write: a crash leaves a whole line or a cut last one, which the reader drops.
    at->second.folder->file.append(line);
}

void DownloadJournal::recover(const std::string& folderText,
                              const std::function<void(const std::vector<std::string>&)>& forget) {
    JournalFile journal;
    if (journal.open(folderText + kPathSeparator + kFileName, false) != JournalFile::Opened::Yes)
        return;
    const std::optional<std::string> text = journal.readAll(kLongestJournal);
    if (!text || !text->starts_with(kHeader))
        return;
    std::vector<std::string> addresses;
    for (const Download& download : downloadsIn(*text)) {
        if (download.ended || !isPartName(download.name))
            continue;
        const std::string part = folderText + kPathSeparator + download.name;
        const std::string final = part.substr(0, part.size() - kPartSuffix.size());
        std::uint64_t size = 0;
        const std::optional<FileIdentity> atPart = TargetFile::ownFileAt(part, &size);
        if (download.identity && TargetFile::ownFileAt(final) == download.identity)
            continue; // it got its final name: its picture is there, its address stays known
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
