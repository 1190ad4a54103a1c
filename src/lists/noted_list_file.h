// A line list kept in a file of the save folder whose first line notes the last search
// address and whose second line is empty: the shape of both "stopurls.txt" and "urls.txt".
#pragma once

#include <functional>
#include <string>

#include "lists/str_list.h"

namespace lovidar {

class NotedListFile {
public:
    // searchAddress: the search address field's current text, read when the list is stamped.
    NotedListFile(std::string fileName, std::function<std::string()> searchAddress);

    // Loads "<folder>/<file name>"; a missing or empty file starts as "<запрос>" and an empty
    // line, written only by the first save.
    void open(const std::string& folderText);
    // Appends and saves the address unless a line holds it already; true when it was new.
    bool addIfNew(const std::string& address);
    // Line 1 becomes the current search address; saved.
    void stamp();

    const THIStrList& lines() const { return m_lines; }

private:
    std::string m_fileName;
    std::function<std::string()> m_searchAddress;
    THIStrList m_lines;
    std::string m_path;
};

} // namespace lovidar
