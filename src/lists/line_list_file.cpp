// The list files' system calls on POSIX: every name is looked up and opened relative to its
// folder's descriptor without following a final symbolic link, so that what was checked is
// what is used.
#include "lists/list_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "lists/list_file_error.h"

namespace lovidar {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

ListFileHandle handleOf(int fd) {
    return static_cast<ListFileHandle>(fd);
}

int fdOf(ListFileHandle handle) {
    return static_cast<int>(handle);
}

// The folder part keeps its "/"; a name without one lies in the current folder.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    const auto slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

int openFolder(int from, const std::string& folder) {
    return ::openat(from, folder.empty() ? "." : folder.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

ListFileFacts factsFrom(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// 0 for a regular file, otherwise why it is no list file.
int regularOrWhy(const struct stat& st) {
    if (S_ISREG(st.st_mode))
        return 0;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (S_ISLNK(st.st_mode)) // put there after the place was located
        return st.st_uid == ::geteuid() ? ELOOP : kForeignLink;
    return kNotRegularFile;
}

int lookAt(int folder, const char* name, ListFileFacts& facts) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (const int why = regularOrWhy(st); why != 0)
        return why;
    facts = factsFrom(st);
    return 0;
}

// Looked at before it is opened, so that no device is ever opened, and again once open.
int openRegular(const ListFilePlace& place, int flags, ListFileHandle& file) {
    const int folder = fdOf(place.folderHandle);
    ListFileFacts facts;
    if (const int why = lookAt(folder, place.name.c_str(), facts); why != 0)
        return why;
    const int fd =
        ::openat(folder, place.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    const int why = ::fstat(fd, &st) != 0 ? errno : regularOrWhy(st);
    if (why != 0) {
        ::close(fd);
        return why;
    }
    file = handleOf(fd);
    return 0;
}

int writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int readLink(int folder, const std::string& name, std::string& target) {
    target.assign(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return 0;
        }
        target.resize(target.size() * 2);
    }
}

} // namespace

int SystemListFiles::locate(const std::string& path, ListFilePlace& place) {
    std::string folder;
    std::string name;
    splitPath(path, folder, name);
    if (name.empty())
        return EISDIR;
    int fd = openFolder(AT_FDCWD, folder);
    if (fd < 0)
        return errno;
    for (int links = 0;; ++links) {
        struct stat st {};
        // Whatever else is there, or nothing, is for the calls that use the place to judge.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
            place = ListFilePlace{std::move(folder), std::move(name), handleOf(fd)};
            return 0;
        }
        // Another user's link in a shared folder would have this program write into a file
        // of its own choosing.
        int why = st.st_uid != ::geteuid() ? kForeignLink : links == kMostLinks ? ELOOP : 0;
        std::string target;
        if (why == 0)
            why = readLink(fd, name, target);
        std::string targetFolder;
        if (why == 0) {
            splitPath(target, targetFolder, name);
            why = name.empty() ? EISDIR : 0;
        }
        const int next = why == 0 ? openFolder(fd, targetFolder) : -1;
        if (why == 0 && next < 0)
            why = errno;
        ::close(fd);
        if (why != 0)
            return why;
        fd = next;
        folder = targetFolder.starts_with('/') ? targetFolder : folder + targetFolder;
    }
}

void SystemListFiles::leave(ListFilePlace& place) {
    if (place.folderHandle != kNoListFile)
        ::close(fdOf(place.folderHandle));
    place.folderHandle = kNoListFile;
}

int SystemListFiles::look(const ListFilePlace& place, ListFileFacts& facts) {
    return lookAt(fdOf(place.folderHandle), place.name.c_str(), facts);
}

int SystemListFiles::lookAtPath(const std::string& path, ListFileFacts& facts) {
    return lookAt(AT_FDCWD, path.c_str(), facts);
}

int SystemListFiles::openForReading(const ListFilePlace& place, ListFileHandle& file) {
    return openRegular(place, O_RDONLY, file);
}

int SystemListFiles::openForAppending(const ListFilePlace& place, ListFileHandle& file) {
    return openRegular(place, O_WRONLY | O_APPEND, file);
}

int SystemListFiles::factsOf(ListFileHandle file, ListFileFacts& facts) {
    struct stat st {};
    if (::fstat(fdOf(file), &st) != 0)
        return errno;
    facts = factsFrom(st);
    return 0;
}

int SystemListFiles::read(ListFileHandle file, char* buffer, std::size_t size, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::read(fdOf(file), buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        got = static_cast<std::size_t>(n);
        return 0;
    }
}

int SystemListFiles::append(ListFileHandle file, std::string_view data) {
    return writeAll(fdOf(file), data);
}

int SystemListFiles::cutTo(ListFileHandle file, std::int64_t size) {
    return ::ftruncate(fdOf(file), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

void SystemListFiles::close(ListFileHandle file) {
    if (file != kNoListFile)
        ::close(fdOf(file));
}

int SystemListFiles::checkWritable(const ListFilePlace& place) {
    const int fd = ::openat(fdOf(place.folderHandle), place.name.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int SystemListFiles::createBeside(const ListFilePlace& place, bool keepAccess, ListFilePlace& temp,
                                  ListFileHandle& file) {
    static std::atomic<unsigned> counter{0};
    const int folder = fdOf(place.folderHandle);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = ListFilePlace{place.folder,
                             "." + place.name + ".tmp" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1, std::memory_order_relaxed)),
                             place.folderHandle};
        fd = ::openat(folder, temp.name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    struct stat old {};
    if (keepAccess && ::fstatat(folder, place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        // Keeps the owner where the writer may (root writing a user's list); otherwise the
        // writer owns the new file, which it could write anyway.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int kept = ::fchown(fd, old.st_uid, old.st_gid);
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            const int why = errno;
            ::close(fd);
            ::unlinkat(folder, temp.name.c_str(), 0);
            return why;
        }
    }
    file = handleOf(fd);
    return 0;
}

int SystemListFiles::writeDurably(ListFileHandle file, std::string_view data) {
    if (const int why = writeAll(fdOf(file), data); why != 0)
        return why;
    return ::fsync(fdOf(file)) == 0 ? 0 : errno;
}

int SystemListFiles::replace(const ListFilePlace& temp, const ListFilePlace& place) {
    const int folder = fdOf(place.folderHandle);
    if (::renameat(fdOf(temp.folderHandle), temp.name.c_str(), folder, place.name.c_str()) != 0)
        return errno;
    ::fsync(folder); // the new file is in place already; a failure here loses nothing more
    return 0;
}

void SystemListFiles::remove(const ListFilePlace& place) {
    ::unlinkat(fdOf(place.folderHandle), place.name.c_str(), 0);
}

ListFileSystem& systemListFiles() {
    static SystemListFiles files;
    return files;
}

} // namespace lovidar
