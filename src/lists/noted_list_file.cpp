// A line list kept in a file of the save folder, with the search address noted in line 1.
#include "lists/noted_list_file.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/path_text.h"

namespace lovidar {

NotedListFile::NotedListFile(std::string fileName, std::function<std::string()> searchAddress,
                             ListFileSystem& files)
    : m_fileName(std::move(fileName)), m_searchAddress(std::move(searchAddress)), m_lines(files) {}

int NotedListFile::open(const std::string& folderText) {
    const std::string path = folderText + kPathSeparator + m_fileName;
    const bool again = path == m_path;
    // Addresses a failed save left in memory only stay known when the same file is opened
    // again (the next page of a run), so that they are not fetched twice.
    std::vector<std::string> unsaved;
    if (m_unsaved && again)
        unsaved = m_lines.lines();
    m_path = path;
    if (!m_lines.loadFile(m_path)) {
        // Only a missing file starts an empty list: taking an unreadable one for empty would
        // hand out the folder's old addresses again and then overwrite its history.
        if (const int why = m_lines.lastError(); why != ENOENT) {
            if (!again)
                m_lines.clear();
            m_readable = false;
            return why;
        }
        m_lines.clear();
    }
    m_readable = true;
    // A file that another program started holds addresses from line 1 on: the header goes
    // above them, written with the next save.
    if (m_lines.count() == 0)
        m_lines.setText("<запрос>\r\n\r\n");
    else if (m_lines.headerLines() == 0)
        m_lines.prepend({"<запрос>", ""});
    for (std::size_t i = 2; i < unsaved.size(); ++i)
        if (m_lines.indexOf(unsaved[i]) == -1)
            m_lines.add(std::move(unsaved[i]));
    return 0;
}

bool NotedListFile::addIfNew(const std::string& address) {
    if (!m_readable || m_lines.indexOf(address) != -1)
        return false;
    m_lines.add(address);
    save();
    return true;
}

void NotedListFile::stamp() {
    if (!m_stampsHeld)
        stampNow();
}

void NotedListFile::stampNow() {
    // A list never opened has no file to stamp.
    if (!m_readable || m_path.empty())
        return;
    m_lines.setLine(0, m_searchAddress ? m_searchAddress() : std::string());
    save();
}

void NotedListFile::forget(const std::vector<std::string>& addresses) {
    if (!m_readable)
        return;
    const int before = m_lines.count();
    m_lines.remove(addresses, m_lines.headerLines());
    if (m_lines.count() != before)
        save();
}

void NotedListFile::save() {
    // A save that fails keeps the lines in memory, and the next save that succeeds writes them.
    m_unsaved = !m_lines.saveFile(m_path);
    if (m_unsaved && m_saveFailed)
        m_saveFailed(ListSaveFailure{m_path, m_lines.lastError()});
}

} // namespace lovidar
