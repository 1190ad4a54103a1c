// File stamps and held files on POSIX.
#include "platform/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lovidar {
namespace {

// Seconds and nanoseconds join into one count, so two writes within the same second can still be
// told apart: 2 s and 5 ns give 2000000005.
FileStamp stampOf(const struct stat& st) {
    return {static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

std::optional<FileStamp> fileStampAt(const std::string& path) {
    struct stat st {};
    // lstat describes a link itself, so a symbolic link fails the S_ISREG test just as a folder or
    // a device does.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stampOf(st);
}

bool HeldFile::open(const std::string& path) {
    close();
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, leaving the type check
    // below to reject it; O_NOFOLLOW makes a link as the last path component an error.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    struct stat st {};
    // The type is asked of the descriptor, not of the path, so a rename after the open cannot
    // change the answer.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    return true;
}

long long HeldFile::read(char* buffer, std::size_t size) {
    if (m_fd < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, size);
        // A signal that arrives before any byte was read is no failure of the file; the read is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

std::optional<FileStamp> HeldFile::stamp() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

bool HeldFile::removeIfStillAt(const std::string& path) {
    const std::optional<FileStamp> held = stamp();
    const std::optional<FileStamp> named = fileStampAt(path);
    // Identity alone decides: a file that grew or was rewritten in place since the open is still
    // the same file and is removed. The descriptor stays open until after the unlink, which keeps
    // the inode number from being reused for another file during the comparison.
    const bool same = held && named && held->device == named->device && held->inode == named->inode;
    const bool removed = same && ::unlink(path.c_str()) == 0;
    close();
    return removed;
}

void HeldFile::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace lovidar
