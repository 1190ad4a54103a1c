// The line list's load and save, written once over the system's file calls: a look at the
// file, then an append to the file the list wrote, a merge of a file that changed behind the
// list, or a crash-safe replacement.
#include "lists/line_list.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace lovidar {
namespace {

// How often a save takes in a file that keeps changing under it before it writes all the same.
constexpr int kRounds = 3;
// The file changed between a save's look and its write: the save looks again.
constexpr int kChangedMeanwhile = -100;
#ifdef _WIN32
constexpr bool kHoldReplaced = false;
#else
constexpr bool kHoldReplaced = true;
#endif
// Replaced files held open: a writer that opened one before it was replaced may write to it a
// few replacements later.
constexpr std::size_t kHeldReplaced = 4;

// Line 1 is a header only when line 2 is empty, as the list files write it: any other first
// line is a record that someone wrote.
std::size_t headerOf(const std::vector<std::string>& lines) {
    return lines.size() > 1 && lines[1].empty() ? 2 : 0;
}

} // namespace

class LineList::Place {
public:
    explicit Place(ListFileSystem& files) : m_files(files) {}
    ~Place() { m_files.leave(m_place); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    int locate(const std::string& path) { return m_files.locate(path, m_place); }
    const ListFilePlace& operator*() const { return m_place; }

private:
    ListFileSystem& m_files;
    ListFilePlace m_place;
};

bool LineList::loadFile(const std::string& path) {
    if (path.empty())
        return failed(ENOENT);
    Place place(*m_files);
    if (const int why = place.locate(path); why != 0)
        return failed(why);
    std::string data;
    ListFileFacts facts;
    if (const int why = readWhole(*place, data, facts); why != 0)
        return failed(why);
    setText(data);
    // A file that a rewrite would reproduce byte for byte can take appends; any other (LF or
    // lone CR line ends, a last line without its CR LF) is rewritten whole at the next save, so
    // line ends are never mixed. A file that grew while it was read is merged by the next save.
    if (static_cast<std::size_t>(facts.size) == data.size())
        m_disk = DiskState{facts, canonicalSize() == data.size()
                                      ? std::optional<std::size_t>(m_lines.size())
                                      : std::nullopt};
    return true;
}

bool LineList::saveFile(const std::string& path) {
    if (path.empty())
        return failed(ENOENT);
    takeLinesAddedToReplaced();
    if (const auto quick = appendInPlace(path))
        return *quick == 0 || failed(*quick);
    Place place(*m_files);
    if (const int why = place.locate(path); why != 0)
        return failed(why);
    const int why = saveAt(*place);
    return why == 0 || failed(why);
}

int LineList::saveAt(const ListFilePlace& place) {
    takeLinesAddedToReplaced();
    for (int round = 1;; ++round) {
        const bool last = round == kRounds;
        ListFileFacts now;
        const int looked = m_files->look(place, now);
        if (looked == ENOENT) {
            forgetFileText(); // gone: the list's lines are all there is
        } else if (looked != 0) {
            return looked;
        } else if (!m_disk || !(now == m_disk->facts)) {
            closeAppendFile();
            if (const int why = mergeFile(place); why != 0)
                return why;
            if (!m_disk && !last)
                continue; // it changed while it was read
        }
        const int why =
            m_disk && m_disk->lines ? appendAt(place, !last) : rewriteAt(place, looked == 0, !last);
        if (why == kChangedMeanwhile)
            continue;
        return why;
    }
}

std::optional<int> LineList::appendInPlace(const std::string& path) {
    // A look at the path without following a link: a regular file that is still the one the
    // list last left is the file the kept descriptor reaches.
    if (!m_disk || !m_disk->lines)
        return std::nullopt;
    ListFileFacts now;
    if (m_files->lookAtPath(path, now) != 0 || !(now == m_disk->facts))
        return std::nullopt;
    if (*m_disk->lines == m_lines.size())
        return 0;
    if (m_appendFile == kNoListFile)
        return std::nullopt;
    return appendTail();
}

int LineList::readWhole(const ListFilePlace& place, std::string& data, ListFileFacts& facts) {
    ListFileHandle file = kNoListFile;
    if (const int why = m_files->openForReading(place, file); why != 0)
        return why;
    int why = m_files->factsOf(file, facts);
    if (why == 0)
        data.reserve(static_cast<std::size_t>(facts.size));
    char buffer[1 << 16];
    const auto readRest = [&] {
        std::size_t brought = 0;
        for (std::size_t got = 1; why == 0 && got > 0; brought += got) {
            why = m_files->read(file, buffer, sizeof buffer, got);
            if (why == 0)
                data.append(buffer, got);
        }
        return brought;
    };
    readRest();
    // A line that another program is appending can be cut where one page of its write ends
    // and the next is still being copied: its end is waited for a moment. A last line written
    // without an end stays as it is.
    for (int wait = 0;
         why == 0 && wait < kRounds && !data.empty() && data.back() != '\n' && data.back() != '\r';
         ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (readRest() == 0)
            break;
    }
    if (why == 0)
        why = m_files->factsOf(file, facts);
    m_files->close(file);
    return why;
}

int LineList::mergeFile(const ListFilePlace& place) {
    std::string data;
    ListFileFacts facts;
    if (const int why = readWhole(place, data, facts); why != 0)
        return why;
    const std::vector<std::string> file = splitText(data);
    const std::size_t fileHeader = m_hasHeader ? headerOf(file) : 0;
    // The list's own header wins; a list without lines takes the file's.
    const std::size_t ownHeader = headerLines();
    std::vector<std::string> merged;
    merged.reserve(file.size() + m_lines.size());
    if (m_lines.empty())
        merged.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(fileHeader));
    else
        merged.assign(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(ownHeader));
    const bool sameHeader =
        std::equal(file.begin(), file.begin() + fileHeader, merged.begin(), merged.end());
    // From there on the file's lines in their order (but those the list took out), then the
    // list's own as often as the file lacks them.
    std::unordered_map<std::string_view, std::size_t> unmatched;
    std::unordered_map<std::string_view, std::size_t> removed(m_removed.begin(), m_removed.end());
    bool removedAny = false;
    for (std::size_t i = fileHeader; i < file.size(); ++i) {
        if (const auto it = removed.find(file[i]); it != removed.end() && it->second > 0) {
            --it->second;
            removedAny = true;
            continue;
        }
        merged.push_back(file[i]);
        ++unmatched[file[i]];
    }
    for (std::size_t i = ownHeader; i < m_lines.size(); ++i) {
        const auto it = unmatched.find(m_lines[i]);
        if (it != unmatched.end() && it->second > 0)
            --it->second;
        else
            merged.push_back(m_lines[i]);
    }
    replaceLines(std::move(merged));
    forgetFileText();
    m_merged = facts;
    m_merged->size = static_cast<std::int64_t>(data.size());
    if (static_cast<std::size_t>(facts.size) != data.size())
        return 0; // it changed while it was read
    // The file is what the list holds up to its lines' end when it holds them with CR LF.
    std::size_t canonical = 0;
    for (const auto& line : file)
        canonical += line.size() + 2;
    const bool prefix = sameHeader && !removedAny && canonical == data.size();
    m_disk = DiskState{facts, prefix ? std::optional<std::size_t>(file.size()) : std::nullopt};
    return 0;
}

