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
#include <unordered_set>
#include <vector>

#include "lists/list_files.h"

namespace lovidar {

class LineList {
public:
    explicit LineList(ListFileSystem& files = systemListFiles()) : m_files(&files) {}
    // A file of records alone, without the list files' header: every line is a record, and a
    // merge keeps the file's first lines as they are.
    struct NoHeader {};
    explicit LineList(NoHeader, ListFileSystem& files = systemListFiles())
        : m_files(&files), m_hasHeader(false) {}
    ~LineList();
    // The lookup index points into the lines, so a list is neither copied nor moved.
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;

    void clear();
    int count() const { return static_cast<int>(m_lines.size()); }
    void add(std::string text);
    // First line equal to text byte for byte, or -1; the empty text never matches.
    int indexOf(std::string_view text) const;
    // Replaces all lines by the lines of text, read as a list file.
    void setText(std::string_view text);
    void setLine(int index, std::string text); // out of range: nothing happens
    // Takes out, from `first` on, the first line equal to each of `texts` (another copy of it,
    // as another program may have written, stays), and keeps as many out of whatever a save
    // merges in from the file.
    void remove(const std::vector<std::string>& texts, std::size_t first);

    const std::string& line(int index) const { return m_lines[static_cast<std::size_t>(index)]; }
    std::vector<std::string> lines() const { return {m_lines.begin(), m_lines.end()}; }
    // The list as file bytes: every line followed by CR LF.
    std::string text() const;
    // The lines of the file's header: line 1 and line 2 when line 2 is empty, as the list
    // files write them; none otherwise, every line being a record then.
    std::size_t headerLines() const;
    // Puts lines above all others; the next save writes the file anew.
    void prepend(const std::vector<std::string>& lines);

    // Only a regular file replaces the lines; otherwise (missing, a folder, unreadable) they
    // stay as they are, the answer is false and lastError() says why (ENOENT: no such file).
    bool loadFile(const std::string& path);
    // Afterwards the file holds the list's lines. A file that changed since the list last read
    // or wrote it is read again first and merged: the list's header wins, and from there on the
    // file's lines in their order come first, then the list's own that the file lacks (the
    // list's lines become that union). Lines added since the file was last what the list wrote
    // are appended; anything else replaces the file through a synced temporary file. A failed
    // save writes nothing, keeps the lines and answers false.
    bool saveFile(const std::string& path);
    // Why the last failed load or save failed (an errno value or a list refusal).
    int lastError() const { return m_lastError; }

private:
    // The file as the list last read or wrote it.
    struct DiskState {
        ListFileFacts facts;
        // The file holds exactly the list's first `lines` lines, each with CR LF; none when it
        // holds what the list has taken in otherwise (other line ends, lines since changed).
        std::optional<std::size_t> lines;
    };
    // A place located for one load or save, left at the end of it.
    class Place;

    // The lines of a list file's text.
    static std::vector<std::string> splitText(std::string_view text);
    bool failed(int error);
    std::size_t canonicalSize() const; // bytes of text()
    void closeAppendFile();
    void indexLine(std::size_t index);
    void replaceLines(std::vector<std::string> lines);
    void appendLineText(std::size_t from, std::string& out) const;
    void forgetFileText();

    // Each answers 0 or why. `recheck`: a file that changed meanwhile has the save look again
    // rather than write.
    std::optional<int> appendInPlace(const std::string& path); // none: not the quick way
    int saveAt(const ListFilePlace& place);
    int readWhole(const ListFilePlace& place, std::string& data, ListFileFacts& facts);
    int mergeFile(const ListFilePlace& place);
    int appendAt(const ListFilePlace& place, bool recheck);
    int appendTail();
    int rewriteAt(const ListFilePlace& place, bool exists, bool recheck);
    struct ReplacedFile;
    bool takeLinesAddedToReplaced();
    bool takeLinesAddedTo(ReplacedFile& held);
    void closeReplacedFiles();

    ListFileSystem* m_files;
    bool m_hasHeader = true;
    std::deque<std::string> m_lines; // a deque keeps the indexed strings in place as it grows
    std::unordered_map<std::string_view, std::size_t> m_first; // a line's first index
    std::optional<DiskState> m_disk;
    // The file the last merge read, with the bytes it read as its size.
    std::optional<ListFileFacts> m_merged;
    // A file that a replacement took the place of, held open for what is appended to it.
    struct ReplacedFile {
        ListFileHandle file = kNoListFile;
        std::int64_t at = 0;    // bytes read of it
        std::int64_t taken = 0; // bytes up to the end of the last line taken in
        std::string partial;    // read past `taken`: a line without its end yet
    };
    std::deque<ReplacedFile> m_replaced; // the last few, oldest first
    bool m_catchingUp = false;           // a save of lines taken in from the replaced file
    // Lines taken out since the file last took the list's text, with how often.
    std::unordered_map<std::string, std::size_t> m_removed;
    // Open for appending on the file of m_disk once it has taken an append: the next appends
    // cost a look at the path, the write and a look at the result.
    ListFileHandle m_appendFile = kNoListFile;
    int m_lastError = 0;
};

} // namespace lovidar
