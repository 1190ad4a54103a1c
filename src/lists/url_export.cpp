// The folder's "urls.txt": in URL-only mode every image address found, each at most once.
#include "lists/url_export.h"

#include <utility>

namespace lovidar {

UrlExport::UrlExport(std::function<std::string()> searchAddress, ListFileSystem& files)
    : m_file("urls.txt", std::move(searchAddress), files) {}

int UrlExport::openUrlExport(const std::string& folderText) {
    return m_file.open(folderText);
}

bool UrlExport::exportUrl(const std::string& address) {
    if (m_limit && m_written >= *m_limit)
        return false;
    if (!m_file.addIfNew(address))
        return false;
    ++m_written;
    return true;
}

void UrlExport::stampUrlExport() {
    m_file.stamp();
}

} // namespace lovidar
