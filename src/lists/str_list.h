// A list of text lines with exact whole-line lookup and whole-file load and save in the list
// file format shared by "stopurls.txt" and "urls.txt": written with CR LF after every line,
// read with CR LF, CR or LF ending a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lovidar {

class THIStrList {
public:
    THIStrList() = default;
    ~THIStrList();
    // The lookup index points into the lines, so a list is neither copied nor moved.
    THIStrList(const THIStrList&) = delete;
    THIStrList& operator=(const THIStrList&) = delete;

    void clear();
    int count() const { return static_cast<int>(m_lines.size()); }
    void add(std::string text);
    // First line equal to text byte for byte, or -1; the empty text never matches.
    int indexOf(std::string_view text) const;
    // Replaces all lines by the lines of text, read as a list file.
    void setText(std::string_view text);
    void setLine(int index, std::string text); // out of range: nothing happens

    const std::string& line(int index) const { return m_lines[static_cast<std::size_t>(index)]; }
    std::vector<std::string> lines() const { return {m_lines.begin(), m_lines.end()}; }
    // The list as file bytes: every line followed by CR LF.
    std::string text() const;

    // Only a regular file replaces the lines; otherwise (missing, a folder, unreadable) they
    // stay as they are and the answer is false.
    bool loadFile(const std::string& path);
    // Afterwards the file holds exactly text(). Lines added since the list last wrote or read
    // the same unchanged file are appended; anything else replaces the file through a
    // synced temporary file. A failed save writes nothing, keeps the lines and answers false.
    bool saveFile(const std::string& path);
    // Why the last failed save failed (an errno value).
    int lastError() const { return m_lastError; }

private:
    // What the file on disk holds: the first `lines` lines exactly, as last read or written.
    struct DiskState {
        std::uint64_t dev; // the file's identity: device (volume) and inode (file index)
        std::uint64_t ino;
        std::int64_t size;
        std::int64_t mtime; // last modification, in the file system's own ticks
        std::size_t lines;
    };

    bool failed(int error);
    std::size_t canonicalSize() const; // bytes of text()
    void closeAppendFile();
    void indexLine(std::size_t index);
    bool appendNewLines(const std::string& path);
    bool rewrite(const std::string& path);
    void appendLineText(std::size_t from, std::string& out) const;

    std::deque<std::string> m_lines; // a deque keeps the indexed strings in place as it grows
    std::unordered_map<std::string_view, std::size_t> m_first; // a line's first index
    std::optional<DiskState> m_disk;
    // Open for appending on the file of m_disk once it has taken an append: the next appends
    // cost a look at the path, the write and a look at the result.
#ifdef _WIN32
    void* m_appendFile = nullptr; // a HANDLE
#else
    int m_appendFd = -1;
#endif
    int m_lastError = 0;
};

} // namespace lovidar
