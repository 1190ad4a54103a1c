// The folder's "stopurls.txt": every image address ever handed out for download into the
// folder, so that later runs skip it. Line 1 notes the last search address, line 2 is empty.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lists/noted_list_file.h"

namespace lovidar {

enum class StopCheck { New, Known };

class StopList {
public:
    // searchAddress: the search address field's current text, read when the list is stamped.
    explicit StopList(std::function<std::string()> searchAddress,
                      ListFileSystem& files = systemListFiles());

    // 0, or why a file that is there could not be read: then every address counts as known
    // (nothing is handed out into the folder) until an opening succeeds.
    int openStopList(const std::string& folderText);
    StopCheck checkStopList(const std::string& address); // New: recorded and saved
    // Whether the file holds the address; nothing is recorded. Every address, when the file
    // could not be read (as checkStopList answers then).
    bool knowsStopList(const std::string& address) const {
        return !m_file.readable() || m_file.lines().indexOf(address) != -1;
    }
    void stampStopList();
    // A command-line run: stampStopList does nothing, the run stamps with stampNow.
    void holdStamps(bool held) { m_file.holdStamps(held); }
    void stampNow() { m_file.stampNow(); }
    // Takes addresses out again (downloads a program's interrupt cut off: they left no
    // picture, so a later run must not skip them); saved when any was there.
    void forgetStopList(const std::vector<std::string>& addresses) { m_file.forget(addresses); }

    // Told of every save of the file that fails.
    void setSaveFailureReport(std::function<void(const ListSaveFailure&)> report) {
        m_file.setSaveFailureReport(std::move(report));
    }

    const LineList& lines() const { return m_file.lines(); }
    const std::string& path() const { return m_file.path(); }

private:
    NotedListFile m_file;
};

} // namespace lovidar
