// The file a download writes: created only if no file of its name exists, written in full,
// and removed again when what it holds is not to be kept.
#pragma once

#include <string>
#include <string_view>

namespace lovidar {

class TargetFile {
public:
    enum class Created { Yes, NameTaken, Failed };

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

private:
    int m_fd = -1;
    int m_error = 0;
    std::string m_path; // set once this object has created the file
};

} // namespace lovidar
