// The line list's file side on Windows: load, append and replace through a flushed temporary
// file moved over the old one with write-through, all through the wide-character file API.
#include "lists/str_list.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/system_files.h"
#include "platform/windows_text.h"

namespace lovidar {
namespace {

// Translates the calling thread's last Windows error into an errno value. The next API call may
// overwrite that error, so failure paths store this result before they close, cut or delete
// anything.
int lastErrno() {
    return errnoFromWindows(::GetLastError());
}

// Opened for whoever else wants the file meanwhile, as POSIX would allow it.
HANDLE openFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
    // The sharing flags also matter to the list itself: its kept append handle stays open while
    // later saves and loads open the same path again.
    return lovidar::openFile(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             disposition, FILE_ATTRIBUTE_NORMAL | flags);
}

// What one look at an open file tells. Volume and index identify the file, size and time show
// whether it changed; together they fill or check a DiskState.
struct Stamp {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    bool regular = false;
};

bool stampOf(HANDLE file, Stamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) == 0)
        return false;
    stamp.volume = info.dwVolumeSerialNumber;
    // Widening to 64 bits must come before the shift, as shifting a 32-bit value by 32 is
    // undefined. High 1 and low 2 give 4294967298.
    stamp.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    stamp.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    stamp.modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    stamp.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                    ::GetFileType(file) == FILE_TYPE_DISK;
    return true;
}

bool writeAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        // WriteFile takes a 32-bit length, so a larger size would be cut off silently. With at
        // most 1 GiB per call, 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (::WriteFile(file, data.data(), chunk, &written, nullptr) == 0)
            return false;
        // A successful call that wrote nothing would repeat forever. It also leaves no error
        // behind, so one is set for lastErrno to report.
        if (written == 0) {
            ::SetLastError(ERROR_HANDLE_DISK_FULL);
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

bool seek(HANDLE file, std::int64_t offset, DWORD from) {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    return ::SetFilePointerEx(file, distance, nullptr, from) != 0;
}

HANDLE createTempBeside(const std::string& path, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    const auto cut = path.find_last_of("\\/:");
    const std::string prefix = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = prefix + "." + name + ".tmp" + std::to_string(::GetCurrentProcessId()) + "-" +
                   std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        // Share mode 0 keeps others from opening the half-written file, and CREATE_NEW refuses a
        // name that exists instead of emptying that file.
        const HANDLE file = lovidar::openFile(tempPath, GENERIC_READ | GENERIC_WRITE, 0,
                                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        // Only a name collision is worth another number; any other error goes straight back to the
        // caller, with the last error still set.
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

void THIStrList::closeAppendFile() {
    if (m_appendFile != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(m_appendFile));
        m_appendFile = nullptr;
    }
}

bool THIStrList::loadFile(const std::string& path) {
    const HANDLE file = openFile(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    Stamp stamp;
    // Only a regular file: a pipe or a device ("CON", "NUL") would block or never end.
    if (!stampOf(file, stamp) || !stamp.regular) {
        ::CloseHandle(file);
        return false;
    }
    // The whole file is collected before setText runs, so a read that fails halfway leaves the
    // lines untouched.
    std::string data;
    data.reserve(static_cast<std::size_t>(stamp.size));
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) == 0) {
            ::CloseHandle(file);
            return false;
        }
        if (got == 0)
            break;
        data.append(buffer, got);
    }
    // Stamped again because the file may have changed during the read; later saves compare against
    // this second stamp.
    const bool stamped = stampOf(file, stamp);
    ::CloseHandle(file);

    // Comparing sizes is enough below: a line end takes two bytes as CR LF and fewer otherwise.
    // "a\nb\n" has 4 bytes but would be written as 6, so it gets no DiskState here.
    setText(data);
    // Only a file that a rewrite would reproduce byte for byte takes appends.
    if (stamped && canonicalSize() == data.size() &&
        static_cast<std::size_t>(stamp.size) == data.size())
        m_disk = DiskState{stamp.volume, stamp.index, stamp.size, stamp.modified, m_lines.size()};
    return true;
}

