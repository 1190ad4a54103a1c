// The journal's file on POSIX: O_NOFOLLOW, the owner checked, flock held while it is open.
#include "download/journal_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lovidar {

JournalFile::Opened JournalFile::open(const std::string& path, bool create) {
    close();
    // A run that ends removes its journal while it still holds it: a journal found that way,
    // locked but no longer at the path, is looked for again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(
            path.c_str(),
            O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            if (errno == ENOENT && !create)
                return Opened::Missing;
            return errno == ELOOP || errno == ENXIO ? Opened::Refused : Opened::Failed;
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
            ::close(fd);
            return Opened::Refused;
        }
        // Where the file system has no locks (some network mounts) the folder's own lock is
        // all there is.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return Opened::Busy;
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            m_fd = fd;
            m_path = path;
            return Opened::Yes;
        }
        ::close(fd);
    }
    return Opened::Busy;
}

bool JournalFile::isOpen() const {
    return m_fd >= 0;
}

bool JournalFile::isEmpty() const {
    struct stat info {};
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 && info.st_size == 0;
}

bool JournalFile::append(std::string_view text) {
    while (m_fd >= 0 && !text.empty()) {
        const ssize_t written = ::write(m_fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return m_fd >= 0;
}

std::optional<std::string> JournalFile::readAll(std::size_t limit) {
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) > limit)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::pread(m_fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return text;
}

void JournalFile::remove() {
    if (m_fd >= 0)
        ::unlink(m_path.c_str());
    close();
}

void JournalFile::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_path.clear();
}

} // namespace lovidar
