// Turns an accepted image address into the target name of its picture.
#include "naming/naming_sequence.h"

#include "naming/file_tools.h"

namespace lovidar {

namespace {

std::string read(const std::function<std::string()>& field) {
    return field ? field() : std::string();
}

} // namespace

NamingSequence::NamingSequence(FileNumberCounter& counter, Fields fields)
    : m_counter(counter), m_fields(std::move(fields)),
      m_builder(std::string(kNumberedPattern),
                {
                    [this] { return read(m_fields.saveFolder); },
                    [this] { return m_splitter.ext(); },
                    [this] { return zeroFill(m_counter.value(), read(m_fields.digitCount)); },
                    [this] { return read(m_fields.prefix); },
                    [this] { return m_splitter.name(); },
                }) {}

void NamingSequence::togglePattern() {
    m_nameKeeping = !m_nameKeeping;
    m_builder.setPattern(std::string(m_nameKeeping ? kNameKeepingPattern : kNumberedPattern));
}

void NamingSequence::setTakenTest(std::function<bool(const std::string&)> taken) {
    m_taken = std::move(taken);
}

std::string NamingSequence::run(const std::string& address) {
    if (!m_splitter.split(address))
        return m_builder.lastResult();
    std::string previous;
    for (bool first = true;; first = false) {
        m_counter.advance();
        std::string candidate = m_builder.build();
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
