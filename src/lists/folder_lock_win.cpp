// An exclusive lock on a save folder on Windows: a named mutex that stands for the folder's
// identity (its volume and file index), held while its handle is open. Byte-range locks do not
// take folder handles there, and a lock file would add a file to the folder. The name is in the
// global namespace, so that copies in other logon sessions of the machine are kept out too.
#include "lists/folder_lock.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "platform/system_files.h"
#include "platform/windows_text.h"

namespace lovidar {

namespace {

// "" when the folder cannot be opened (`error` says why); the same name for every path of one
// folder.
std::wstring mutexName(const std::string& path, int& error) {
    error = 0;
    const HANDLE folder =
        openFile(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (folder == INVALID_HANDLE_VALUE) {
        error = errnoFromWindows(::GetLastError());
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(folder, &info) != 0 &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::CloseHandle(folder);
    if (!known) {
        error = ENOTDIR;
        return {};
    }
    wchar_t name[96];
    std::swprintf(name, sizeof name / sizeof name[0], L"Global\\lovidar-folder-%08lx-%08lx%08lx",
                  info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
    return name;
}

} // namespace

bool FolderLock::isFolder(const std::string& path) const {
    int error = 0;
    return m_mutex != nullptr && mutexName(path, error) == m_name;
}

FolderLock::Result FolderLock::lock(const std::string& path) {
    std::wstring name = mutexName(path, m_error);
    if (name.empty()) {
        release();
        return Result::Unavailable;
    }
    // A second lock of the folder this copy holds would be refused as another's.
    if (m_mutex != nullptr && name == m_name)
        return Result::Locked;
    // Not inheritable: a program started from here must not keep the folder locked.
    ::SetLastError(ERROR_SUCCESS);
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
        const bool busy = ::GetLastError() == ERROR_ACCESS_DENIED; // made by another user
        if (busy)
            return Result::Busy;
        m_error = errnoFromWindows(::GetLastError());
        release();
        return Result::Unavailable;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return Result::Busy;
    }
    release();
    m_mutex = mutex;
    m_name = std::move(name);
    return Result::Locked;
}

void FolderLock::release() {
    if (m_mutex != nullptr)
        ::CloseHandle(static_cast<HANDLE>(m_mutex));
    m_mutex = nullptr;
    m_name.clear();
}

} // namespace lovidar
