// A line list kept in a file of the save folder, with the search address noted in line 1.
#include "lists/noted_list_file.h"

#include <utility>

#include "platform/path_text.h"

namespace lovidar {

NotedListFile::NotedListFile(std::string fileName, std::function<std::string()> searchAddress)
    : m_fileName(std::move(fileName)), m_searchAddress(std::move(searchAddress)) {}

void NotedListFile::open(const std::string& folderText) {
    m_path = folderText + kPathSeparator + m_fileName;
    m_lines.clear();
    m_lines.loadFile(m_path);
    if (m_lines.count() == 0)
        m_lines.setText("<запрос>\r\n\r\n");
}

bool NotedListFile::addIfNew(const std::string& address) {
    if (m_lines.indexOf(address) != -1)
        return false;
    m_lines.add(address);
    save();
    return true;
}

void NotedListFile::stamp() {
    m_lines.setLine(0, m_searchAddress ? m_searchAddress() : std::string());
    save();
}

void NotedListFile::save() {
    // A save that fails keeps the lines in memory, and the next save that succeeds writes them.
    if (!m_lines.saveFile(m_path) && m_saveFailed)
        m_saveFailed(ListSaveFailure{m_path, m_lines.lastError()});
}

} // namespace lovidar
