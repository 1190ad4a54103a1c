// The download dispatcher: cursor, end-of-list flag and the hand-out of entries.
#include "download/download_dispatcher.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "download/copies_by_size.h"
#include "download/download_journal.h"
#include "lists/stop_list.h"
#include "lists/url_list.h"
#include "naming/part_name.h"
#include "platform/path_text.h"

namespace lovidar {

namespace {

// Whether `written` is `address` as a page's source wrote it, with "&amp;" for its "&": a
// results page gives such an address as a browser reads it, and its written form as a copy.
bool writtenWithAmpersandEntities(std::string_view address, std::string_view written) {
    constexpr std::string_view kEscaped = "&amp;";
    if (written.size() <= address.size())
        return false;
    std::size_t a = 0;
    for (std::size_t w = 0; w < written.size(); ++a) {
        if (a == address.size())
            return false;
        if (address[a] == '&' && written.substr(w, kEscaped.size()) == kEscaped) {
            w += kEscaped.size();
        } else if (written[w] == address[a]) {
            ++w;
        } else {
            return false;
        }
    }
    return a == address.size();
}

} // namespace

DownloadDispatcher::DownloadDispatcher(UrlList& urlList, StopList& stopList, NameFor nameFor)
    : m_urlList(urlList), m_stopList(stopList), m_nameFor(std::move(nameFor)) {}

void DownloadDispatcher::setTakers(std::vector<EntryTaker*> takers) {
    m_takers = std::move(takers);
}

void DownloadDispatcher::downloadEnded(bool kept, const std::string& targetName,
                                       const std::vector<std::string>& replaced) {
    if (m_running > 0)
        --m_running;
    if (!kept)
        return;
    ++m_kept;
    m_keptNames.insert(targetName);
    // A near copy replaced lies in the newcomer's folder.
    const std::size_t cut = targetName.find_last_of(kNameEnds);
    const std::string folder =
        cut == std::string::npos ? std::string() : targetName.substr(0, cut + 1);
    for (const std::string& name : replaced)
        if (m_keptNames.erase(folder + name) > 0)
            --m_kept;
}

void DownloadDispatcher::resetRun() {
    m_cursor = -1;
    m_endOfList = false;
    m_closed = false;
}

void DownloadDispatcher::startRun() {
    for (EntryTaker* taker : m_takers)
        taker->requestStart();
}

std::optional<DownloadEntry> DownloadDispatcher::takeNextEntry() {
    if (m_halted.load() || m_closed)
        return std::nullopt;
    auto endOfRun = [this] {
        if (!m_endOfList) {
            m_endOfList = true;
            m_stopList.stampStopList();
        }
        return std::nullopt;
    };
    // Checked before the next entry is looked at: what lies beyond the limit is neither
    // recorded nor counted as known.
    if (m_limit && (m_limitCountsKept ? m_kept + m_running : m_handedOut) >= *m_limit) {
        // A download still running may yet fail: its slot then asks again.
        if (m_limitCountsKept && m_running > 0)
            return std::nullopt;
        return endOfRun();
    }
    for (;;) {
        // Saturates rather than overflow when asked endlessly after the end of a run.
        if (m_cursor < std::numeric_limits<int>::max())
            ++m_cursor;
        m_urlList.select(m_cursor);
        std::optional<std::string> address = m_urlList.entryAt(m_cursor);
        if (!address)
            return endOfRun();
        // A folder that knows the address as its page's source wrote it knows the picture.
        const std::vector<std::string>& alternates = m_urlList.alternates().at(m_cursor);
        const bool knownAsWritten =
            std::any_of(alternates.begin(), alternates.end(), [&](const std::string& other) {
                return writtenWithAmpersandEntities(*address, other) &&
                       m_stopList.knowsStopList(other);
            });
        if (knownAsWritten || m_stopList.knowsStopList(*address)) {
            ++m_skippedKnown;
            continue;
        }
        std::vector<std::string> copies;
        if (m_minimumSize) {
            copies = copiesByMinimumSize(*address, alternates, m_urlList.sizes(), *m_minimumSize);
            if (copies.empty()) {
                // Known like any result seen, but no name is spent on it.
                m_stopList.checkStopList(*address);
                ++m_tooSmallOnPage;
                continue;
            }
        }
        // Named before it is recorded: the journal learns of the download first, and an
        // address without a safe name is neither fetched nor recorded.
        std::optional<std::string> target = m_nameFor ? m_nameFor(*address) : std::string();
        if (!target) {
            ++m_noName;
            continue;
        }
        const std::string part = partName(*target);
        if (m_journal)
            m_journal->begin(part, *address);
        if (m_stopList.checkStopList(*address) == StopCheck::Known) {
            // Another program wrote it into the list meanwhile.
            if (m_journal)
                m_journal->end(part);
            ++m_skippedKnown;
            continue;
        }
        ++m_handedOut;
        ++m_running;
        return DownloadEntry{std::move(*address), std::move(*target), alternates, std::move(copies),
                             m_urlList.sourceAt(m_cursor)};
    }
}

} // namespace lovidar
