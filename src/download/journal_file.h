// The file of a save folder's download journal: opened without following a link, only when it
// is a regular file of this user, and held under an exclusive lock, so that no run reads or
// removes the journal of a run that is still going (in this program or another copy).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lovidar {

class JournalFile {
public:
    enum class Opened {
        Yes,
        Missing, // nothing at the path (and not to be created)
        Busy,    // a run that is still going holds it
        Refused, // a link, not a regular file, or another user's: never ours to read or write
        Failed,  // it could not be opened (no room, no rights)
    };

    JournalFile() = default;
    ~JournalFile() { close(); }
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Opens the file at `path` for reading and appending, creating it when `create` is set.
    Opened open(const std::string& path, bool create);
    bool isOpen() const;
    bool isEmpty() const;
    // One write at the end of the file.
    bool append(std::string_view text);
    // The whole file; none when it is longer than `limit` bytes or cannot be read.
    std::optional<std::string> readAll(std::size_t limit);
    // Removes the file while it is still held, then closes it.
    void remove();
    void close();

private:
#ifdef _WIN32
    void* m_handle = nullptr; // a HANDLE
#else
    int m_fd = -1;
#endif
    std::string m_path;
};

} // namespace lovidar
