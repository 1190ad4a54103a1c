// The widths and heights that results pages gave the addresses in the URL list and their
// other copies, so that copies known to be too small need not be fetched.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace lovidar {

struct ListedSize {
    double width = 0;
    double height = 0;
};

class UrlSizes {
public:
    // The latest page's word on an address stands.
    void set(const std::string& address, ListedSize size) { m_byAddress[address] = size; }
    std::optional<ListedSize> at(const std::string& address) const {
        const auto found = m_byAddress.find(address);
        return found == m_byAddress.end() ? std::nullopt : std::optional(found->second);
    }
    void clear() { m_byAddress.clear(); }

private:
    std::unordered_map<std::string, ListedSize> m_byAddress;
};

} // namespace lovidar
