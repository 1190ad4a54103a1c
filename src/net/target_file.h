// The file a download writes: created only if no file of its name exists, written in full,
// and removed again when what it holds is not to be kept; and the calls on such files that a
// download makes after its transfer (its final name, the check that a file is still the one
// that was created).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lovidar {

// Which file a path named when it was looked at: its volume (device) and its number there,
// and when it came to be where the file system keeps that (0 elsewhere), so that a number the
// system gave again to a later file does not make that file the same one.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t born = 0; // nanoseconds since 1970
    bool operator==(const FileIdentity&) const = default;
};

class TargetFile {
public:
    enum class Created { Yes, NameTaken, Failed };

    // While a watch lives, every file that this thread creates through a TargetFile is told
    // to it, with its identity, before anything is written into it. Watches nest.
    class CreationWatch {
    public:
        using Told = std::function<void(const std::string& path, const FileIdentity& identity)>;
        explicit CreationWatch(Told told) : m_told(std::move(told)), m_outer(s_watch) {
            s_watch = this;
        }
        ~CreationWatch() { s_watch = m_outer; }
        CreationWatch(const CreationWatch&) = delete;
        CreationWatch& operator=(const CreationWatch&) = delete;

    private:
        friend class TargetFile;
        Told m_told;
        CreationWatch* m_outer;
    };

    TargetFile() = default;
    ~TargetFile() { close(); }
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Never opens, and so never truncates, a file that exists already.
    Created create(const std::string& path);
    // All of `data`, or false with error() set (a full disk, a file too large).
    bool write(std::string_view data);
    void close();
    // Closes and deletes the file this object created.
    void remove();

    bool created() const { return !m_path.empty(); }
    int error() const { return m_error; } // errno of the failed create or write

    // Gives the file at `from` the name `to`, but only while nothing has that name: never
    // replaces. 0, or an errno value (EEXIST: the name is taken).
    static int renameWithoutReplacing(const std::string& from, const std::string& to);
    // The identity of the regular file at `path` (a symbolic link is not followed) when this
    // user owns it; with its size, when asked.
    static std::optional<FileIdentity> ownFileAt(const std::string& path,
                                                 std::uint64_t* size = nullptr);
    // Removes the file at `path` (a link itself, never what it points to); false when nothing
    // was removed.
    static bool removeFile(const std::string& path);

private:
    // Tells the watches of this thread that this object has created m_path.
    void told(const FileIdentity& identity) const {
        for (const CreationWatch* watch = s_watch; watch != nullptr; watch = watch->m_outer)
            if (watch->m_told)
                watch->m_told(m_path, identity);
    }

    static inline thread_local CreationWatch* s_watch = nullptr;

    int m_fd = -1;
    int m_error = 0;
    std::string m_path; // set once this object has created the file
};

} // namespace lovidar
