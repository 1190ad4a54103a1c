// File stamps and held files on Windows: the reparse point itself is never followed, and a held
// file is removed through its own handle.
#include "platform/file_stamp.h"

#include <windows.h>

#include "platform/system_files.h"

namespace lovidar {
namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;

// Doubles as the test for a regular file: folders, reparse points and anything not on a disk give
// no stamp, and HeldFile::open rejects a file on that ground.
std::optional<FileStamp> stampOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (::GetFileInformationByHandle(file, &info) == 0 || (info.dwFileAttributes & kNotPlain) ||
        ::GetFileType(file) != FILE_TYPE_DISK)
        return std::nullopt;
    // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
    // undefined.
    const auto ticks =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    // Windows counts ticks of 100 ns from 1601. Moving the origin to 1970 and multiplying by 100
    // gives the header's nanoseconds: one tick after the start of 1970 becomes 100.
    return FileStamp{
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow),
        (ticks - kTicksTo1970) * 100, info.dwVolumeSerialNumber,
        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

} // namespace

std::optional<FileStamp> fileStampAt(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // Asks for attributes alone and shares every kind of access, since others may have the file
    // open, as removeIfStillAt itself does when it calls this. With the reparse flag a link is
    // opened as itself, and stampOf then turns it down.
    const HANDLE file =
        openFile(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<FileStamp> stamp = stampOf(file);
    ::CloseHandle(file);
    return stamp;
}

bool HeldFile::open(const std::string& path) {
    close();
    // No one writes to it while it is held: the bytes read are the bytes removed.
    const HANDLE file = openFile(path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    // openFile reports failure as INVALID_HANDLE_VALUE, while this class marks "nothing held" with
    // nullptr. Storing the handle only after this test keeps the other methods' null checks valid.
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Stored before the type check so that close() can release it when the check fails.
    m_handle = file;
    if (!stampOf(file)) {
        close();
        return false;
    }
    return true;
}

long long HeldFile::read(char* buffer, std::size_t size) {
    if (m_handle == nullptr)
        return -1;
    DWORD got = 0;
    // ReadFile takes a 32-bit count. Without the cap a size of 0x100000000 would be cut to 0, and
    // the empty read would look like the end of the file. A larger request just gets a shorter
    // count, and the caller reads on.
    const DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    if (::ReadFile(m_handle, buffer, want, &got, nullptr) == 0)
        return -1;
    return got;
}

std::optional<FileStamp> HeldFile::stamp() const {
    if (m_handle == nullptr)
        return std::nullopt;
    return stampOf(m_handle);
}

bool HeldFile::removeIfStillAt(const std::string& path) {
    const std::optional<FileStamp> held = stamp();
    const std::optional<FileStamp> named = fileStampAt(path);
    // Size and time are left out, as only the identity of the file matters here.
    bool removed = held && named && held->device == named->device && held->inode == named->inode;
    if (removed) {
        // The deletion is requested on the handle, so it hits the held file even if the name has
        // moved on since the comparison. It relies on the DELETE access that open() asked for, and
        // the file goes away once its handles are closed, which is why close() follows.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        removed = ::SetFileInformationByHandle(m_handle, FileDispositionInfo, &disposition,
                                               sizeof disposition) != 0;
    }
    close();
    return removed;
}

void HeldFile::close() {
    if (m_handle != nullptr)
        ::CloseHandle(m_handle);
    // Resetting to nullptr makes a second close harmless, as when the destructor runs after
    // removeIfStillAt.
    m_handle = nullptr;
}

} // namespace lovidar
