// Test helpers for the list files: a temporary folder removed with everything in it, whole-file
// reads and writes, and a way to make a file unwritable even for root.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace lovidar::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lovidar-lists-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

#ifdef _WIN32
// The file's index on its volume, which Windows keeps as POSIX keeps the inode.
inline std::uint64_t inodeOf(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(file, &information) != 0;
    ::CloseHandle(file);
    return known ? (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow
                 : 0;
}

// Read-only for the test's lifetime through the file's read-only attribute; `ok()` is false
// where the file can still be opened for writing.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string path) : m_path(std::move(path)) {
        const DWORD attributes = ::GetFileAttributesA(m_path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            !::SetFileAttributesA(m_path.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
            return;
        const HANDLE file = ::CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        m_ok = file == INVALID_HANDLE_VALUE;
        if (!m_ok)
            ::CloseHandle(file);
    }
    ~ReadOnlyFile() { release(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool ok() const { return m_ok; }
    void release() {
        const DWORD attributes = ::GetFileAttributesA(m_path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            ::SetFileAttributesA(m_path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }

private:
    std::string m_path;
    bool m_ok = false;
};
#else
inline ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Read-only for the test's lifetime. Permission bits do not stop root, so root also sets the
// immutable attribute; `ok()` is false where neither is possible.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string path) : m_path(std::move(path)) {
        m_ok = ::chmod(m_path.c_str(), 0444) == 0;
        if (m_ok && ::geteuid() == 0)
            m_ok = m_immutable = setImmutable(true);
    }
    ~ReadOnlyFile() { release(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool ok() const { return m_ok; }
    void release() {
        if (m_immutable)
            setImmutable(false);
        m_immutable = false;
        ::chmod(m_path.c_str(), 0644);
    }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string m_path;
    bool m_ok = false;
    bool m_immutable = false;
};
#endif

#ifndef _WIN32
// While it lives, no file of this process grows past `bytes`: a write beyond fails with EFBIG,
// which is how a list save meets a disk that is full (for root too).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
};
#else
// Windows has no limit of a process's file sizes: the cases that need one are left out of the
// Windows build, and this stands in so that their source compiles.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long) {}
};
#endif

} // namespace lovidar::test
