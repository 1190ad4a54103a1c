// Makes sure the save folder of a run exists (creating it with its parents) and is free, and
// then has the stop list and the URL-only export load their files from it.
#include "lists/save_folder.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "desktop/desktop.h"
#include "lists/stop_list.h"
#include "lists/url_export.h"
#include "platform/path_text.h"

namespace lovidar {

bool createFolders(const std::string& path, int* error) {
    const auto fail = [error](int why) {
        if (error)
            *error = why;
        return false;
    };
    // Walks up to the first level that needs no creation, then creates the missing levels
    // from the outermost inwards. Every level is a prefix of the path, kept by its length; a
    // loop, not recursion, so that a path of very many levels cannot exhaust the stack.
    std::vector<std::size_t> missing;
    std::string folder = path;
    for (;;) {
        if (folder.empty())
            return fail(ENOENT); // a relative name without a separator is never created
        if (folder.back() == kPathSeparator)
            folder.pop_back();
        // The parent is everything up to and including the last separator (on Windows also
        // the last ":"); "/" itself is its own end, and a name without any has the empty
        // parent, which cannot be created.
        const auto slash = folder.find_last_of(kParentCuts);
        const std::size_t parent = slash == std::string::npos ? 0 : slash + 1;
        if (folder.size() < 3 || pathKind(folder) == PathKind::Folder || parent == folder.size())
            break;
        missing.push_back(folder.size());
        folder.resize(parent);
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        // What is in the way of a folder is a file ("Not a directory"); other reasons are
        // mkdir's own ("Permission denied").
        if (const int why = makeFolder(path.substr(0, *level)); why != 0)
            return fail(why == EEXIST ? ENOTDIR : why);
    }
    return true;
}

SaveFolder::SaveFolder(std::function<std::string()> folderText, MessageBoxService& messages,
                       StopList& stopList, UrlExport& urlExport)
    : m_folderText(std::move(folderText)), m_messages(messages), m_stopList(stopList),
      m_urlExport(urlExport) {}

void SaveFolder::prepareSaveFolder() {
    const std::string folder = m_folderText();
    PathKind kind = pathKind(folder);
    int error = ENOENT;
    if (kind == PathKind::Missing) {
        createFolders(folder, &error);
        kind = pathKind(folder);
    }
    // A file in place of the folder fails too: going on would leave the lists of the previous
    // folder in use for this run.
    if (kind != PathKind::Folder) {
        fail({FolderProblem::Kind::NoFolder, kNoFolderText, folder,
              kind == PathKind::OtherFile ? ENOTDIR : error});
        return;
    }
    // Where the folder cannot be locked at all, the run goes on without the lock.
    if (m_lock.lock(folder) == FolderLock::Result::Busy) {
        fail({FolderProblem::Kind::Busy, kBusyText, folder, EWOULDBLOCK});
        return;
    }
    m_ready = true;
    const std::string again = m_folderText();
    m_stopList.openStopList(again);
    m_urlExport.openUrlExport(again);
}

void SaveFolder::fail(const FolderProblem& problem) {
    if (m_problemReport)
        m_problemReport(problem);
    else
        m_messages.showError(problem.text, kErrorCaption);
    m_ready = false;
}

} // namespace lovidar