int LineList::appendAt(const ListFilePlace& place, bool recheck) {
    if (*m_disk->lines == m_lines.size())
        return 0;
    if (m_appendFile == kNoListFile) {
        ListFileHandle file = kNoListFile;
        if (const int why = m_files->openForAppending(place, file); why != 0)
            return why;
        ListFileFacts facts;
        if (m_files->factsOf(file, facts) != 0 || !(facts == m_disk->facts)) {
            m_files->close(file); // replaced between the look and the open
            m_disk.reset();
            return recheck ? kChangedMeanwhile : rewriteAt(place, true, false);
        }
        m_appendFile = file;
    }
    return appendTail();
}

int LineList::appendTail() {
    std::string tail;
    appendLineText(*m_disk->lines, tail);
    if (const int why = m_files->append(m_appendFile, tail); why != 0) {
        // Take back a partial line, so the file still holds what the list last wrote.
        if (m_files->cutTo(m_appendFile, m_disk->facts.size) != 0)
            m_disk.reset();
        closeAppendFile();
        return why;
    }
    ListFileFacts facts;
    // Anything else in the file now (another writer's append at the same moment) is merged
    // by the next save.
    if (m_files->factsOf(m_appendFile, facts) != 0 ||
        facts.size != m_disk->facts.size + static_cast<std::int64_t>(tail.size())) {
        forgetFileText();
        return 0;
    }
    m_disk->facts = facts;
    m_disk->lines = m_lines.size();
    return 0;
}

