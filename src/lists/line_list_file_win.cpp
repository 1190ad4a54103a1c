// The list files' system calls on Windows, through the wide-character file API: files opened
// for whoever else wants them meanwhile, a replacement flushed and moved over the old file
// with write-through.
#include "lists/list_files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "lists/list_file_error.h"
#include "platform/system_files.h"
#include "platform/windows_text.h"

namespace lovidar {
namespace {

// Must run straight after the failing call: another system call, even a close, can replace the
// thread's last error.
int lastErrno() {
    return errnoFromWindows(::GetLastError());
}

HANDLE handleOf(ListFileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

ListFileHandle listFileOf(HANDLE handle) {
    return reinterpret_cast<ListFileHandle>(handle);
}

// Plain joining is enough because locate leaves the separator on the folder part.
std::string pathOf(const ListFilePlace& place) {
    return place.folder + place.name;
}

// Opened for whoever else wants the file meanwhile, as POSIX would allow it.
HANDLE openFile(const std::string& path, DWORD access) {
    // The qualified name reaches the shared helper instead of this two-argument overload. Sharing
    // deletion lets others rename or replace the file while it is open here.
    return lovidar::openFile(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

// 0 for a regular file (a pipe or a device such as "CON" or "NUL" would block or never end).
int factsOrWhy(HANDLE file, ListFileFacts& facts) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) == 0)
        return lastErrno();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EISDIR;
    if (::GetFileType(file) != FILE_TYPE_DISK)
        return kNotRegularFile;
    facts.volume = info.dwVolumeSerialNumber;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 2
    // give 4294967298. Together with the volume, the index tells a replaced file from the same
    // one.
    facts.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    facts.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    // Counts 100-nanosecond ticks, not the nanoseconds of the POSIX side, so the value serves
    // comparison on one system only.
    facts.modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return 0;
}

// The attributes are asked first because opening a folder as a file fails as an access error,
// which would hide EISDIR.
int openRegular(const std::string& path, DWORD access, ListFileHandle& file) {
    const DWORD attributes = fileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastErrno();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EISDIR;
    const HANDLE handle = openFile(path, access);
    if (handle == INVALID_HANDLE_VALUE)
        return lastErrno();
    ListFileFacts facts;
    // Checked again on the handle, since the path may name something else by the time it is
    // opened. The caller's handle is set only on success, so a failure leaves nothing to close.
    if (const int why = factsOrWhy(handle, facts); why != 0) {
        ::CloseHandle(handle);
        return why;
    }
    file = listFileOf(handle);
    return 0;
}

// Asks for attribute access only, so a file whose contents cannot be read can still be looked at.
// It needs an open handle because the volume and index come from one.
int lookAt(const std::string& path, ListFileFacts& facts) {
    ListFileHandle file = kNoListFile;
    if (const int why = openRegular(path, FILE_READ_ATTRIBUTES, file); why != 0)
        return why;
    const int why = factsOrWhy(handleOf(file), facts);
    ::CloseHandle(handleOf(file));
    return why;
}

bool seek(HANDLE file, std::int64_t offset, DWORD from) {
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    return ::SetFilePointerEx(file, distance, nullptr, from) != 0;
}

int writeAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        // WriteFile takes a 32-bit count, so larger data goes in pieces: 2.5 GiB is written as 1,
        // 1 and 0.5 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (::WriteFile(file, data.data(), chunk, &written, nullptr) == 0)
            return lastErrno();
        // A success that wrote nothing would repeat this loop forever, so it ends as a full disk.
        if (written == 0)
            return ENOSPC;
        data.remove_prefix(written);
    }
    return 0;
}

} // namespace

// A link is followed as the system's own calls follow it: making one takes a privilege there.
int SystemListFiles::locate(const std::string& path, ListFilePlace& place) {
    // A colon also ends the folder part: "C:list.txt" gives "C:" and "list.txt", which keeps the
    // drive's current folder. "lists/" leaves no name and is refused as a folder.
    const auto cut = path.find_last_of("\\/:");
    place.folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    place.name = cut == std::string::npos ? path : path.substr(cut + 1);
    place.folderHandle = kNoListFile;
    return place.name.empty() ? EISDIR : 0;
}

// Nothing to release: locate opens no folder here and places are plain paths.
void SystemListFiles::leave(ListFilePlace&) {}

int SystemListFiles::look(const ListFilePlace& place, ListFileFacts& facts) {
    return lookAt(pathOf(place), facts);
}

