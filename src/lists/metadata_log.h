// The save folder's "lovidar-metadata.jsonl": one JSON line, UTF-8, per picture kept, saying
// where it came from; each appended whole, as the list files append.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lists/line_list.h"
#include "lists/list_files.h"

namespace lovidar {

// Texts as the tool holds them (the ANSI code page); the line holds them as UTF-8.
struct PictureRecord {
    std::string file;        // the file name in the folder
    std::string address;     // as listed
    std::string fetchedFrom; // the copy that delivered it
    std::string page;        // the results page's address
    std::string query;       // empty: none (null)
    // The picture's title (UTF-8 on every system), its page and that page's site; empty: null.
    std::string title;
    std::string sourcePage;
    std::string domain;
    int width = 0; // 0: not known (null)
    int height = 0;
    std::int64_t bytes = 0;
    std::string sha256;
    std::chrono::system_clock::time_point time;
};

// The record as one JSON object, without a line end.
std::string metadataLine(const PictureRecord& record);
// "2026-12-17T18:55:03Z"
std::string utcTimestamp(std::chrono::system_clock::time_point time);
// A text of the tool as a JSON string: converted to UTF-8, an ill-formed sequence as U+FFFD.
std::string jsonString(std::string_view text);
// A UTF-8 text as a JSON string, an ill-formed sequence as U+FFFD.
std::string jsonUtf8String(std::string_view utf8);

class MetadataLog {
public:
    static constexpr std::string_view kFileName = "lovidar-metadata.jsonl";

    explicit MetadataLog(ListFileSystem& files = systemListFiles());

    // Takes the file of `folder`; false when it is there but cannot be read (lastError()).
    bool open(const std::string& folder);
    bool isOpen() const { return m_open; }
    std::string path() const;
    // Appends the record's line; false when the file could not be saved.
    bool append(const PictureRecord& record);
    // Takes out the lines of pictures that are no longer in the folder.
    bool forget(const std::vector<std::string>& files);
    // Takes out the lines whose file is none of `present` (the names of the folder's files);
    // a line of another form stays.
    bool keepOnly(const std::unordered_set<std::string>& present);
    int lastError() const { return m_lastError; }

private:
    bool save();

    LineList m_lines;
    std::string m_folder;
    bool m_open = false;
    int m_lastError = 0;
};

} // namespace lovidar