bool THIStrList::saveFile(const std::string& path) {
    if (path.empty())
        return failed(ENOENT);
    if (m_disk) {
        const HANDLE file = openFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
        Stamp stamp;
        // One difference, or a file that cannot be opened, leads to a full rewrite. When all
        // agree, the first m_disk->lines lines are already on disk and only later ones need
        // writing.
        const bool same = file != INVALID_HANDLE_VALUE && stampOf(file, stamp) && stamp.regular &&
                          stamp.volume == m_disk->dev && stamp.index == m_disk->ino &&
                          stamp.size == m_disk->size && stamp.modified == m_disk->mtime;
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
        if (same) {
            if (m_disk->lines == m_lines.size())
                return true;
            return appendNewLines(path);
        }
    }
    return rewrite(path);
}

bool THIStrList::appendNewLines(const std::string& path) {
    Stamp stamp;
    if (m_appendFile == nullptr) {
        // Full write access rather than append-only, because SetEndOfFile needs it to cut off a
        // partial line.
        const HANDLE file = openFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        if (file == INVALID_HANDLE_VALUE)
            return failed(lastErrno());
        if (!stampOf(file, stamp) || stamp.volume != m_disk->dev || stamp.index != m_disk->ino ||
            stamp.size != m_disk->size) {
            ::CloseHandle(file); // replaced between the look and the open
            return rewrite(path);
        }
        m_appendFile = file;
    }
    const auto file = static_cast<HANDLE>(m_appendFile);
    std::string tail;
    appendLineText(m_disk->lines, tail);
    // The handle is not in append mode, so the position is moved to the end before each write.
    if (!seek(file, 0, FILE_END) || !writeAll(file, tail)) {
        const int error = lastErrno();
        // Take back a partial line, so the file still holds what the list last wrote.
        if (!seek(file, m_disk->size, FILE_BEGIN) || ::SetEndOfFile(file) == 0)
            m_disk.reset();
        closeAppendFile();
        return failed(error);
    }
    if (!stampOf(file, stamp)) {
        const int error = lastErrno();
        closeAppendFile();
        // The old record describes the file before the append. Without it the next save rewrites
        // the file whole.
        m_disk.reset();
        return failed(error);
    }
    // Size and time move with the append while volume and index stay. Left stale, they would make
    // the next save take the file for a foreign one.
    m_disk->size = stamp.size;
    m_disk->mtime = stamp.modified;
    m_disk->lines = m_lines.size();
    return true;
}

bool THIStrList::rewrite(const std::string& path) {
    closeAppendFile(); // it would keep the file being replaced open
    const DWORD attributes = fileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return failed(EISDIR);
        // Replacing a read-only file is refused, also to an administrator.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return failed(EACCES);
        // The file is replaced only where it could be written in place.
        const HANDLE probe = openFile(path, GENERIC_WRITE, OPEN_EXISTING);
        if (probe == INVALID_HANDLE_VALUE)
            return failed(lastErrno());
        Stamp kind;
        const bool regular = stampOf(probe, kind) && kind.regular;
        ::CloseHandle(probe);
        if (!regular)
            return failed(EINVAL);
    } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
        // Only a missing file may be created; a missing folder, for instance, is reported as a
        // failure.
        return failed(lastErrno());
    }

    std::string tempPath;
    const HANDLE file = createTempBeside(path, tempPath);
    if (file == INVALID_HANDLE_VALUE)
        return failed(lastErrno());
    Stamp written;
    // Flushed before the move, so the final name never refers to contents that have not reached
    // the disk.
    if (!writeAll(file, text()) || ::FlushFileBuffers(file) == 0 || !stampOf(file, written)) {
        const int error = lastErrno();
        ::CloseHandle(file);
        // Possible only after the handle is closed, since the file was opened without sharing.
        removeFile(tempPath);
        return failed(error);
    }
    ::CloseHandle(file);
    // Write-through: the move is on disk when it returns, as the folder sync makes it on POSIX.
    if (!replaceFile(tempPath, path)) {
        const int error = lastErrno();
        removeFile(tempPath);
        return failed(error);
    }
    // The stamp was taken from the temporary file, but a move within a volume keeps index, size
    // and write time, so it now describes the file at path.
    m_disk =
        DiskState{written.volume, written.index, written.size, written.modified, m_lines.size()};
    return true;
}

} // namespace lovidar
