// The line list's file side on POSIX: load, append and replace through a synced temporary
// file with open/write/fsync/rename.
#include "lists/str_list.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lovidar {
namespace {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::int64_t modified(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The folder that holds path, for syncing the rename, and the text a sibling's name starts
// with (the folder part including its "/").
struct PathParts {
    std::string folder;
    std::string prefix;
    std::string name;
};

PathParts splitPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", "", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(0, slash + 1),
            path.substr(slash + 1)};
}

// A symbolic link is written through, as opening the path for writing would do.
std::string writeTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path; // a dangling link is replaced by the file
    std::string target = real;
    std::free(real);
    return target;
}

int createTempBeside(const PathParts& parts, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = parts.prefix + "." + parts.name + ".tmp" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // the new file is in place already; a failure here loses nothing more
    ::close(fd);
}

} // namespace

void THIStrList::closeAppendFile() {
    if (m_appendFd >= 0) {
        ::close(m_appendFd);
        m_appendFd = -1;
    }
}

bool THIStrList::loadFile(const std::string& path) {
    // Only a regular file: a FIFO or a device would block or never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);

    setText(data);
    // A file that a rewrite would reproduce byte for byte can take appends; any other (LF or
    // lone CR line ends, a last line without its CR LF) is rewritten whole at the next save, so
    // line ends are never mixed.
    if (statted && canonicalSize() == data.size() &&
        static_cast<std::size_t>(st.st_size) == data.size())
        m_disk = DiskState{st.st_dev, st.st_ino, st.st_size, modified(st), m_lines.size()};
    return true;
}

bool THIStrList::saveFile(const std::string& path) {
    if (path.empty())
        return failed(ENOENT);
    if (m_disk) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == m_disk->dev &&
            st.st_ino == m_disk->ino && st.st_size == m_disk->size &&
            modified(st) == m_disk->mtime) {
            if (m_disk->lines == m_lines.size())
                return true;
            return appendNewLines(path);
        }
    }
    return rewrite(path);
}

bool THIStrList::appendNewLines(const std::string& path) {
    // The path was just seen to be the file of m_disk, unchanged; a descriptor kept open on it
    // still reaches that very file.
    struct stat st {};
    if (m_appendFd < 0) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return failed(errno);
        if (::fstat(fd, &st) != 0 || st.st_dev != m_disk->dev || st.st_ino != m_disk->ino ||
            st.st_size != m_disk->size) {
            ::close(fd); // replaced between the look and the open
            return rewrite(path);
        }
        m_appendFd = fd;
    }
    std::string tail;
    appendLineText(m_disk->lines, tail);
    if (!writeAll(m_appendFd, tail)) {
        const int error = errno;
        // Take back a partial line, so the file still holds what the list last wrote.
        if (::ftruncate(m_appendFd, m_disk->size) != 0)
            m_disk.reset();
        closeAppendFile();
        return failed(error);
    }
    if (::fstat(m_appendFd, &st) != 0) {
        const int error = errno;
        closeAppendFile();
        m_disk.reset();
        return failed(error);
    }
    m_disk->size = st.st_size;
    m_disk->mtime = modified(st);
    m_disk->lines = m_lines.size();
    return true;
}

bool THIStrList::rewrite(const std::string& path) {
    closeAppendFile(); // it reaches the file being replaced
    const std::string target = writeTarget(path);
    struct stat old {};
    bool exists = false;
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            return failed(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        // The file is replaced only where it could be written in place.
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0)
            return failed(errno);
        ::close(probe);
        exists = true;
    } else if (errno != ENOENT) {
        return failed(errno);
    }

    const PathParts parts = splitPath(target);
    std::string tempPath;
    const int fd = createTempBeside(parts, tempPath);
    if (fd < 0)
        return failed(errno);
    const auto fail = [&] {
        const int error = errno;
        ::close(fd);
        ::unlink(tempPath.c_str());
        return failed(error);
    };
    if (exists) {
        // Keeps the owner where the writer may (root writing a user's list); otherwise the
        // writer owns the new file, which it could write anyway.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int kept = ::fchown(fd, old.st_uid, old.st_gid);
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return fail();
    }
    struct stat written {};
    if (!writeAll(fd, text()) || ::fsync(fd) != 0 || ::fstat(fd, &written) != 0)
        return fail();
    if (::close(fd) != 0 || ::rename(tempPath.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        return failed(error);
    }
    syncFolder(parts.folder);
    m_disk = DiskState{written.st_dev, written.st_ino, written.st_size, modified(written),
                       m_lines.size()};
    return true;
}

} // namespace lovidar
