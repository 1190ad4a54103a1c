// An exclusive lock on a save folder: flock on the folder opened for reading. The lock is
// the open descriptor's, so it ends with the descriptor, at the latest when the process ends.
#include "lists/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lovidar {

namespace {

bool sameFile(int a, int b) {
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

bool FolderLock::isFolder(const std::string& path) const {
    if (m_fd < 0)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) // out of reach for a moment, as lock() takes it
        return path == m_path;
    const bool same = sameFile(m_fd, fd);
    ::close(fd);
    return same;
}

FolderLock::Result FolderLock::lock(const std::string& path) {
    // Close-on-exec: a program started from here must not keep the folder locked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_error = errno;
        // The folder held stays held when it is the one asked for: it may just be out of
        // reach for a moment (no descriptor left), and giving it up would let another copy in.
        if (m_fd >= 0 && path == m_path)
            return Result::Locked;
        release();
        return Result::Unavailable;
    }
    // A second lock of the folder this copy holds would be refused as another's.
    if (m_fd >= 0 && sameFile(m_fd, fd)) {
        ::close(fd);
        return Result::Locked;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // Without locks on its file system (NFS mounted without them: ENOLCK, some FUSE
        // file systems: EOPNOTSUPP) the folder is unavailable, not busy.
        m_error = errno;
        const bool busy = m_error == EWOULDBLOCK;
        ::close(fd);
        if (busy)
            return Result::Busy;
        release();
        return Result::Unavailable;
    }
    release();
    m_fd = fd;
    m_path = path;
    return Result::Locked;
}

void FolderLock::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace lovidar
