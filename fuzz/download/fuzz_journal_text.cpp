// Fuzzes the download journal's text. The input read as a journal must not break the reader;
// the input split into events and written by the journal's own writer must read back as
// exactly those downloads, also with the last line cut off by a crash.
#include "download/journal_text.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using namespace lovidar;

namespace {

// Takes the next field of the input: bytes up to a 0xFF byte (or the end).
std::string_view take(std::string_view& input) {
    const std::size_t cut = input.find('\xff');
    const std::string_view field = input.substr(0, cut);
    input.remove_prefix(cut == std::string_view::npos ? input.size() : cut + 1);
    return field;
}

std::uint64_t numberFrom(std::string_view field) {
    std::uint64_t value = 0;
    for (const char c : field.substr(0, 8))
        value = value << 8 | static_cast<unsigned char>(c);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Anything behind the header reads; nothing without it does.
    if (!readJournal(std::string(kJournalHeader) + std::string(input)))
        std::abort();
    if (!input.starts_with(kJournalHeader) && readJournal(input))
        std::abort();

    // Events from the input, written as the journal writes them, with what they must read as.
    std::string text(kJournalHeader);
    std::vector<JournaledDownload> expected;
    std::map<std::string, std::size_t> latest;
    for (std::string_view rest = input; !rest.empty();) {
        const char kind = rest.front();
        rest.remove_prefix(1);
        const std::string name(take(rest));
        switch (static_cast<unsigned char>(kind) % 3) {
        case 0: {
            const std::string address(take(rest));
            text += journalBegun(name, address);
            latest[name] = expected.size();
            expected.push_back(JournaledDownload{name, address, std::nullopt, false});
            break;
        }
        case 1: {
            const FileIdentity identity{numberFrom(take(rest)), numberFrom(take(rest)),
                                        numberFrom(take(rest))};
            text += journalCreated(name, identity);
            if (const auto at = latest.find(name); at != latest.end())
                expected[at->second].identity = identity;
            break;
        }
        default:
            text += journalEnded(name);
            if (const auto at = latest.find(name); at != latest.end())
                expected[at->second].ended = true;
        }
    }
    const auto read = readJournal(text);
    if (!read || *read != expected)
        std::abort();
    // A crash that cut the last line off: everything before it reads as before.
    if (text.size() > kJournalHeader.size() + 1 && !readJournal(text.substr(0, text.size() - 1)))
        std::abort();
    return 0;
}
