// What tells one file from another and one state of a file from the next: its identity (device
// and inode; volume serial number and file ID on Windows), its size and its last modification.
// A record taken from a file is trusted only while the file still shows the same stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lovidar {

struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since 1970
    std::uint64_t device = 0;  // device, or volume serial number
    std::uint64_t inode = 0;   // inode, or file ID

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at `path`, a symbolic link not followed; none for anything else.
std::optional<FileStamp> fileStampAt(const std::string& path);

// A regular file held open for reading: its bytes and its stamp are those of one file, whatever
// happens to its name meanwhile.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile() { close(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // A regular file only; a link is not followed and a FIFO never waited for.
    bool open(const std::string& path);
    // Up to `size` bytes: the count, 0 at the end, -1 when it cannot be read.
    long long read(char* buffer, std::size_t size);
    std::optional<FileStamp> stamp() const;
    // Removes the file held open, and only while `path` still names it (compared just before
    // the removal); closes it. False when it stays.
    bool removeIfStillAt(const std::string& path);
    void close();

private:
#ifdef _WIN32
    void* m_handle = nullptr; // a HANDLE
#else
    int m_fd = -1;
#endif
};

} // namespace lovidar
