// The one shared cursor through which the download slots work through the URL list: skips the
// addresses the stop list knows, has each new one named, and stamps the stop list once per run.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "extract/picture_source.h"
#include "net/picture_header_size.h"

namespace lovidar {

class DownloadJournal;
class StopList;
class UrlList;

struct DownloadEntry {
    std::string address;
    std::string targetName; // full path of the file that receives the picture
    // Other copies of the same picture, best first, tried in turn when `address` delivers none.
    std::vector<std::string> alternates;
    // With a minimum size: the copies to fetch, in this order, in place of the address and its
    // alternates (those the page shows too small left out).
    std::vector<std::string> copies;
    PictureSource source;
};

// What the dispatcher asks of a slot when a run starts.
class EntryTaker {
public:
    virtual ~EntryTaker() = default;
    virtual void requestStart() = 0;
};

class DownloadDispatcher {
public:
    // nameFor: the naming sequence for one accepted address; answers the target name, or none
    // when there is no safe one (the entry is then passed over, unrecorded, and counted).
    using NameFor = std::function<std::optional<std::string>(const std::string&)>;
    DownloadDispatcher(UrlList& urlList, StopList& stopList, NameFor nameFor);

    // The slots that startRun asks, in this order.
    void setTakers(std::vector<EntryTaker*> takers);
    // Learns of each download before the stop list records its address, so that a crash
    // leaves no address known whose download it does not name.
    void setJournal(DownloadJournal* journal) { m_journal = journal; }

    // Opens a run at the list's start.
    void resetRun();
    // Until the next resetRun no entry is handed out and the stop list is not stamped: the
    // list is shown only (or none was ever fetched).
    void closeRun() { m_closed = true; }
    void startRun();
    std::optional<DownloadEntry> takeNextEntry(); // nullopt: no entry left
    // From any thread, for an interrupted program: from now on no entry is handed out (and
    // none recorded in the stop list), also to a slot whose download has just finished.
    void halt() { m_halted.store(true); }
    // At most `count` entries are handed out over the dispatcher's whole life; once they
    // are, every request ends its run as the end of the list does.
    void setLimit(long long count) { m_limit = count; }
    // The limit counts pictures kept rather than entries handed out: entries are handed out
    // while the pictures kept and the downloads still running stay below it.
    void setLimitCountsKept(bool on) { m_limitCountsKept = on; }
    // Each download handed out tells how it ended: whether it leaves a picture in the folder
    // (a failure, a picture too small or one removed as a duplicate does not) under
    // `targetName`, and the near copies in its folder it replaced: one that this dispatcher
    // counted as kept no longer is.
    void downloadEnded(bool kept, const std::string& targetName = {},
                       const std::vector<std::string>& replaced = {});
    // Pictures narrower or lower than `size` are not kept: copies the results page shows
    // smaller are never fetched, and an entry whose copies all are is recorded in the stop
    // list and passed over unnamed. None: any size.
    void setMinimumSize(std::optional<PictureSize> size) { m_minimumSize = size; }
    std::optional<PictureSize> minimumSize() const { return m_minimumSize; }

    int cursor() const { return m_cursor; }
    bool endOfList() const { return m_endOfList; }

    // Counted over the dispatcher's whole life, for progress reports.
    long long handedOut() const { return m_handedOut; }
    long long skippedKnown() const { return m_skippedKnown; }
    // The pictures kept that are still in the folder.
    long long kept() const { return m_kept; }
    // Addresses passed over because they get no safe name; no number is spent on them.
    long long noName() const { return m_noName; }
    // Entries passed over because the page shows every copy below the minimum size.
    long long tooSmallOnPage() const { return m_tooSmallOnPage; }

private:
    UrlList& m_urlList;
    StopList& m_stopList;
    NameFor m_nameFor;
    std::vector<EntryTaker*> m_takers;
    DownloadJournal* m_journal = nullptr;
    int m_cursor = -1;
    bool m_endOfList = false;
    bool m_closed = false;
    long long m_handedOut = 0;
    long long m_skippedKnown = 0;
    std::optional<long long> m_limit;
    bool m_limitCountsKept = false;
    long long m_kept = 0;
    std::unordered_set<std::string> m_keptNames; // the full names of the pictures counted kept
    long long m_running = 0;                     // handed out, not yet ended
    long long m_tooSmallOnPage = 0;
    long long m_noName = 0;
    std::optional<PictureSize> m_minimumSize;
    std::atomic<bool> m_halted{false};
};

} // namespace lovidar
