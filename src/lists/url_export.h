// The folder's "urls.txt": in URL-only mode every image address found, each at most once;
// line 1 notes the search address of the last parsed page, line 2 is empty.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "lists/noted_list_file.h"

namespace lovidar {

class UrlExport {
public:
    explicit UrlExport(std::function<std::string()> searchAddress);

    void openUrlExport(const std::string& folderText);
    void exportUrl(const std::string& address);
    void stampUrlExport();

    // Told of every save of the file that fails.
    void setSaveFailureReport(std::function<void(const ListSaveFailure&)> report) {
        m_file.setSaveFailureReport(std::move(report));
    }

    const THIStrList& lines() const { return m_file.lines(); }

private:
    NotedListFile m_file;
};

} // namespace lovidar