int SystemListFiles::lookAtPath(const std::string& path, ListFileFacts& facts) {
    return lookAt(path, facts);
}

int SystemListFiles::openForReading(const ListFilePlace& place, ListFileHandle& file) {
    return openRegular(pathOf(place), GENERIC_READ, file);
}

int SystemListFiles::openForAppending(const ListFilePlace& place, ListFileHandle& file) {
    return openRegular(pathOf(place), GENERIC_READ | GENERIC_WRITE, file);
}

int SystemListFiles::factsOf(ListFileHandle file, ListFileFacts& facts) {
    return factsOrWhy(handleOf(file), facts);
}

int SystemListFiles::read(ListFileHandle file, char* buffer, std::size_t size, std::size_t& got) {
    DWORD n = 0;
    // One call brings at most 1 GiB and may bring less than asked. Callers read on until a
    // successful call yields 0, the end of the file.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (::ReadFile(handleOf(file), buffer, chunk, &n, nullptr) == 0)
        return lastErrno();
    got = n;
    return 0;
}

int SystemListFiles::append(ListFileHandle file, std::string_view data) {
    // The handle has no append mode and starts at offset 0, so without this move the first append
    // would overwrite the file's beginning.
    if (!seek(handleOf(file), 0, FILE_END))
        return lastErrno();
    return writeAll(handleOf(file), data);
}

int SystemListFiles::cutTo(ListFileHandle file, std::int64_t size) {
    // SetEndOfFile cuts at the current position, so the seek has to come first.
    if (!seek(handleOf(file), size, FILE_BEGIN) || ::SetEndOfFile(handleOf(file)) == 0)
        return lastErrno();
    return 0;
}

void SystemListFiles::close(ListFileHandle file) {
    if (file != kNoListFile)
        ::CloseHandle(handleOf(file));
}

int SystemListFiles::checkWritable(const ListFilePlace& place) {
    const std::string path = pathOf(place);
    // Replacing a read-only file is refused, also to an administrator.
    const DWORD attributes = fileAttributes(path);
    // The invalid value has every bit set and would pass for read-only; a missing file is left to
    // the open below, which reports the real reason.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return EACCES;
    ListFileHandle probe = kNoListFile;
    // Opening for writing shows whether access is granted without changing the contents.
    if (const int why = openRegular(path, GENERIC_WRITE, probe); why != 0)
        return why;
    ::CloseHandle(handleOf(probe));
    return 0;
}

int SystemListFiles::createBeside(const ListFilePlace& place, bool, ListFilePlace& temp,
                                  ListFileHandle& file) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Placed in the same folder so the later move stays on one volume. For "a.txt" in process
        // 42 the first name is ".a.txt.tmp42-0"; the id separates processes, the counter calls
        // within one.
        temp =
            ListFilePlace{place.folder,
                          "." + place.name + ".tmp" + std::to_string(::GetCurrentProcessId()) +
                              "-" + std::to_string(counter.fetch_add(1, std::memory_order_relaxed)),
                          kNoListFile};
        // Creates only a new file, so a leftover is never overwritten, and shares it with nobody:
        // the handle must be closed before the file is moved.
        const HANDLE handle = lovidar::openFile(pathOf(temp), GENERIC_READ | GENERIC_WRITE, 0,
                                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (handle != INVALID_HANDLE_VALUE) {
            file = listFileOf(handle);
            return 0;
        }
        // Only a taken name is worth another try with the next number; other errors end the
        // attempt at once.
        if (::GetLastError() != ERROR_FILE_EXISTS)
            return lastErrno();
    }
    return EEXIST;
}

int SystemListFiles::writeDurably(ListFileHandle file, std::string_view data) {
    if (const int why = writeAll(handleOf(file), data); why != 0)
        return why;
    // Flushed before the caller moves the file into place, or a crash could leave the final name
    // on incomplete data.
    return ::FlushFileBuffers(handleOf(file)) != 0 ? 0 : lastErrno();
}

int SystemListFiles::replace(const ListFilePlace& temp, const ListFilePlace& place) {
    // Write-through: the move is on disk when it returns, as the folder sync makes it on POSIX.
    return replaceFile(pathOf(temp), pathOf(place)) ? 0 : lastErrno();
}

// No result is reported: the save that calls this for its temporary file already has an error to
// return.
void SystemListFiles::remove(const ListFilePlace& place) {
    removeFile(pathOf(place));
}

ListFileSystem& systemListFiles() {
    static SystemListFiles files;
    return files;
}

} // namespace lovidar
