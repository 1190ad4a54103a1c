// The one wiring of the tool's engine: creates every component that is not a window and
// connects them, so that the window program and the command line drive the same code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/desktop.h"
#include "download/download_dispatcher.h"
#include "download/download_journal.h"
#include "download/download_slot.h"
#include "download/picture_keeper.h"
#include "engine/page_fetch_relay.h"
#include "lists/save_folder.h"
#include "lists/stop_list.h"
#include "lists/url_export.h"
#include "lists/url_list.h"
#include "naming/file_number_counter.h"
#include "naming/naming_sequence.h"
#include "search/page_source.h"
#include "search/search_address.h"

namespace lovidar {

class Engine {
public:
    static constexpr int kSlotCount = 5;  // the window's, and the command line's default
    static constexpr int kMostSlots = 32; // the command line's --jobs at most

    // The window's fields, read whenever a component needs them.
    struct Fields {
        std::function<std::string()> saveFolder;   // "Куда сохранять:"
        std::function<std::string()> prefix;       // "Префикс имён:"
        std::function<std::string()> digitCount;   // "Знакомест:"
        std::function<std::int64_t()> startNumber; // "Начать с:"
        std::function<bool()> onlyUrls;            // "Только url"
        std::function<bool()> keepNames;           // "Сохранять имя файла"
    };
    // The desktop services and the views of the page road; a view may be absent (nullptr).
    // What goes wrong is told through the reports below and the components' own (the save
    // folder's problems): each front end says it in its words.
    struct Services {
        ShellOpener& shell;
        ClipboardReader& clipboard;
        PageDebugView* debug = nullptr;
        PageFetchLamp* lamp = nullptr;
    };

    // slotCount: 1 to kMostSlots download slots.
    Engine(Fields fields, Services services, int slotCount = kSlotCount);
    // A page on its way is given up, busy slots are abandoned and every thread is joined;
    // nothing waits for a server.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // User actions. One page road at a time: a road asked for while the address road's page
    // is on its way is ignored.
    // "Закачать по запросу": the page is fetched on a thread of its own and handled on this
    // thread, by its event loop, once it has come (but see setPageFetchWaits).
    void fetchByAddress();
    void takeFromClipboard(); // "Закачать из буфера"
    // A results page given as text, as the clipboard road takes it: the command line's page file.
    void takePageText(const std::string& text);
    void stepPage();          // "+1"
    void saveFolderChanged(); // the save folder field's text changed

    // Abandons every running download without taking further entries (exit, Ctrl-C), and
    // returns when each has ended and the folder is in order: see the steps in engine.cpp.
    void abandonAll();
    // Whether what an abandoned download received is removed and its address forgotten (the
    // command line, and the window as it closes: a cut picture is no picture) rather than kept
    // under its name (a slot's "СТОП"). Also for the downloads running now.
    void setRemoveAbandonedFiles(bool remove);

    // On: fetchByAddress returns only once the page has been handled, the fetch holding this
    // thread (the command line, which asks again by its retry rule and aborts from another
    // thread). Off by default.
    void setPageFetchWaits(bool waits);
    // Told on this thread when a page road has ended: its page handled, or nothing taken.
    void setPageRoadEndReport(std::function<void()> report) {
        m_pageRoadEndReport = std::move(report);
    }

    // A list file that could not be saved is told here once per run (a press of either
    // download button) and file: when both lists fail, both are told.
    void setListSaveFailureReport(std::function<void(const ListSaveFailure&)> report) {
        m_listSaveFailureReport = std::move(report);
    }
    // The save folder is given back to other copies whenever no run writes into it (an idle
    // window holds no folder); held until exit, it stays locked from the first run on.
    void setFolderHeldUntilExit(bool held) { m_folderHeldUntilExit = held; }
    // Line 1 of the list files is stamped when the first run's folder is ready and by
    // stampListsAtRunEnd, not after every page: one run of the command line takes many pages,
    // and every stamp rewrites a file that may be large. "stopurls.txt" is left alone in
    // URL-only mode.
    void setStampsAtRunEdges(bool on);
    void stampListsAtRunEnd();
    // From any thread: no run starts its downloads, and no slot takes a new entry, any more.
    // For an interrupted program.
    void halt() {
        m_halted.store(true);
        m_dispatcher.halt();
    }
    // From any thread: ends a page fetch in progress, or its pause before another attempt, at
    // once (and every later one).
    void abortPageFetch();

