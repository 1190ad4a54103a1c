// A list of text lines with exact whole-line lookup and whole-file load and save in the list
// file format (CR LF after every line) shared by "stopurls.txt" and "urls.txt".
#include "lists/str_list.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lovidar {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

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

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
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

THIStrList::~THIStrList() {
    closeAppendFile();
}

void THIStrList::clear() {
    m_first.clear();
    m_lines.clear();
    m_disk.reset();
    closeAppendFile();
}

void THIStrList::closeAppendFile() {
    if (m_appendFd >= 0) {
        ::close(m_appendFd);
        m_appendFd = -1;
    }
}

void THIStrList::indexLine(std::size_t index) {
    m_first.try_emplace(std::string_view(m_lines[index]), index);
}

void THIStrList::add(std::string text) {
    m_lines.push_back(std::move(text));
    indexLine(m_lines.size() - 1);
}

int THIStrList::indexOf(std::string_view text) const {
    if (text.empty())
        return -1;
    const auto it = m_first.find(text);
    return it == m_first.end() ? -1 : static_cast<int>(it->second);
}

void THIStrList::setText(std::string_view text) {
    clear();
    // CR LF, CR and LF each end a line: files edited or appended to with Linux tools end
    // their lines with LF alone.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            add(std::string(text.substr(pos)));
            break;
        }
        add(std::string(text.substr(pos, end - pos)));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

void THIStrList::setLine(int index, std::string text) {
    if (index < 0 || index >= count())
        return;
    const auto i = static_cast<std::size_t>(index);
    std::string& line = m_lines[i];
    if (line == text)
        return;
    // Each index entry's key views the line at its own index, so the entry of the old text
    // moves to that text's next occurrence, if any.
    if (const auto it = m_first.find(line); it != m_first.end() && it->second == i) {
        m_first.erase(it);
        for (std::size_t j = i + 1; j < m_lines.size(); ++j) {
            if (m_lines[j] == line) {
                indexLine(j);
                break;
            }
        }
    }
    line = std::move(text);
    if (const auto [it, inserted] = m_first.try_emplace(std::string_view(line), i);
        !inserted && it->second > i) {
        m_first.erase(it);
        indexLine(i);
    }
    if (m_disk && i < m_disk->lines) {
        m_disk.reset();
        closeAppendFile();
    }
}

void THIStrList::appendLineText(std::size_t from, std::string& out) const {
    for (std::size_t i = from; i < m_lines.size(); ++i) {
        out += m_lines[i];
        out += kLineEnd;
    }
}

std::string THIStrList::text() const {
    std::size_t size = 0;
    for (const auto& line : m_lines)
        size += line.size() + kLineEnd.size();
    std::string out;
    out.reserve(size);
    appendLineText(0, out);
    return out;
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
    std::size_t canonicalSize = 0;
    for (const auto& line : m_lines)
        canonicalSize += line.size() + kLineEnd.size();
    if (statted && canonicalSize == data.size() &&
        static_cast<std::size_t>(st.st_size) == data.size())
        m_disk = DiskState{st.st_dev, st.st_ino, st.st_size, st.st_mtim, m_lines.size()};
    return true;
}

bool THIStrList::failed(int error) {
    m_lastError = error;
    return false;
}

bool THIStrList::saveFile(const std::string& path) {
    if (path.empty())
        return failed(ENOENT);
    if (m_disk) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == m_disk->dev &&
            st.st_ino == m_disk->ino && st.st_size == m_disk->size &&
            sameTime(st.st_mtim, m_disk->mtime)) {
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
    m_disk->mtime = st.st_mtim;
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
    m_disk =
        DiskState{written.st_dev, written.st_ino, written.st_size, written.st_mtim, m_lines.size()};
    return true;
}

} // namespace lovidar
