// The system's file calls beneath the list files: one small set per system, so that the line
// list's logic (check, append, merge, rewrite) is written once above them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lovidar {

// A descriptor on POSIX, a HANDLE on Windows.
using ListFileHandle = std::intptr_t;
inline constexpr ListFileHandle kNoListFile = -1;

// What tells one state of a file from another: its identity and its change marks.
struct ListFileFacts {
    std::uint64_t volume = 0; // device, or volume serial number
    std::uint64_t index = 0;  // inode, or file index
    std::int64_t size = 0;
    std::int64_t modified = 0; // last modification, in the file system's own ticks

    bool operator==(const ListFileFacts&) const = default;
};

// Where a list file is: its folder and its name there. Where the system allows it the folder
// is held open, so that every call names the file in that very folder, whatever happens to
// the path meanwhile.
struct ListFilePlace {
    std::string folder; // the path text before the name, separator included ("" for none)
    std::string name;
    ListFileHandle folderHandle = kNoListFile;
};

// Every call that can fail answers 0 or why: an errno value or a refusal of
// lists/list_file_error.h.
class ListFileSystem {
public:
    virtual ~ListFileSystem() = default;

    // The place of the file that `path` names; the file need not exist. A symbolic link there
    // is followed only when it belongs to the user this process runs as (the kernel's rule for
    // links in shared folders), and then from the folder of its target.
    virtual int locate(const std::string& path, ListFilePlace& place) = 0;
    // Closes the place's folder.
    virtual void leave(ListFilePlace& place) = 0;
    // The facts of the regular file at the place or at `path`, as they stand now; a symbolic
    // link is not followed. ENOENT: nothing there.
    virtual int look(const ListFilePlace& place, ListFileFacts& facts) = 0;
    virtual int lookAtPath(const std::string& path, ListFileFacts& facts) = 0;

    // A regular file only; a link is not followed, and a FIFO is never waited for.
    virtual int openForReading(const ListFilePlace& place, ListFileHandle& file) = 0;
    virtual int openForAppending(const ListFilePlace& place, ListFileHandle& file) = 0;
    virtual int factsOf(ListFileHandle file, ListFileFacts& facts) = 0;
    // Up to `size` bytes; `got` is 0 at the end of the file.
    virtual int read(ListFileHandle file, char* buffer, std::size_t size, std::size_t& got) = 0;
    // All of `data` at the end of a file opened for appending.
    virtual int append(ListFileHandle file, std::string_view data) = 0;
    virtual int cutTo(ListFileHandle file, std::int64_t size) = 0;
    virtual void close(ListFileHandle file) = 0;

    // Whether the existing file at the place could be written in place: a replacement honours
    // what would stop a write.
    virtual int checkWritable(const ListFilePlace& place) = 0;
    // A new hidden file beside the place's file, to replace it. `keepAccess`: the replacement
    // takes the old file's owner and permissions where the system has them.
    virtual int createBeside(const ListFilePlace& place, bool keepAccess, ListFilePlace& temp,
                             ListFileHandle& file) = 0;
    // All of `data`, then on the disk.
    virtual int writeDurably(ListFileHandle file, std::string_view data) = 0;
    // Moves `temp` over the place's file; durable when it returns.
    virtual int replace(const ListFilePlace& temp, const ListFilePlace& place) = 0;
    virtual void remove(const ListFilePlace& place) = 0;
};

// The calls of the system the program runs on (tests derive stand-ins that fail some of them).
class SystemListFiles : public ListFileSystem {
public:
    int locate(const std::string& path, ListFilePlace& place) override;
    void leave(ListFilePlace& place) override;
    int look(const ListFilePlace& place, ListFileFacts& facts) override;
    int lookAtPath(const std::string& path, ListFileFacts& facts) override;
    int openForReading(const ListFilePlace& place, ListFileHandle& file) override;
    int openForAppending(const ListFilePlace& place, ListFileHandle& file) override;
    int factsOf(ListFileHandle file, ListFileFacts& facts) override;
    int read(ListFileHandle file, char* buffer, std::size_t size, std::size_t& got) override;
    int append(ListFileHandle file, std::string_view data) override;
    int cutTo(ListFileHandle file, std::int64_t size) override;
    void close(ListFileHandle file) override;
    int checkWritable(const ListFilePlace& place) override;
    int createBeside(const ListFilePlace& place, bool keepAccess, ListFilePlace& temp,
                     ListFileHandle& file) override;
    int writeDurably(ListFileHandle file, std::string_view data) override;
    int replace(const ListFilePlace& temp, const ListFilePlace& place) override;
    void remove(const ListFilePlace& place) override;
};

ListFileSystem& systemListFiles();

} // namespace lovidar