    // A folder that keeps no picture twice by content (none: pictures are not compared),
    // and records where each kept picture came from. Off unless set (the window's behaviour).
    struct Collection {
        std::optional<UniqueMode> unique;
        bool metadata = false;
    };
    void setCollection(Collection collection);
    // Told while the pictures a folder held before its first run are hashed: (done, total).
    void setCollectionProgress(std::function<void(int, int)> progress) {
        m_collectionProgress = std::move(progress);
    }
    // A file of the collection that is there but cannot be read: no download should start.
    void
    setCollectionUnreadableReport(std::function<void(const PictureKeeper::Unreadable&)> report) {
        m_collectionUnreadable = std::move(report);
    }

    bool allSlotsIdle() const;
    SearchAddress& searchAddress() { return m_searchAddress; }
    UrlList& urlList() { return m_urlList; }
    StopList& stopList() { return m_stopList; }
    UrlExport& urlExport() { return m_urlExport; }
    SaveFolder& saveFolder() { return m_saveFolder; }
    FileNumberCounter& counter() { return m_counter; }
    NamingSequence& naming() { return m_naming; }
    DownloadDispatcher& dispatcher() { return m_dispatcher; }
    DownloadSlot& slot(int number) { return *m_slots.at(static_cast<std::size_t>(number - 1)); }
    int slotCount() const { return static_cast<int>(m_slots.size()); }
    PageSource& pageSource() { return *m_pageSource; }

private:
    // With `extension`: the next free name for a whole picture of that format.
    std::optional<std::string> nameFor(const std::string& address,
                                       const std::string* extension = nullptr);
    bool nameHeld(const std::string& path) const;
    // False when the road is not to start: a page is on its way.
    bool startRoad();
    void roadEnded();
    void releaseFolderIfIdle();
    void listSaveFailed(const ListSaveFailure& failure);
    void listsReady();
    void stampLists();
    void downloadEnded(const std::string& address, const std::string& targetName,
                       const DownloadOutcome& outcome);
    // What a download that has ended leaves to do, in this order.
    struct Settling {
        std::optional<std::string> forget; // its address, to be taken out of the stop list
        std::string partName;              // its journal entry, to be closed
        int folderKey;                     // its folder, which it no longer holds
    };
    void settle(const std::vector<Settling>& ended);

    Fields m_fields;
    std::function<void(const ListSaveFailure&)> m_listSaveFailureReport;
    std::function<void()> m_pageRoadEndReport;
    std::vector<std::string> m_listSaveFailuresSaid; // the paths told in this run
    std::function<void(int, int)> m_collectionProgress;
    std::function<void(const PictureKeeper::Unreadable&)> m_collectionUnreadable;
    bool m_folderHeldUntilExit = false;
    bool m_stampsAtRunEdges = false;
    bool m_runStamped = false;
    bool m_roadRunning = false; // the address road runs until its page has been handled
    std::atomic<bool> m_halted{false};
    bool m_removeAbandoned = false;
    // The folder text the stop list was last opened with.
    std::string m_listFolder;
    // Each running download, by target name: the folder it holds locked until it has ended
    // (whatever later runs do), and the folder text the stop list had when its address was
    // recorded (an address is forgotten only in its own list).
    struct Running {
        int folderKey;
        std::string listFolder;
    };
    std::unordered_map<std::string, Running> m_running;
    // While abandonAll runs: what its downloads leave to do, done for all of them at once.
    bool m_abandoning = false;
    std::vector<Settling> m_abandoned;
    std::unique_ptr<PageDebugView> m_noDebugView; // stand-ins for absent views
    std::unique_ptr<PageFetchLamp> m_noLamp;
    SearchAddress m_searchAddress;
    UrlList m_urlList;
    StopList m_stopList;
    UrlExport m_urlExport;
    SaveFolder m_saveFolder;
    FileNumberCounter m_counter;
    NamingSequence m_naming;
    DownloadJournal m_journal;
    DownloadDispatcher m_dispatcher;
    std::vector<std::unique_ptr<DownloadSlot>> m_slots;
    // Goes after the page source, whose fetch may post to it until the fetch's thread is joined.
    std::unique_ptr<PageFetchRelay> m_pageFetchRelay;
    std::unique_ptr<PageSource> m_pageSource;
    PictureKeeper m_keeper;
};

} // namespace lovidar
