// The metadata lines: JSON text of a record, and their file.
#include "lists/metadata_log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/path_text.h"
#include "text/utf8.h"
#ifdef _WIN32
#include "platform/windows_text.h"
#endif

namespace lovidar {
namespace {

// Writes each picture's origin as one JSON line and keeps those lines in step with the folder.
// metadataLine() puts the file name first, so forget() and keepOnly() can find a picture's lines
// by comparing their first characters, without parsing JSON; both depend on fileStart() escaping a
// name just as metadataLine() does. open() sets the folder and loads the lines, and until it
// succeeds append() refuses and the two removals do nothing. Changes go to m_lines first and then
// through save().
void member(std::string& out, std::string_view name, const std::string& value, bool orNull,
            std::string (*json)(std::string_view) = jsonString) {
    out += ",\"";
    out += name;
    out += "\":";
    out += orNull && value.empty() ? std::string("null") : json(value);
}

// With orNull a value of 0 or below becomes null, as for an unknown width; "bytes" is written
// without it, so 0 stays 0.
void member(std::string& out, std::string_view name, std::int64_t value, bool orNull) {
    out += ",\"";
    out += name;
    out += "\":";
    out += orNull && value <= 0 ? std::string("null") : std::to_string(value);
}

// Every line of ours starts with its file's name: `{"file":"<name>",`.
constexpr std::string_view kFileMember = "{\"file\":\"";

// The closing quote and comma belong to the start, so that "a.jpg" cannot match a line for
// "a.jpg2".
std::string fileStart(const std::string& file) {
    return "{\"file\":" + jsonString(file) + ",";
}

// The length of a line's start as fileStart() writes it, 0 for a line of another form.
std::size_t startLength(std::string_view line) {
    if (!line.starts_with(kFileMember))
        return 0;
    // A backslash skips the character after it, so an escaped quote does not end the name. In
    // {"file":"a.jpg","address" the name begins at 9, its closing quote is at 14 and the comma at
    // 15, which gives 16.
    for (std::size_t i = kFileMember.size(); i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            return i + 1 < line.size() && line[i + 1] == ',' ? i + 2 : 0;
    }
    return 0;
}

} // namespace

std::string jsonString(std::string_view text) {
#ifdef _WIN32
    return jsonUtf8String(utf8FromAnsi(text));
#else
    return jsonUtf8String(text);
#endif
}

std::string jsonUtf8String(std::string_view text) {
    const std::string utf8 = wellFormedUtf8(text);
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string utcTimestamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
#ifdef _WIN32
    ::gmtime_s(&utc, &seconds);
#else
    ::gmtime_r(&seconds, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string metadataLine(const PictureRecord& record) {
    // The name must stay the first member, since fileStart() and startLength() look for it there.
    // No comma follows it here because member() writes one before each of its own.
    std::string out = "{\"file\":" + jsonString(record.file);
    member(out, "address", record.address, false);
    member(out, "fetched_from", record.fetchedFrom, false);
    member(out, "page", record.page, true);
    member(out, "query", record.query, true);
    // The title is UTF-8 already, so it bypasses jsonString(), which on Windows would convert it
    // from the ANSI code page a second time.
    member(out, "title", record.title, true, jsonUtf8String);
    member(out, "source_page", record.sourcePage, true);
    member(out, "domain", record.domain, true);
    member(out, "width", record.width, true);
    member(out, "height", record.height, true);
    member(out, "bytes", record.bytes, false);
    member(out, "sha256", record.sha256, true);
    member(out, "time", utcTimestamp(record.time), false);
    out += '}';
    return out;
}

MetadataLog::MetadataLog(ListFileSystem& files) : m_lines(LineList::NoHeader{}, files) {}

bool MetadataLog::open(const std::string& folder) {
    // Closed first, so that a failed load leaves a log that append() refuses to write to.
    m_open = false;
    m_folder = folder;
    m_lines.clear();
    if (!m_lines.loadFile(path()) && m_lines.lastError() != ENOENT) {
        m_lastError = m_lines.lastError();
        return false;
    }
    m_open = true;
    return true;
}

std::string MetadataLog::path() const {
    return m_folder + kPathSeparator + std::string(kFileName);
}

bool MetadataLog::append(const PictureRecord& record) {
    if (!m_open)
        return false;
    // The line is not taken out again when the save fails; it stays in m_lines for a later save.
    m_lines.add(metadataLine(record));
    return save();
}

bool MetadataLog::forget(const std::vector<std::string>& files) {
    if (!m_open || files.empty())
        return true;
    std::vector<std::string> gone;
    for (const std::string& file : files) {
        const std::string start = fileStart(file);
        for (int i = 0; i < m_lines.count(); ++i)
            if (m_lines.line(i).starts_with(start))
                gone.push_back(m_lines.line(i));
    }
    // With no line to remove the file is not saved at all.
    if (gone.empty())
        return true;
    m_lines.remove(gone, 0);
    return save();
}

bool MetadataLog::keepOnly(const std::unordered_set<std::string>& present) {
    if (!m_open)
        return true;
    std::unordered_set<std::string> starts;
    // Names are encoded once into line starts, so each line below needs a single set lookup.
    for (const std::string& file : present)
        starts.insert(fileStart(file));
    std::vector<std::string> gone;
    for (int i = 0; i < m_lines.count(); ++i) {
        const std::string& line = m_lines.line(i);
        // Length 0 marks a line of another form, which is kept whatever the folder holds.
        if (const std::size_t length = startLength(line);
            length > 0 && !starts.contains(line.substr(0, length)))
            gone.push_back(line);
    }
    if (gone.empty())
        return true;
    m_lines.remove(gone, 0);
    return save();
}

bool MetadataLog::save() {
    if (m_lines.saveFile(path()))
        return true;
    m_lastError = m_lines.lastError();
    return false;
}

} // namespace lovidar
