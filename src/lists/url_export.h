// The folder's "urls.txt": in URL-only mode every image address found, each at most once;
// line 1 notes the search address of the last parsed page, line 2 is empty.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "lists/noted_list_file.h"

namespace lovidar {

class UrlExport {
public:
    explicit UrlExport(std::function<std::string()> searchAddress,
                       ListFileSystem& files = systemListFiles());

    // 0, or why a file that is there could not be read: then nothing is added until an
    // opening succeeds.
    int openUrlExport(const std::string& folderText);
    // True when the address was new to the list and has been added.
    bool exportUrl(const std::string& address);
    void stampUrlExport();
    // A command-line run: stampUrlExport does nothing, the run stamps with stampNow.
    void holdStamps(bool held) { m_file.holdStamps(held); }
    void stampNow() { m_file.stampNow(); }

    // At most `count` new addresses are added over the export's whole life; later ones are
    // passed over.
    void setLimit(long long count) { m_limit = count; }
    // New addresses added so far.
    long long written() const { return m_written; }
    // Told of every save of the file that fails.
    void setSaveFailureReport(std::function<void(const ListSaveFailure&)> report) {
        m_file.setSaveFailureReport(std::move(report));
    }

    const LineList& lines() const { return m_file.lines(); }
    const std::string& path() const { return m_file.path(); }

private:
    NotedListFile m_file;
    std::optional<long long> m_limit;
    long long m_written = 0;
};

} // namespace lovidar
