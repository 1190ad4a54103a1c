// The folder's "stopurls.txt": every image address ever handed out for download into the
// folder, so that later runs skip it. Line 1 notes the last search address, line 2 is empty.
#include "lists/stop_list.h"

#include <utility>

namespace lovidar {

StopList::StopList(std::function<std::string()> searchAddress)
    : m_searchAddress(std::move(searchAddress)) {}

void StopList::openStopList(const std::string& folderText) {
    m_path = folderText + "/stopurls.txt";
    m_lines.clear();
    m_lines.loadFile(m_path);
    if (m_lines.count() == 0)
        m_lines.setText("<запрос>\r\n\r\n");
}

StopCheck StopList::checkStopList(const std::string& address) {
    if (m_lines.indexOf(address) != -1)
        return StopCheck::Known;
    m_lines.add(address);
    // Recorded before the download starts; a save that fails keeps it in memory, and the next
    // save that succeeds writes it.
    m_lines.saveFile(m_path);
    return StopCheck::New;
}

void StopList::stampStopList() {
    m_lines.setLine(0, m_searchAddress ? m_searchAddress() : std::string());
    m_lines.saveFile(m_path);
}

const THIStrList& StopList::lines() const {
    return m_lines;
}

} // namespace lovidar
