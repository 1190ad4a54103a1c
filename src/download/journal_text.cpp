// The journal's lines: written one event at a time, read back after a crash.
#include "download/journal_text.h"

#include <cstdint>
#include <map>

namespace lovidar {

namespace {

// Afterwards a tab or line feed in a journal line can only be a separator. The backslash is
// doubled so that a name holding a backslash and a "t" does not come back as a tab.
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
        // A backslash with nothing after it is kept as it stands, so text[++i] below stays within
        // the text.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // Any other character after a backslash stands for itself, which is also how a doubled
        // backslash becomes one.
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// Splits first and unescapes each piece afterwards; the other way round, an escaped tab would
// split its field. Two tabs give three fields, and an empty line gives one empty field.
std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        // Without a further tab the length is huge, and substr cuts it to the end of the line.
        parts.push_back(unescaped(line.substr(start, tab - start)));
        if (tab == std::string_view::npos)
            return parts;
        start = tab + 1;
    }
}

// Takes decimal digits only, without sign or space; 20 digits are the length of the largest 64-bit
// value.
std::optional<std::uint64_t> number(const std::string& text) {
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The overflow test comes before the multiplication. After 1844674407370955161 a final 5
        // still fits and gives UINT64_MAX, while a 6 is turned down.
        if (c < '0' || c > '9' || value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::string journalBegun(std::string_view name, std::string_view address) {
    return "+\t" + escaped(name) + '\t' + escaped(address) + '\n';
}

// Only the name is escaped: the numbers are plain digits, read back by number().
std::string journalCreated(std::string_view name, const FileIdentity& identity) {
    return "=\t" + escaped(name) + '\t' + std::to_string(identity.volume) + '\t' +
           std::to_string(identity.index) + '\t' + std::to_string(identity.born) + '\n';
}

std::string journalEnded(std::string_view name) {
    return "-\t" + escaped(name) + '\n';
}

std::optional<std::vector<JournaledDownload>> readJournal(std::string_view text) {
    // The header includes its line feed, so a text cut within its first line is no journal either.
    if (!text.starts_with(kJournalHeader))
        return std::nullopt;
    text.remove_prefix(kJournalHeader.size());
    std::vector<JournaledDownload> downloads;
    std::map<std::string, std::size_t> latest; // a name's latest download
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;
         text.remove_prefix(end + 1)) {
        const std::vector<std::string> f = fields(text.substr(0, end));
        if (f.size() == 3 && f[0] == "+") {
            // The size before push_back is the index of the new entry. For a name begun, ended and
            // begun again there are two entries, the first ended, and later lines go to the
            // second.
            latest[f[1]] = downloads.size();
            downloads.push_back(JournaledDownload{f[1], f[2], std::nullopt, false});
            continue;
        }
        // The field count is checked before f[1] is read. An event for a name that has not begun
        // is skipped, and the lines after it still count.
        const auto at = f.size() >= 2 ? latest.find(f[1]) : latest.end();
        if (at == latest.end())
            continue;
        JournaledDownload& download = downloads[at->second];
        if (f.size() == 5 && f[0] == "=") {
            // The identity is set only when all three numbers parse; one bad number leaves the
            // entry as it was.
            const auto volume = number(f[2]), index = number(f[3]), born = number(f[4]);
            if (volume && index && born)
                download.identity = FileIdentity{*volume, *index, *born};
        } else if (f.size() == 2 && f[0] == "-") {
            download.ended = true;
        }
    }
    return downloads;
}

} // namespace lovidar
