// The download's target file on POSIX.
#include "net/target_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lovidar {

TargetFile::Created TargetFile::create(const std::string& path) {
    close();
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_error = errno;
        return m_error == EEXIST ? Created::NameTaken : Created::Failed;
    }
    m_path = path;
    return Created::Yes;
}

bool TargetFile::write(std::string_view data) {
    while (m_fd >= 0 && !data.empty()) {
        const ssize_t written = ::write(m_fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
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
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

} // namespace lovidar
