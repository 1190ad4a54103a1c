// Turns an accepted image address into the target name of its picture.
#include "naming/naming_sequence.h"

#include "naming/file_tools.h"
#include "naming/name_text.h"
#include "naming/part_name.h"
#include "naming/source_name.h"
#include "naming/windows_name.h"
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
                    [this] { return m_ext; },
                    [this] { return zeroFill(m_counter.value(), read(m_fields.digitCount)); },
                    [this] { return read(m_fields.prefix); },
                    [this] { return m_name; },
                }) {
    // The folder is a path, not a pattern: "%2" … "%5" in it stay as they are. (A prefix holding
    // "%5" does put the source name in.)
    m_builder.setLiteral(1);
}

void NamingSequence::togglePattern() {
    m_nameKeeping = !m_nameKeeping;
    usePattern(m_nameKeeping);
}

void NamingSequence::usePattern(bool nameKeeping) {
    if (nameKeeping == m_builderKeepsName)
        return;
    m_builderKeepsName = nameKeeping;
    m_builder.setPattern(std::string(nameKeeping ? kNameKeepingPattern : kNumberedPattern));
}

void NamingSequence::setTakenTest(std::function<bool(const std::string&)> taken) {
    m_taken = std::move(taken);
}

std::optional<std::string> NamingSequence::run(const std::string& address) {
    return runFor(address, nullptr);
}

std::optional<std::string> NamingSequence::runWithExtension(const std::string& address,
                                                            const std::string& extension) {
    return runFor(address, &extension);
}

std::optional<std::string> NamingSequence::runFor(const std::string& address,
                                                  const std::string* extension) {
    if (!m_splitter.split(address))
        return std::nullopt;
    const std::string name = withoutDirectionControls(decodedSourceName(m_splitter.name()));
    const std::string ext = withoutDirectionControls(extension ? *extension : m_splitter.ext());
    // "01. .jpg" would hold nothing of the address: an empty source name gives "01.jpg".
    usePattern(m_nameKeeping && !name.empty());
    std::string previous;
    const std::int64_t start = m_counter.value();
    for (bool first = true;; first = false) {
        m_counter.advance();
        std::string candidate = buildWithin(name, ext);
        if (!namesFileIn(candidate, m_folderBuilt)) {
            m_counter.reset(start); // no number is spent on an address that gets no name
            return std::nullopt;
        }
        // The number is in every candidate, so the same candidate twice in a row means the
        // number was cut off with the rest of an overlong text; every further one would be the
        // same again, and the search would never end.
        if (!first && candidate == previous)
            return candidate;
        if (!FileTools::fileExists(candidate) && !FileTools::anythingAt(partName(candidate)) &&
            !(m_taken && m_taken(candidate)))
            return candidate;
        previous = std::move(candidate);
    }
}

std::string NamingSequence::buildWithin(const std::string& name, const std::string& ext) {
    m_name = name;
    m_ext = ext;
    std::string candidate = m_builder.build();
    const auto fits = [&] {
        constexpr std::size_t room = kLongestFileName - kPartSuffix.size();
        const std::size_t separator = candidate.find_last_of(kNameEnds);
        const std::size_t length =
            separator == std::string::npos ? candidate.size() : candidate.size() - separator - 1;
        return length <= room;
    };
    // The longest cut of `full` into `part`, down to `least` bytes, with which the name fits;
    // `least` when none does. A shorter part never makes the name longer, wherever and however
    // often the pattern and the prefix put it in.
    const auto shorten = [&](std::string& part, const std::string& full, std::size_t least) {
        std::size_t low = least, high = full.size();
        while (low < high) {
            const std::size_t middle = low + (high - low + 1) / 2;
            part = cutToBytes(full, middle);
            candidate = m_builder.build();
            if (fits())
                low = middle;
            else
                high = middle - 1;
        }
        part = cutToBytes(full, low);
        candidate = m_builder.build();
    };
    // A long extension (a query, mostly) is cut first, then the name from its end.
    if (!fits() && ext.size() > kKeptExtension)
        shorten(m_ext, ext, kKeptExtension);
    if (!fits())
        shorten(m_name, name, 0);
#ifdef _WIN32
    // The last component, once it fits: replacing keeps its length or shortens it. The dot
    // before an extension still to come stays, as the picture's format completes the name.
    const std::size_t cut = candidate.find_last_of(kNameEnds) + 1;
    const bool open = m_ext.empty() && candidate.ends_with('.');
    candidate = candidate.substr(0, cut) +
                windowsSafeName(std::string_view(candidate).substr(cut).substr(
                    0, candidate.size() - cut - (open ? 1 : 0))) +
                (open ? "." : "");
#endif
    return candidate; // still too long with the prefix and the number alone: creating fails
}

} // namespace lovidar
