// The download dispatcher: cursor, end-of-list flag and the hand-out of entries.
#include "download/download_dispatcher.h"

#include <limits>

#include "download/download_journal.h"
#include "lists/stop_list.h"
#include "lists/url_list.h"
#include "naming/part_name.h"

namespace lovidar {

DownloadDispatcher::DownloadDispatcher(UrlList& urlList, StopList& stopList, NameFor nameFor)
    : m_urlList(urlList), m_stopList(stopList), m_nameFor(std::move(nameFor)) {}

void DownloadDispatcher::setTakers(std::vector<EntryTaker*> takers) {
    m_takers = std::move(takers);
}

void DownloadDispatcher::resetRun() {
    m_cursor = -1;
    m_endOfList = false;
}

void DownloadDispatcher::startRun() {
    for (EntryTaker* taker : m_takers)
        taker->requestStart();
}

std::optional<DownloadEntry> DownloadDispatcher::takeNextEntry() {
    if (m_halted.load())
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
    if (m_limit && m_handedOut >= *m_limit)
        return endOfRun();
    for (;;) {
        // Saturates rather than overflow when asked endlessly after the end of a run.
        if (m_cursor < std::numeric_limits<int>::max())
            ++m_cursor;
        m_urlList.select(m_cursor);
        std::optional<std::string> address = m_urlList.entryAt(m_cursor);
        if (!address)
            return endOfRun();
        if (m_stopList.lines().indexOf(*address) != -1) {
            ++m_skippedKnown;
            continue;
        }
        // Named before it is recorded: the journal learns of the download first, and an
        // address without a safe name is neither fetched nor recorded.
        std::optional<std::string> target = m_nameFor ? m_nameFor(*address) : std::string();
        if (!target)
            continue;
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
        return DownloadEntry{std::move(*address), std::move(*target),
                             m_urlList.alternates().at(m_cursor)};
    }
}

} // namespace lovidar
