// A file made read-only for a test's lifetime, also to root.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lovidar::test {

#ifdef _WIN32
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

} // namespace lovidar::test
