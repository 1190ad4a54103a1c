// A list of text lines with exact whole-line lookup and whole-file load and save in the list
// file format (CR LF after every line) shared by "stopurls.txt" and "urls.txt".
#include "lists/line_list.h"

namespace lovidar {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

} // namespace

LineList::~LineList() {
    closeAppendFile();
    closeReplacedFiles();
}

void LineList::clear() {
    m_first.clear();
    m_lines.clear();
    forgetFileText();
    closeReplacedFiles();
    m_removed.clear();
}

void LineList::forgetFileText() {
    m_disk.reset();
    m_merged.reset();
    closeAppendFile();
}

void LineList::closeAppendFile() {
    m_files->close(m_appendFile);
    m_appendFile = kNoListFile;
}

void LineList::indexLine(std::size_t index) {
    m_first.try_emplace(std::string_view(m_lines[index]), index);
}

void LineList::add(std::string text) {
    m_lines.push_back(std::move(text));
    indexLine(m_lines.size() - 1);
}

int LineList::indexOf(std::string_view text) const {
    if (text.empty())
        return -1;
    const auto it = m_first.find(text);
    return it == m_first.end() ? -1 : static_cast<int>(it->second);
}

std::vector<std::string> LineList::splitText(std::string_view text) {
    // CR LF, CR and LF each end a line: files edited or appended to with Linux tools end
    // their lines with LF alone.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

void LineList::setText(std::string_view text) {
    clear();
    for (std::string& line : splitText(text))
        add(std::move(line));
}

void LineList::replaceLines(std::vector<std::string> lines) {
    m_first.clear();
    m_lines.clear();
    for (std::string& line : lines)
        add(std::move(line));
}

void LineList::remove(const std::vector<std::string>& texts, std::size_t first) {
    // One line for each text: a copy that someone else wrote further down stays.
    std::unordered_map<std::string_view, std::size_t> gone;
    for (const std::string& text : texts)
        ++gone[text];
    std::vector<std::string> kept;
    kept.reserve(m_lines.size());
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto it = i >= first ? gone.find(m_lines[i]) : gone.end();
        if (it != gone.end() && it->second > 0) {
            --it->second;
            ++m_removed[m_lines[i]];
        } else {
            kept.push_back(m_lines[i]);
        }
    }
    if (kept.size() == m_lines.size())
        return;
    replaceLines(std::move(kept));
    if (m_disk)
        m_disk->lines.reset();
}

std::size_t LineList::headerLines() const {
    return m_hasHeader && m_lines.size() > 1 && m_lines[1].empty() ? 2 : 0;
}

void LineList::prepend(const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    std::vector<std::string> all(lines);
    all.insert(all.end(), m_lines.begin(), m_lines.end());
    replaceLines(std::move(all));
    if (m_disk)
        m_disk->lines.reset();
}

void LineList::setLine(int index, std::string text) {
    if (index < 0 || index >= count())
        return;
    const auto i = static_cast<std::size_t>(index);
    std::string& line = m_lines[i];
    if (line == text)
        return;
    // Each index entry's key views the line at its own index, so the entry of the old text
    // moves to that text's next occurrence, if any.
    if (const auto it = m_first.find(line); it != m_first.end() && it->second == i) {
        m_first.erase(it);
        for (std::size_t j = i + 1; j < m_lines.size(); ++j) {
            if (m_lines[j] == line) {
                indexLine(j);
                break;
            }
        }
    }
    line = std::move(text);
    if (const auto [it, inserted] = m_first.try_emplace(std::string_view(line), i);
        !inserted && it->second > i) {
        m_first.erase(it);
        indexLine(i);
    }
    if (m_disk && m_disk->lines && i < *m_disk->lines)
        m_disk->lines.reset();
}

void LineList::appendLineText(std::size_t from, std::string& out) const {
    for (std::size_t i = from; i < m_lines.size(); ++i) {
        out += m_lines[i];
        out += kLineEnd;
    }
}

std::string LineList::text() const {
    std::string out;
    out.reserve(canonicalSize());
    appendLineText(0, out);
    return out;
}

std::size_t LineList::canonicalSize() const {
    std::size_t size = 0;
    for (const auto& line : m_lines)
        size += line.size() + kLineEnd.size();
    return size;
}

bool LineList::failed(int error) {
    m_lastError = error;
    return false;
}

} // namespace lovidar
