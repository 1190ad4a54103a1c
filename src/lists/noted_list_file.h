// A line list kept in a file of the save folder whose first line notes the last search
// address and whose second line is empty: the shape of both "stopurls.txt" and "urls.txt".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lists/line_list.h"

namespace lovidar {

// A save of a list file that did not happen: the lines stay in memory only, so the folder
// will not remember them after this program ends.
struct ListSaveFailure {
    std::string path;
    int error = 0; // an errno value or a list refusal (lists/list_file_error.h)
};

class NotedListFile {
public:
    // searchAddress: the search address field's current text, read when the list is stamped.
    NotedListFile(std::string fileName, std::function<std::string()> searchAddress,
                  ListFileSystem& files = systemListFiles());

    // Told of every save that fails.
    void setSaveFailureReport(std::function<void(const ListSaveFailure&)> report) {
        m_saveFailed = std::move(report);
    }

    // Loads "<folder>/<file name>"; a missing or empty file starts as "<запрос>" and an empty
    // line, written only by the first save. A file that is there but cannot be read is left
    // as it is: until an opening succeeds the list takes no address and writes nothing, and
    // when it is the file opened before, the lines read from it then stay known. Answers 0,
    // or why the file could not be read.
    int open(const std::string& folderText);
    bool readable() const { return m_readable; }
    const std::string& path() const { return m_path; }

    // Appends and saves the address unless a line holds it already; true when it was new.
    bool addIfNew(const std::string& address);
    // Line 1 becomes the current search address; saved. Nothing happens while stamps are held.
    void stamp();
    // The same, also while stamps are held.
    void stampNow();
    // A command-line run stamps at its start and its end only, not after every page.
    void holdStamps(bool held) { m_stampsHeld = held; }
    // Removes every line after the header that holds one of the addresses; saved (a rewrite
    // of the file with what others added meanwhile) when any was there.
    void forget(const std::vector<std::string>& addresses);

    const LineList& lines() const { return m_lines; }

private:
    void save();

    std::string m_fileName;
    std::function<std::string()> m_searchAddress;
    std::function<void(const ListSaveFailure&)> m_saveFailed;
    LineList m_lines;
    std::string m_path;
    bool m_unsaved = false; // the last save failed: the lines hold addresses the file lacks
    bool m_readable = true;
    bool m_stampsHeld = false;
};

} // namespace lovidar
