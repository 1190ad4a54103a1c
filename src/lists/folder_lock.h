// An exclusive lock on a save folder, so that two copies of the program never write into one
// folder at the same time. It is an advisory lock on the folder itself and adds no file.
#pragma once

#include <string>

namespace lovidar {

class FolderLock {
public:
    enum class Result {
        Locked,      // this copy holds the folder now
        Busy,        // another copy holds it
        Unavailable, // it cannot be locked here (not readable, or no locks on its file system)
    };

    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Locks the folder at `path` without waiting. The folder held before is given up once the
    // new one is locked, and kept when it is the same folder or when the new one is busy; when
    // the new one is unavailable nothing is held afterwards, unless it is the folder held.
    Result lock(const std::string& path);
    void release();
    // Why the last lock was unavailable, as an errno value.
    int lastError() const { return m_error; }
    // Whether the folder held is the one at `path`, however it is spelt.
    bool isFolder(const std::string& path) const;
#ifdef _WIN32
    bool held() const {
        return m_mutex != nullptr;
    }
#else
    bool held() const {
        return m_fd >= 0;
    }
#endif

private:
    int m_error = 0;
#ifdef _WIN32
    void* m_mutex = nullptr; // the folder's named mutex
    std::wstring m_name;     // its name, which says which folder it stands for
#else
    int m_fd = -1;
    std::string m_path; // as asked for when it was locked
#endif
};

} // namespace lovidar
