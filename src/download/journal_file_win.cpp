// The journal's file on Windows: the reparse point itself never followed, a byte-range lock far
// past its end held while it is open, and removed by marking the held handle for deletion.
#include "download/journal_file.h"

#include <windows.h>

#include "platform/system_files.h"

namespace lovidar {

namespace {

// The locked byte lies far past any data, so the lock never stands in the way of a read.
OVERLAPPED lockedByte() {
    // The offset is split over two 32-bit halves: 0x7FFFFFFF in the high one and 0 in the low one
    // put the byte at 0x7FFFFFFF00000000. Windows lets a range beyond the end of a file be locked,
    // so the file does not grow for it.
    OVERLAPPED at{};
    at.Offset = 0;
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
}

} // namespace

JournalFile::Opened JournalFile::open(const std::string& path, bool create) {
    // Whatever was open is let go first, and the members are set again only on success: after any
    // other result the journal is closed.
    close();
    // Everything is shared so that a second run gets its handle too and learns from the lock that
    // the journal is taken. DELETE access is asked for here because remove() marks this very
    // handle.
    const HANDLE file =
        openFile(path, GENERIC_READ | FILE_APPEND_DATA | DELETE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 create ? OPEN_ALWAYS : OPEN_EXISTING,
                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // With `create` set, a path that is not found means the folder is missing, which is
        // reported as Failed.
        if (!create && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
            return Opened::Missing;
        return error == ERROR_SHARING_VIOLATION ? Opened::Busy : Opened::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // The attributes are read from the open handle, not from the path, so they belong to the very
    // file that will be locked and written.
    if (::GetFileInformationByHandle(file, &info) == 0 || (info.dwFileAttributes & kNotPlain)) {
        ::CloseHandle(file);
        return Opened::Refused;
    }
    // Failing immediately turns a lock held elsewhere into Busy instead of a wait for the other
    // run to end.
    OVERLAPPED at = lockedByte();
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) ==
        0) {
        ::CloseHandle(file);
        return Opened::Busy;
    }
    m_handle = file;
    m_path = path;
    return Opened::Yes;
}

bool JournalFile::isOpen() const {
    return m_handle != nullptr;
}

bool JournalFile::isEmpty() const {
    LARGE_INTEGER size{};
    return m_handle != nullptr && ::GetFileSizeEx(m_handle, &size) != 0 && size.QuadPart == 0;
}

bool JournalFile::append(std::string_view text) {
    // The handle has FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end.
    while (m_handle != nullptr && !text.empty()) {
        DWORD written = 0;
        if (::WriteFile(m_handle, text.data(), static_cast<DWORD>(text.size()), &written,
                        nullptr) == 0 ||
            written == 0)
            return false;
        // A write may take only part of the text; the loop goes on with the rest. When a later
        // write fails, the part before it stays in the file.
        text.remove_prefix(written);
    }
    // An empty text succeeds on an open journal and fails on a closed one.
    return m_handle != nullptr;
}

// The size is checked before memory is taken for it: with a limit of 10, a file of 10 bytes is
// read and one of 11 gives none. An empty file gives an empty string, not none.
std::optional<std::string> JournalFile::readAll(std::size_t limit) {
    LARGE_INTEGER size{};
    if (m_handle == nullptr || ::GetFileSizeEx(m_handle, &size) == 0 ||
        static_cast<unsigned long long>(size.QuadPart) > limit)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        // Each read names its own position, split into 32-bit halves: at 0x100000010 the low half
        // is 0x10 and the high half 1.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done);
        at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(done) >> 32);
        DWORD read = 0;
        if (::ReadFile(m_handle, text.data() + done, static_cast<DWORD>(text.size() - done), &read,
                       &at) == 0)
            return std::nullopt;
        if (read == 0)
            break;
        done += read;
    }
    text.resize(done);
    return text;
}

void JournalFile::remove() {
    if (m_handle != nullptr) {
        // The mark alone does not take the file away: that happens as the handle closes, so
        // close() has to follow.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(m_handle, FileDispositionInfo, &disposition,
                                     sizeof disposition);
    }
    close();
}

// Closing the handle also gives up the lock, so there is no separate unlock. A second call does
// nothing, which open(), remove() and the destructor rely on.
void JournalFile::close() {
    if (m_handle != nullptr) {
        ::CloseHandle(m_handle);
        m_handle = nullptr;
    }
    m_path.clear();
}

} // namespace lovidar
