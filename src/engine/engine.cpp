// The engine's components and their connections.
#include "engine/engine.h"

#include <algorithm>

#include "build_settings.h"
#include "extract/percent_decode.h"
#include "naming/part_name.h"
#include "picture/picture_digester.h"

namespace lovidar {

namespace {

std::string read(const std::function<std::string()>& field) {
    return field ? field() : std::string();
}

class NoDebugView : public PageDebugView {
public:
    void startRun(const std::string&) override {}
    void showByteCount(std::uint64_t) override {}
    void showPageText(const std::string&) override {}
};

class NoLamp : public PageFetchLamp {
public:
    void setLit(bool) override {}
};

} // namespace

Engine::Engine(Fields fields, Services services, int slotCount)
    : m_fields(std::move(fields)), m_searchAddress(build::kSearchHost),
      m_stopList([this] { return m_searchAddress.text(); }),
      m_urlExport([this] { return m_searchAddress.text(); }),
      // The text the save folder step reads last is the one it opens the lists with.
      m_saveFolder([this] { return m_listFolder = read(m_fields.saveFolder); }, m_stopList,
                   m_urlExport),
      m_naming(m_counter, {[this] { return read(m_fields.saveFolder); },
                           [this] { return read(m_fields.prefix); },
                           [this] { return read(m_fields.digitCount); }}),
      m_dispatcher(m_urlList, m_stopList,
                   [this](const std::string& address) { return nameFor(address); }),
      m_keeper({[this] { return m_searchAddress.text(); },
                [this] { return queryParameter(m_searchAddress.text(), "text"); }}) {
    m_urlList.setShell(&services.shell);
    m_stopList.setSaveFailureReport([this](const ListSaveFailure& f) { listSaveFailed(f); });
    m_saveFolder.setReadyReport([this] { listsReady(); });
    m_urlExport.setSaveFailureReport([this](const ListSaveFailure& f) { listSaveFailed(f); });
    m_dispatcher.setJournal(&m_journal);
    m_keeper.setSaveFailureReport([this](const ListSaveFailure& f) { listSaveFailed(f); });
    m_keeper.setDigester(digestPictureFile);
    m_keeper.setSizeReader(pictureFileSize);

    std::vector<EntryTaker*> takers;
    for (int i = 0; i < std::clamp(slotCount, 1, kMostSlots); ++i) {
        DownloadSlot* slot =
            m_slots.emplace_back(std::make_unique<DownloadSlot>(i + 1, m_dispatcher)).get();
        slot->setShell(&services.shell);
        slot->setFileCreationReport([this](const std::string& path, const FileIdentity& file) {
            m_journal.created(path, file);
        });
        QObject::connect(
            slot, &DownloadSlot::downloadStarted, slot,
            [this](const std::string&, const std::string& targetName) {
                m_running[targetName] = Running{m_saveFolder.beginDownload(), m_listFolder};
            });
        QObject::connect(slot, &DownloadSlot::downloadEnded, slot,
                         [this](const std::string& address, const std::string& targetName,
                                const DownloadOutcome& outcome) {
                             downloadEnded(address, targetName, outcome);
                         });
        slot->setFreeName([this](const std::string& address, const std::string& extension) {
            return nameFor(address, &extension);
        });
        slot->setWholePicture([this](const DownloadEntry& entry, DownloadOutcome& outcome) {
            m_keeper.pictureWhole(entry, outcome);
        });
        takers.push_back(slot);
        // A slot that finds nothing left stays idle: the last one to do so ends the run.
        QObject::connect(slot, &DownloadSlot::nothingLeft, slot, [this] { releaseFolderIfIdle(); });
    }
    m_dispatcher.setTakers(std::move(takers));
    // A name that a download holds before its file exists is taken too: after a counter
    // reset during a run, a second download must never be given (and truncate) the same file.
    m_naming.setTakenTest([this](const std::string& path) { return nameHeld(path); });

    if (!services.debug)
        m_noDebugView = std::make_unique<NoDebugView>();
    if (!services.lamp)
        m_noLamp = std::make_unique<NoLamp>();
    m_pageSource = std::make_unique<PageSource>(PageSource::Parts{
        m_searchAddress,
        m_urlList,
        m_saveFolder,
        m_urlExport,
        services.clipboard,
        services.debug ? *services.debug : *m_noDebugView,
        services.lamp ? *services.lamp : *m_noLamp,
        [this] { return m_fields.onlyUrls && m_fields.onlyUrls(); },
        [this] {
            // A list that is only shown is not handed out, not even to a slot that ends later.
            if (m_fields.onlyUrls && m_fields.onlyUrls())
                m_dispatcher.closeRun();
            else
                m_dispatcher.resetRun();
        },
        [this] {
            if (!m_halted.load())
                m_dispatcher.startRun();
        },
    });
    m_pageSource->setAddressRoadEnded([this] { roadEnded(); });
    m_pageFetchRelay = std::make_unique<PageFetchRelay>([this] { m_pageSource->takeFetchNews(); });
    setPageFetchWaits(false);
}

Engine::~Engine() {
    // The page fetch and the downloads end first, so that no thread outlives anything; the
    // fetch's thread is joined with the page source.
    abortPageFetch();
    abandonAll();
    m_pageSource.reset();
    m_pageFetchRelay.reset();
    for (auto& slot : m_slots)
        slot.reset();
}

void Engine::fetchByAddress() {
    // Ends in roadEnded, told by the page source: at once, or once the page has come.
    if (startRoad())
        m_pageSource->fetchByAddress();
}

void Engine::takeFromClipboard() {
    if (!startRoad())
        return;
    m_pageSource->takeFromClipboard();
    roadEnded();
}

void Engine::takePageText(const std::string& text) {
    if (!startRoad())
        return;
    m_pageSource->takePageText(text);
    roadEnded();
}

void Engine::setPageFetchWaits(bool waits) {
    std::function<void()> newsWaiting;
    if (!waits)
        newsWaiting = [relay = m_pageFetchRelay.get()] { relay->post(); };
    m_pageSource->setFetchInBackground(std::move(newsWaiting));
}

bool Engine::startRoad() {
    if (m_pageSource->fetching())
        return false;
    m_listSaveFailuresSaid.clear();
    m_roadRunning = true;
    return true;
}

void Engine::roadEnded() {
    m_roadRunning = false;
    releaseFolderIfIdle();
    if (m_pageRoadEndReport)
        m_pageRoadEndReport();
}

void Engine::releaseFolderIfIdle() {
    // While the page road runs, the slots it is about to start are idle too.
    if (!m_folderHeldUntilExit && !m_roadRunning && allSlotsIdle())
        m_saveFolder.releaseIdleFolders();
}

void Engine::setStampsAtRunEdges(bool on) {
    m_stampsAtRunEdges = on;
    m_stopList.holdStamps(on);
    m_urlExport.holdStamps(on);
}

void Engine::setCollection(Collection collection) {
    m_keeper.setUnique(collection.unique);
    m_keeper.setMetadata(collection.metadata);
    // Only a folder that compares pictures or records them decodes any: the readers are found
    // then, on this thread, before a worker reads one.
    if (m_keeper.active())
        preparePictureReaders();
    // Read with the stamp of the file, so that a later run trusts the line only while the file
    // is still the one read.
    PictureHashes::Digester digest;
    if (m_keeper.active())
        digest = [](const std::string& path) {
            return PictureHashes::stampedDigest(digestPictureFile, path);
        };
    for (auto& slot : m_slots)
        slot->setWholeDigest(digest);
}

void Engine::listsReady() {
    // The folder is ours and its lists are open: what a crashed run left in it is cleared away
    // before anything is handed out.
    m_journal.recover(m_listFolder, [this](const std::vector<std::string>& addresses) {
        m_stopList.forgetStopList(addresses);
    });
    if (m_keeper.active()) {
        const auto unreadable = m_keeper.folderReady(m_listFolder, m_collectionProgress,
                                                     [this] { return m_halted.load(); });
        if (unreadable && m_collectionUnreadable)
            m_collectionUnreadable(*unreadable);
    }
    // Stamped at once, so that line 1 names the run that writes into the folder now, also
    // after the run has been cut short.
    if (m_stampsAtRunEdges && !m_runStamped) {
        m_runStamped = true;
        stampLists();
    }
}

void Engine::stampListsAtRunEnd() {
    if (m_runStamped)
        stampLists();
}

void Engine::stampLists() {
    if (!(m_fields.onlyUrls && m_fields.onlyUrls()))
        m_stopList.stampNow();
    m_urlExport.stampNow();
}

void Engine::listSaveFailed(const ListSaveFailure& failure) {
    auto& said = m_listSaveFailuresSaid;
    if (std::find(said.begin(), said.end(), failure.path) != said.end())
        return;
    said.push_back(failure.path);
    if (m_listSaveFailureReport)
        m_listSaveFailureReport(failure);
}

void Engine::stepPage() {
    m_searchAddress.stepPage();
}

void Engine::saveFolderChanged() {
    m_counter.reset(m_fields.startNumber ? m_fields.startNumber() : 1);
}

// The steps of an interrupt (Ctrl-C or another ending signal, the window closed), in order:
// 1. every running download is cancelled and its worker waited for (no worker waits for a
//    server); each then ends with its true outcome, so that a picture that became whole just
//    before counts as done;
// 2. the worker has already settled its file: the window keeps what an abandoned download
//    received under its name (as the slot button does), the command line removes it;
// 3. the addresses of the downloads that left no picture for the command line, or failed here
//    on this machine, are taken out of the stop list, in one save, so that the next run
//    fetches them;
// 4. only then are their journal entries closed, the journal going with the last: a crash
//    before this leaves the journal, and the next run into the folder does 2 to 4 itself;
// 5. the folder is given back to other copies.
void Engine::abandonAll() {
    m_abandoning = true;
    for (auto& slot : m_slots)
        slot->abandon();
    m_abandoning = false;
    settle(m_abandoned);
    m_abandoned.clear();
    releaseFolderIfIdle();
}

void Engine::setRemoveAbandonedFiles(bool remove) {
    m_removeAbandoned = remove;
    for (auto& slot : m_slots)
        slot->setRemoveAbandonedFiles(remove);
}

void Engine::downloadEnded(const std::string& address, const std::string& targetName,
                           const DownloadOutcome& outcome) {
    // Told before the slot asks for its next entry.
    // Counted under the name the picture was saved as, which the records of later ones name.
    m_dispatcher.downloadEnded(
        outcome.kept(), outcome.savedAs.empty() ? targetName : outcome.savedAs, outcome.replaced);
    Running running{0, {}};
    if (auto node = m_running.extract(targetName))
        running = std::move(node.mapped());
    // Failures on the server's side stay known: asking again would not help.
    const bool leftNoPicture =
        (outcome.result == DownloadOutcome::Result::Failed && outcome.localFailure) ||
        (outcome.result == DownloadOutcome::Result::Abandoned && m_removeAbandoned &&
         !outcome.leftFile);
    Settling ended{std::nullopt, partName(targetName), running.folderKey};
    if (leftNoPicture && running.listFolder == m_listFolder)
        ended.forget = address;
    if (m_abandoning) {
        m_abandoned.push_back(std::move(ended));
        return;
    }
    settle({ended});
    // An abandoned download's end is told after its slot has gone idle: the folder it held is
    // given back once the engine is idle. Looked at on the next turn, when a slot that ended a
    // download normally has taken its next one.
    QMetaObject::invokeMethod(
        m_slots.front().get(), [this] { releaseFolderIfIdle(); }, Qt::QueuedConnection);
}

void Engine::settle(const std::vector<Settling>& ended) {
    std::vector<std::string> addresses;
    for (const Settling& download : ended)
        if (download.forget)
            addresses.push_back(*download.forget);
    if (!addresses.empty())
        m_stopList.forgetStopList(addresses);
    for (const Settling& download : ended) {
        m_journal.end(download.partName);
        m_saveFolder.endDownload(download.folderKey);
    }
}

void Engine::abortPageFetch() {
    m_pageSource->abortFetch();
}

bool Engine::allSlotsIdle() const {
    for (const auto& slot : m_slots)
        if (slot->busy())
            return false;
    return true;
}

std::optional<std::string> Engine::nameFor(const std::string& address,
                                           const std::string* extension) {
    // "Сохранять имя файла" is read as the name is built; a changed tick flips the pattern.
    if (m_fields.keepNames && m_fields.keepNames() != m_naming.nameKeeping())
        m_naming.togglePattern();
    return extension ? m_naming.runWithExtension(address, *extension) : m_naming.run(address);
}

bool Engine::nameHeld(const std::string& path) const {
    for (const auto& slot : m_slots)
        if (slot && slot->holdsName(path))
            return true;
    return false;
}

} // namespace lovidar
