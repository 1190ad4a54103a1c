// Makes sure the save folder of a run exists (creating it with its parents) and is free, and
// then has the stop list and the URL-only export load their files from it.
#include "lists/save_folder.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "lists/stop_list.h"
#include "lists/url_export.h"
#include "platform/path_text.h"

namespace lovidar {

namespace {

// Why something already at `path` is no folder.
int inTheWay(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return ENOTDIR;
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 ? errno : ENOTDIR;
#endif
}

} // namespace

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
        // What is in the way of a folder is a file ("Not a directory"), or a symbolic link
        // that leads nowhere (a loop of links, a dangling one); other reasons are mkdir's own
        // ("Permission denied").
        const std::string folderPath = path.substr(0, *level);
        if (const int why = makeFolder(folderPath); why != 0)
            return fail(why == EEXIST ? inTheWay(folderPath) : why);
    }
    return true;
}

struct SaveFolder::HeldFolder {
    std::unique_ptr<FolderLock> lock;
    int key = 0;
    int downloads = 0;
};

SaveFolder::SaveFolder(std::function<std::string()> folderText, StopList& stopList,
                       UrlExport& urlExport)
    : m_folderText(std::move(folderText)), m_stopList(stopList), m_urlExport(urlExport) {}

SaveFolder::~SaveFolder() = default;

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
        fail({FolderProblem::Kind::NoFolder,
              folder,
              kind == PathKind::OtherFile ? ENOTDIR : error,
              {}});
        return;
    }
    if (!lockFolder(folder))
        return;
    m_ready = true;
    if (!openLists(m_folderText()))
        return;
    if (m_readyReport)
        m_readyReport();
}

bool SaveFolder::lockFolder(const std::string& folder) {
    // A folder this copy holds already is not locked twice: the second lock would be refused
    // as another copy's.
    const auto held = std::find_if(m_held.begin(), m_held.end(),
                                   [&](const HeldFolder& h) { return h.lock->isFolder(folder); });
    if (held != m_held.end()) {
        m_currentKey = held->key;
    } else {
        auto lock = std::make_unique<FolderLock>();
        switch (lock->lock(folder)) {
        case FolderLock::Result::Busy:
            fail({FolderProblem::Kind::Busy, folder, EWOULDBLOCK, {}});
            return false;
        case FolderLock::Result::Unavailable:
            // Where the folder cannot be locked at all, the run goes on without the lock.
            m_currentKey = 0;
            if (m_toldUnlocked.insert(folder).second)
                tell({FolderProblem::Kind::Unlocked, folder, lock->lastError(), {}});
            break;
        case FolderLock::Result::Locked:
            m_currentKey = ++m_lastKey;
            m_held.push_back(HeldFolder{std::move(lock), m_currentKey, 0});
            break;
        }
    }
    releaseIdleFolders(true);
    return true;
}

bool SaveFolder::openLists(const std::string& folder) {
    // A list that is there but cannot be read holds the folder's history: nothing is handed
    // out into the folder, and the file stays as it is.
    int error = m_stopList.openStopList(folder);
    const std::string* path = &m_stopList.path();
    if (error == 0) {
        error = m_urlExport.openUrlExport(folder);
        path = &m_urlExport.path();
    }
    if (error == 0)
        return true;
    fail({FolderProblem::Kind::ListUnreadable, folder, error, *path});
    return false;
}

int SaveFolder::beginDownload() {
    for (HeldFolder& held : m_held)
        if (held.key == m_currentKey)
            ++held.downloads;
    return m_currentKey;
}

void SaveFolder::endDownload(int folderKey) {
    for (HeldFolder& held : m_held)
        if (held.key == folderKey && held.downloads > 0)
            --held.downloads;
    // A folder that later runs have left behind is given back with its last download.
    std::erase_if(m_held, [this](const HeldFolder& held) {
        return held.downloads == 0 && held.key != m_currentKey;
    });
}

void SaveFolder::releaseIdleFolders(bool keepLast) {
    std::erase_if(m_held, [this, keepLast](const HeldFolder& held) {
        return held.downloads == 0 && !(keepLast && held.key == m_currentKey);
    });
}

bool SaveFolder::holdsFolder(const std::string& path) const {
    return std::any_of(m_held.begin(), m_held.end(),
                       [&](const HeldFolder& held) { return held.lock->isFolder(path); });
}

void SaveFolder::fail(const FolderProblem& problem) {
    tell(problem);
    m_ready = false;
}

void SaveFolder::tell(const FolderProblem& problem) {
    if (m_problemReport)
        m_problemReport(problem);
}

} // namespace lovidar
