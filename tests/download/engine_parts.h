// The components the download engine works with, wired as the program wires them, on a
// temporary save folder: URL list, stop list, counter, naming, dispatcher and five downloadSlots.
#pragma once

#include <QTemporaryDir>

#include <array>
#include <memory>
#include <string>

#include "download/download_dispatcher.h"
#include "download/download_slot.h"
#include "download/event_loop.h"
#include "download/files.h"
#include "lists/stop_list.h"
#include "lists/url_list.h"
#include "naming/file_number_counter.h"
#include "naming/naming_sequence.h"

namespace lovidar::test {

struct EngineParts {
    bool appReady = (ensureApp(), true); // before any QObject
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString();
    std::string searchAddress = "http://search/images/search?p=0&text=cats";
    int stamps = 0; // reads of the search address: only stampStopList reads it here
    UrlList urlList;
    StopList stopList{[this] {
        ++stamps;
        return searchAddress;
    }};
    FileNumberCounter counter;
    NamingSequence naming{
        counter,
        {[this] { return folder; }, [] { return std::string(); }, [] { return std::string("2"); }}};
    DownloadDispatcher dispatcher{urlList, stopList,
                                  [this](const std::string& a) { return naming.run(a); }};
    std::array<std::unique_ptr<DownloadSlot>, 5> downloadSlots;

    EngineParts() {
        urlList.clear();
        stopList.openStopList(folder);
        std::vector<EntryTaker*> takers;
        for (int i = 0; i < 5; ++i) {
            downloadSlots[i] = std::make_unique<DownloadSlot>(i + 1, dispatcher);
            downloadSlots[i]->setFreeName([this](const std::string& a, const std::string& ext) {
                return naming.runWithExtension(a, ext);
            });
            takers.push_back(downloadSlots[i].get());
        }
        dispatcher.setTakers(takers);
        naming.setTakenTest([this](const std::string& path) {
            for (const auto& slot : downloadSlots)
                if (slot && slot->holdsName(path))
                    return true;
            return false;
        });
    }
    ~EngineParts() {
        for (auto& slot : downloadSlots)
            slot.reset();
    }

    std::string path(const std::string& name) const { return folder + "/" + name; }
    std::string stopFile() const { return readFile(path("stopurls.txt")); }
    bool allIdle() const {
        for (const auto& slot : downloadSlots)
            if (slot->busy())
                return false;
        return true;
    }
    // A new page's run: as the page handling does it, without the page.
    void run(const std::vector<std::string>& addresses) {
        dispatcher.resetRun();
        for (const auto& address : addresses)
            urlList.add(address);
        dispatcher.startRun();
    }
};

} // namespace lovidar::test
