// The download's target file on POSIX.
#include "net/target_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace lovidar {

namespace {

FileIdentity identityOf(const struct statx& info) {
    FileIdentity identity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, 0};
    // Where the file system reports no birth time, born stays 0 and volume and number alone tell
    // files apart. Otherwise 2 s and 5 ns become 2,000,000,005.
    if ((info.stx_mask & STATX_BTIME) != 0)
        identity.born = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1'000'000'000u +
                        info.stx_btime.tv_nsec;
    return identity;
}

} // namespace

TargetFile::Created TargetFile::create(const std::string& path) {
    close();
    // O_EXCL makes the check and the creation one step, so no other process can slip a file in
    // between; a symbolic link of that name, even a dangling one, also counts as taken.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_error = errno;
        return m_error == EEXIST ? Created::NameTaken : Created::Failed;
    }
    m_path = path;
    struct statx info {};
    // Asks through the descriptor, so the identity is that of the file just opened, whatever the
    // path names by now. If the call fails, the file still counts as created, but no watch hears
    // of it.
    if (s_watch != nullptr &&
        ::statx(m_fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) == 0)
        told(identityOf(info));
    return Created::Yes;
}

bool TargetFile::write(std::string_view data) {
    // A write may take only part: of 10 bytes with 4 written, the next round sends the other 6.
    while (m_fd >= 0 && !data.empty()) {
        const ssize_t written = ::write(m_fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A return of 0 sets no errno, so a full disk is reported instead of a stale value.
            m_error = written < 0 ? errno : ENOSPC;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return m_fd >= 0;
}

void TargetFile::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void TargetFile::remove() {
    close();
    // The path is set only after a successful create(), so a file that made create() answer
    // NameTaken is not deleted here.
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

int TargetFile::renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const auto unsupported = [](int error) {
        return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
    };
    if (!unsupported(errno))
        return errno;
    // The file system does not take the flag (NFS, CIFS, FUSE): a hard link is made only
    // while the name is free, and then the old name goes.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    // EPERM is how link() reports a file system without hard links; other errors, such as EEXIST
    // for a taken name, end the attempt.
    if (errno != EPERM && !unsupported(errno))
        return errno;
    // Nor links (FAT and the like): the name is claimed by an empty file of our own first, and
    // only that is replaced.
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0)
        return errno;
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Saved first, since unlink() may overwrite errno.
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

std::optional<FileIdentity> TargetFile::ownFileAt(const std::string& path, std::uint64_t* size) {
    struct statx info {};
    constexpr unsigned kWanted = STATX_TYPE | STATX_UID | STATX_INO | STATX_SIZE | STATX_BTIME;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &info) != 0 ||
        !S_ISREG(info.stx_mode) || info.stx_uid != ::geteuid())
        return std::nullopt;
    // Written only on success; a caller's size stays untouched when nullopt is returned.
    if (size != nullptr)
        *size = info.stx_size;
    return identityOf(info);
}

bool TargetFile::removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

} // namespace lovidar
