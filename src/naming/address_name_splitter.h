// Splits an image address into the source name and the extension that a file name is built
// from: the last segment of the address's path, without its query and its fragment.
#pragma once

#include <string>
#include <string_view>

namespace lovidar {

class AddressNameSplitter {
public:
    // For a non-empty address: stores the new `name` and `ext` and returns true. An empty
    // address changes nothing and returns false.
    bool split(std::string_view address);

    // The name as the address writes it (percent escapes and all).
    const std::string& name() const { return m_name; }
    const std::string& ext() const { return m_ext; }

private:
    std::string m_name;
    std::string m_ext;
};

} // namespace lovidar
