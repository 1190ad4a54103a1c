// The text of a save folder's download journal: a header line, then one line per event with
// its fields separated by tabs (a backslash, a tab or a line end inside a field escaped).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/target_file.h"

namespace lovidar {

// The first line; a text without it is no journal of ours.
inline constexpr std::string_view kJournalHeader = "lovidar download journal 1\n";

// A download into the temporary file `name` (a name in the journal's folder) begins.
std::string journalBegun(std::string_view name, std::string_view address);
// It has created its file, and this is the file.
std::string journalCreated(std::string_view name, const FileIdentity& identity);
// It has ended: its file is gone or has its final name, its address known or forgotten.
std::string journalEnded(std::string_view name);

struct JournaledDownload {
    std::string name;
    std::string address;
    std::optional<FileIdentity> identity;
    bool ended = false;
    bool operator==(const JournaledDownload&) const = default;
};

// The downloads a journal tells of, in the order they began (a name begun again is a new
// download); none when the text is no journal. A last line without its line feed was cut by
// a crash, and so was never there.
std::optional<std::vector<JournaledDownload>> readJournal(std::string_view text);

} // namespace lovidar
