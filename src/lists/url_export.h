// The folder's "urls.txt": in URL-only mode every image address found, each at most once;
// line 1 notes the search address of the last parsed page, line 2 is empty.
#pragma once

#include <functional>
#include <string>

#include "lists/str_list.h"

namespace lovidar {

class UrlExport {
public:
    explicit UrlExport(std::function<std::string()> searchAddress);

    void openUrlExport(const std::string& folderText);
    void exportUrl(const std::string& address);
    void stampUrlExport();

    const THIStrList& lines() const;

private:
    std::function<std::string()> m_searchAddress;
    THIStrList m_lines;
    std::string m_path;
};

} // namespace lovidar
