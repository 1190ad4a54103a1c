// The download's target file on Windows: created with CREATE_NEW through the wide-character
// API, not inheritable, and written through a C runtime descriptor over its handle; renamed
// with MoveFileExW, which without MOVEFILE_REPLACE_EXISTING never replaces.
#include "net/target_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/system_files.h"
#include "platform/windows_text.h"

namespace lovidar {

namespace {

// NTFS puts a sequence number in the index's high bits, so a reused index differs anyway.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
}

} // namespace

// Ends with m_fd and m_path set, or with m_error telling why not; a file still open from an
// earlier call is closed first, so its descriptor is not lost.
TargetFile::Created TargetFile::create(const std::string& path) {
    close();
    const HANDLE file =
        openFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        // Read at once, before another system call can overwrite it.
        const DWORD error = ::GetLastError();
        m_error = errnoFromWindows(error);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::NameTaken
                                                                           : Created::Failed;
    }
    // On success the descriptor owns the handle, and _close() ends both; only the failure branch
    // calls CloseHandle itself. _O_BINARY keeps newline bytes from growing into CR LF.
    m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (m_fd < 0) {
        m_error = EMFILE;
        ::CloseHandle(file);
        // Comes after CloseHandle, since the handle was opened without FILE_SHARE_DELETE and would
        // block the deletion.
        removeFile(path);
        return Created::Failed;
    }
    m_path = path;
    BY_HANDLE_FILE_INFORMATION info{};
    if (s_watch != nullptr && ::GetFileInformationByHandle(file, &info) != 0)
        told(identityOf(info));
    return Created::Yes;
}

bool TargetFile::write(std::string_view data) {
    while (m_fd >= 0 && !data.empty()) {
        // _write takes an unsigned count but returns an int, so chunks stop at 1 GiB: 2.5 GiB goes
        // out as 1, 1 and 0.5, and a short write just goes round again.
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
        // m_path stays, so remove() still works after close(); -1 makes a second close() do
        // nothing.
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

int TargetFile::renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameFile(from, to))
        return 0;
    return errnoFromWindows(::GetLastError());
}

std::optional<FileIdentity> TargetFile::ownFileAt(const std::string& path, std::uint64_t* size) {
    // The reparse point itself (a link), never what it points to.
    const HANDLE file =
        openFile(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    // Backup semantics let a folder open too, so folders and links are turned away here by their
    // attributes.
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (!read || (info.dwFileAttributes & kNotPlain) != 0)
        return std::nullopt;
    // Set only on success; high 1 and low 5 make 4294967301.
    if (size != nullptr)
        *size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return identityOf(info);
}

// The call is qualified because the plain name would find this member and recurse for ever.
bool TargetFile::removeFile(const std::string& path) {
    return lovidar::removeFile(path);
}

} // namespace lovidar
