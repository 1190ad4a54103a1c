// The folder's "urls.txt": in URL-only mode every image address found, each at most once;
// line 1 notes the search address of the last parsed page, line 2 is empty.
#include "lists/url_export.h"

#include <utility>

namespace lovidar {

UrlExport::UrlExport(std::function<std::string()> searchAddress)
    : m_searchAddress(std::move(searchAddress)) {}

void UrlExport::openUrlExport(const std::string& folderText) {
    m_path = folderText + "/urls.txt";
    m_lines.clear();
    m_lines.loadFile(m_path);
    if (m_lines.count() == 0)
        m_lines.setText("<запрос>\r\n\r\n");
}

void UrlExport::exportUrl(const std::string& address) {
    if (m_lines.indexOf(address) != -1)
        return;
    m_lines.add(address);
    m_lines.saveFile(m_path);
}

void UrlExport::stampUrlExport() {
    m_lines.setLine(0, m_searchAddress ? m_searchAddress() : std::string());
    m_lines.saveFile(m_path);
}

const THIStrList& UrlExport::lines() const {
    return m_lines;
}

} // namespace lovidar
