// Turns an accepted image address into the target name of its picture.
#include "naming/naming_sequence.h"

#include "naming/file_tools.h"
#include "platform/path_text.h"

namespace lovidar {

namespace {

std::string read(const std::function<std::string()>& field) {
    return field ? field() : std::string();
}

// Whether `path` is the folder text, one separator and a file name: a name, not "." or "..",
// with no separator of its own, and no NUL byte anywhere (the system would end the path there).
bool namesFileIn(std::string_view path, std::string_view folder) {
    if (folder.empty() || path.size() <= folder.size() + 1 || !path.starts_with(folder) ||
        path[folder.size()] != kPathSeparator || path.find('\0') != std::string_view::npos)
        return false;
    const std::string_view name = path.substr(folder.size() + 1);
    return name.find_first_of(kNameEnds) == std::string_view::npos && name != "." && name != "..";
}

} // namespace

NamingSequence::NamingSequence(FileNumberCounter& counter, Fields fields)
    : m_counter(counter), m_fields(std::move(fields)),
      m_builder(std::string(kNumberedPattern),
                {
                    [this] { return m_folderBuilt = read(m_fields.saveFolder); },
                    [this] { return m_splitter.ext(); },
                    [this] { return zeroFill(m_counter.value(), read(m_fields.digitCount)); },
                    [this] { return read(m_fields.prefix); },
                    [this] { return m_splitter.name(); },
                }) {
    // The folder is a path, not a pattern: "%2" … "%5" in it stay as they are. (A prefix holding
    // "%5" does put the source name in.)
    m_builder.setLiteral(1);
}

void NamingSequence::togglePattern() {
    m_nameKeeping = !m_nameKeeping;
    m_builder.setPattern(std::string(m_nameKeeping ? kNameKeepingPattern : kNumberedPattern));
}

void NamingSequence::setTakenTest(std::function<bool(const std::string&)> taken) {
    m_taken = std::move(taken);
}

std::optional<std::string> NamingSequence::run(const std::string& address) {
    if (!m_splitter.split(address))
        return m_builder.lastResult();
    std::string previous;
    for (bool first = true;; first = false) {
        m_counter.advance();
        std::string candidate = m_builder.build();
        if (!namesFileIn(candidate, m_folderBuilt))
            return std::nullopt;
        // The number is in every candidate, so the same candidate twice in a row means the
        // number was cut off with the rest of an overlong text; every further one would be the
        // same again, and the search would never end.
        if (!first && candidate == previous)
            return candidate;
        if (!THIFileTools::fileExists(candidate) && !(m_taken && m_taken(candidate)))
            return candidate;
        previous = std::move(candidate);
    }
}

} // namespace lovidar
