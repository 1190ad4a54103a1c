// Other copies of the pictures in the URL list, kept beside it by entry index, for a download
// whose address delivers no picture.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace lovidar {

class UrlAlternates {
public:
    // Replaces what the entry at index had; an empty list removes it.
    void set(int index, std::vector<std::string> alternates);
    // Best first; empty for an entry without alternates.
    const std::vector<std::string>& at(int index) const;
    void clear();

private:
    std::unordered_map<int, std::vector<std::string>> m_byIndex;
};

} // namespace lovidar
