// The folder's "stopurls.txt": every image address ever handed out for download into the
// folder, so that later runs skip it.
#include "lists/stop_list.h"

#include <utility>

namespace lovidar {

StopList::StopList(std::function<std::string()> searchAddress, ListFileSystem& files)
    : m_file("stopurls.txt", std::move(searchAddress), files) {}

int StopList::openStopList(const std::string& folderText) {
    return m_file.open(folderText);
}

StopCheck StopList::checkStopList(const std::string& address) {
    // Recorded before the download starts, so a failed download is not tried again.
    return m_file.addIfNew(address) ? StopCheck::New : StopCheck::Known;
}

void StopList::stampStopList() {
    m_file.stamp();
}

} // namespace lovidar
