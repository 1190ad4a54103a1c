// The download's target file on Windows: created with CREATE_NEW through the wide-character
// API, not inheritable, and written through a C runtime descriptor over its handle.
#include "net/target_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/system_files.h"
#include "platform/windows_text.h"

namespace lovidar {

TargetFile::Created TargetFile::create(const std::string& path) {
    close();
    const HANDLE file =
        openFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        m_error = errnoFromWindows(error);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::NameTaken
                                                                           : Created::Failed;
    }
    m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (m_fd < 0) {
        m_error = EMFILE;
        ::CloseHandle(file);
        removeFile(path);
        return Created::Failed;
    }
    m_path = path;
    return Created::Yes;
}

bool TargetFile::write(std::string_view data) {
    while (m_fd >= 0 && !data.empty()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(data.size(), 1u << 30));
        const int written = ::_write(m_fd, data.data(), chunk);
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
        ::_close(m_fd);
        m_fd = -1;
    }
}

void TargetFile::remove() {
    close();
    if (!m_path.empty()) {
        removeFile(m_path);
        m_path.clear();
    }
}

} // namespace lovidar
