// A line list kept in a file of the save folder, with the search address noted in line 1.
#include "lists/noted_list_file.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/path_text.h"

namespace lovidar {

NotedListFile::NotedListFile(std::string fileName, std::function<std::string()> searchAddress)
    : m_fileName(std::move(fileName)), m_searchAddress(std::move(searchAddress)) {}

void NotedListFile::open(const std::string& folderText) {
    const std::string path = folderText + kPathSeparator + m_fileName;
    // Addresses a failed save left in memory only stay known when the same file is opened
    // again (the next page of a run), so that they are not fetched twice.
    std::vector<std::string> unsaved;
    if (m_unsaved && path == m_path)
        unsaved = m_lines.lines();
    m_path = path;
    m_lines.clear();
    m_lines.loadFile(m_path);
    if (m_lines.count() == 0)
        m_lines.setText("<запрос>\r\n\r\n");
    for (std::size_t i = 2; i < unsaved.size(); ++i)
        if (m_lines.indexOf(unsaved[i]) == -1)
            m_lines.add(std::move(unsaved[i]));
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

void NotedListFile::forget(const std::vector<std::string>& addresses) {
    const std::unordered_set<std::string_view> gone(addresses.begin(), addresses.end());
    std::vector<std::string> kept = m_lines.lines();
    const std::size_t before = kept.size();
    const auto from = kept.size() > 2 ? kept.begin() + 2 : kept.end();
    kept.erase(std::remove_if(from, kept.end(),
                              [&](const std::string& line) { return gone.contains(line); }),
               kept.end());
    if (kept.size() == before)
        return;
    // A list built anew has no file of its own yet: the save rewrites the file whole.
    m_lines.clear();
    for (std::string& line : kept)
        m_lines.add(std::move(line));
    save();
}

void NotedListFile::save() {
    // A save that fails keeps the lines in memory, and the next save that succeeds writes them.
    m_unsaved = !m_lines.saveFile(m_path);
    if (m_unsaved && m_saveFailed)
        m_saveFailed(ListSaveFailure{m_path, m_lines.lastError()});
}

} // namespace lovidar
