// Other copies of the pictures in the URL list, by entry index.
#include "lists/url_alternates.h"

#include <utility>

namespace lovidar {

void UrlAlternates::set(int index, std::vector<std::string> alternates) {
    if (alternates.empty()) {
        m_byIndex.erase(index);
    } else {
        m_byIndex[index] = std::move(alternates);
    }
}

const std::vector<std::string>& UrlAlternates::at(int index) const {
    static const std::vector<std::string> none;
    const auto found = m_byIndex.find(index);
    return found == m_byIndex.end() ? none : found->second;
}

void UrlAlternates::clear() {
    m_byIndex.clear();
}

} // namespace lovidar
