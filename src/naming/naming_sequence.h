// Turns an accepted image address into the target name of its picture: split the address,
// advance the file number counter and fill the chosen pattern, again while the path is taken.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "naming/address_name_splitter.h"
#include "naming/file_number_counter.h"
#include "naming/pattern_formatter.h"

namespace lovidar {

class NamingSequence {
public:
    // Window fields read at every build: the save folder text, the name prefix and the
    // digit count text ("Знакомест:").
    struct Fields {
        std::function<std::string()> saveFolder;
        std::function<std::string()> prefix;
        std::function<std::string()> digitCount;
    };

    // %1 save folder, %2 extension, %3 file number, %4 name prefix, %5 source name.
#ifdef _WIN32
    static constexpr std::string_view kNumberedPattern = "%1\\%4%3.%2";
    static constexpr std::string_view kNameKeepingPattern = "%1\\%4%3. %5.%2";
#else
    static constexpr std::string_view kNumberedPattern = "%1/%4%3.%2";
    static constexpr std::string_view kNameKeepingPattern = "%1/%4%3. %5.%2";
#endif

    NamingSequence(FileNumberCounter& counter, Fields fields);
    // The builder's sources point into this object.
    NamingSequence(const NamingSequence&) = delete;
    NamingSequence& operator=(const NamingSequence&) = delete;

    // The check box "Сохранять имя файла": each click flips between the numbered and the
    // name-keeping pattern; the new pattern applies from the next build.
    void togglePattern();
    bool nameKeeping() const {
        return m_nameKeeping;
    }

    // Besides files on disk, a name for which `taken` answers true is skipped too.
    void setTakenTest(std::function<bool(const std::string&)> taken);

    // An extension of up to this many bytes is kept whole when a file name must be shortened.
    static constexpr std::size_t kKeptExtension = 16;

    // Runs the sequence for one accepted address and returns the target name: the extension
    // is the one of the address's path (empty: the name ends in its dot). None, with nothing
    // moved, for an empty address; none too when the name built is not one file right inside
    // the save folder: whatever the prefix, the address or the settings hold, no picture is
    // written anywhere else, and the counter is where it was. With the name-keeping pattern, an
    // address whose source name is empty is named by the numbered one. The address's name parts
    // lose their direction controls, and are shortened so that the file name, with the suffix of
    // its temporary name, stays within the system's limit. A name is free when neither it nor its
    // temporary name is on disk.
    std::optional<std::string> run(const std::string& address);
    // The same with `extension` in place of the address's: the next free name for a picture
    // whose format asks for another extension than its name was given, and whose number with
    // that extension is taken.
    std::optional<std::string> runWithExtension(const std::string& address,
                                                const std::string& extension);

    const PatternFormatter& builder() const {
        return m_builder;
    }
    const AddressNameSplitter& splitter() const {
        return m_splitter;
    }

private:
    std::optional<std::string> runFor(const std::string& address, const std::string* extension);
    void usePattern(bool nameKeeping);
    std::string buildWithin(const std::string& name, const std::string& ext);

    FileNumberCounter& m_counter;
    Fields m_fields;
    AddressNameSplitter m_splitter;
    std::string m_name; // the splitter's parts as the build puts them in
    std::string m_ext;
    PatternFormatter m_builder;
    std::string m_folderBuilt; // the save folder text read by the latest build
    bool m_nameKeeping = false;
    bool m_builderKeepsName = false; // the pattern the builder holds now
    std::function<bool(const std::string&)> m_taken;
};

} // namespace lovidar
