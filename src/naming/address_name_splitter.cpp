// Splits an image address into the source name and the extension of its path's last segment.
#include "naming/address_name_splitter.h"

namespace lovidar {

bool AddressNameSplitter::split(std::string_view address) {
    if (address.empty())
        return false;
    // What follows "?" or "#" tells the server or the page something; it names no file.
    std::string_view path = address.substr(0, address.find_first_of("?#"));
    // Web addresses separate with "/"; only an address without any "/" is read as a
    // Windows path, and then its backslashes separate.
    const char separator = path.find('/') != std::string_view::npos ? '/' : '\\';
    std::string_view segment = path;
    if (const std::size_t cut = segment.rfind(separator); cut != std::string_view::npos)
        segment.remove_prefix(cut + 1);
    if (const std::size_t dot = segment.rfind('.'); dot != std::string_view::npos) {
        m_name.assign(segment.substr(0, dot));
        m_ext.assign(segment.substr(dot + 1));
    } else {
        m_name.assign(segment);
        m_ext.clear();
    }
    return true;
}

} // namespace lovidar