int LineList::rewriteAt(const ListFilePlace& place, bool exists, bool recheck) {
    closeAppendFile(); // it reaches the file being replaced
    // The file is replaced only where it could be written in place.
    if (exists) {
        if (const int why = m_files->checkWritable(place); why != 0)
            return why;
    }
    ListFilePlace temp;
    ListFileHandle file = kNoListFile;
    if (const int why = m_files->createBeside(place, exists, temp, file); why != 0)
        return why;
    ListFileFacts written;
    int why = m_files->writeDurably(file, text());
    if (why == 0)
        why = m_files->factsOf(file, written);
    m_files->close(file);
    if (why == 0 && recheck) {
        // What was merged must still be what is there, or the replacement would lose lines
        // written meanwhile.
        ListFileFacts now;
        const int looked = m_files->look(place, now);
        const bool same = m_disk ? looked == 0 && now == m_disk->facts : looked == ENOENT;
        if (!same)
            why = kChangedMeanwhile;
    }
    // Held across the replacement: what another program appends to the file in the moment
    // before it is replaced (echo >> opens, then writes, perhaps a little later) is read from
    // it afterwards, and at every later save while it is held. Windows cannot replace a file
    // held open.
    const std::optional<ListFileFacts> read = m_disk ? std::optional(m_disk->facts) : m_merged;
    ListFileHandle replaced = kNoListFile;
    ListFileFacts replacedFacts;
    if (kHoldReplaced && why == 0 && exists && read &&
        m_files->openForReading(place, replaced) == 0 &&
        (m_files->factsOf(replaced, replacedFacts) != 0 || replacedFacts.volume != read->volume ||
         replacedFacts.index != read->index)) {
        m_files->close(replaced); // not the file the list read
        replaced = kNoListFile;
    }
    if (why == 0)
        why = m_files->replace(temp, place);
    if (why != 0) {
        m_files->close(replaced);
        m_files->remove(temp);
        return why;
    }
    m_disk = DiskState{written, m_lines.size()};
    m_removed.clear();
    if (replaced != kNoListFile) {
        if (m_replaced.size() == kHeldReplaced) {
            m_files->close(m_replaced.front().file);
            m_replaced.pop_front();
        }
        m_replaced.push_back(ReplacedFile{replaced, 0, read->size, {}});
    }
    if (m_catchingUp || !takeLinesAddedToReplaced())
        return 0;
    m_catchingUp = true;
    const int again = saveAt(place);
    m_catchingUp = false;
    return again;
}

void LineList::closeReplacedFiles() {
    for (const ReplacedFile& held : m_replaced)
        m_files->close(held.file);
    m_replaced.clear();
}

bool LineList::takeLinesAddedToReplaced() {
    bool added = false;
    for (ReplacedFile& held : m_replaced)
        added = takeLinesAddedTo(held) || added;
    return added;
}

// Adds the whole lines that a replaced file gained past the bytes the list had taken in of
// it. One look at it when it has not grown.
bool LineList::takeLinesAddedTo(ReplacedFile& held) {
    ListFileFacts facts;
    if (m_files->factsOf(held.file, facts) != 0 ||
        facts.size <= held.taken + static_cast<std::int64_t>(held.partial.size()))
        return false;
    std::string data;
    char buffer[1 << 16];
    for (std::size_t got = 1; got > 0;) {
        if (m_files->read(held.file, buffer, sizeof buffer, got) != 0)
            return false;
        data.append(buffer, got);
    }
    const std::int64_t before = held.at;
    held.at += static_cast<std::int64_t>(data.size());
    // The bytes from `taken` on: a line begun before this read, then what it brought.
    std::string fresh;
    if (before >= held.taken)
        fresh = held.partial + data;
    else if (held.at > held.taken)
        fresh = data.substr(static_cast<std::size_t>(held.taken - before));
    const std::size_t end = fresh.find_last_of('\n');
    if (end == std::string::npos) {
        held.partial = std::move(fresh);
        return false;
    }
    held.partial = fresh.substr(end + 1);
    held.taken += static_cast<std::int64_t>(end + 1);
    bool added = false;
    for (std::string& line : splitText(std::string_view(fresh).substr(0, end + 1))) {
        if (!line.empty() && indexOf(line) == -1) {
            add(std::move(line));
            added = true;
        }
    }
    return added;
}

} // namespace lovidar
