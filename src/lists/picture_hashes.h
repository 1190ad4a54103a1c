// The content of the pictures in a save folder, kept in its "lovidar-hashes.txt", and the
// judgement of a picture that has just become whole: a new picture, a copy of one the folder
// holds, or a larger near copy of some. The file's first line names its format ("lovidar-hashes
// 2"); each further line holds one picture: SHA-256, difference hash ("-": none), the size, the
// modification time in nanoseconds and the identity ("device:inode") of the file it was read
// from ("- - -": not known), and last the file name, which may hold spaces. A file without that
// first line is of the older format (SHA-256, difference hash, file name); its lines are read,
// and each is checked against its file before it is trusted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lists/line_list.h"
#include "lists/list_files.h"
#include "lists/picture_digest.h"

namespace lovidar {

enum class UniqueMode {
    Bytes, // the same bytes
    Near,  // also the same picture scaled, re-encoded or slightly cropped
};

// What becomes of a picture that has just become whole in the folder.
struct UniqueVerdict {
    // Not empty: the picture goes; the folder holds it already under this name.
    std::string duplicateOf;
    // Near copies with fewer pixels than the newcomer: they go, and it stays.
    std::vector<std::string> replaced;
};

// Whether two decoded pictures are near copies: difference hashes at most 4 bits apart, aspect
// ratios within 2 %, and neither flat (fewer than 8 or more than 56 bits set: icons and plain
// graphics hash alike whatever they show).
bool nearCopies(const PictureDigest& a, const PictureDigest& b);
bool flatPicture(std::uint64_t dhash);

class PictureHashes {
public:
    static constexpr std::string_view kFileName = "lovidar-hashes.txt";
    static constexpr std::string_view kVersionLine = "lovidar-hashes 2";
    // The digest of the file at a path (a picture not hashed before).
    using Digester = std::function<PictureDigest(const std::string& path)>;
    // The width and height of the picture at a path, (0, 0) when unknown: for pictures known
    // from the file, whose lines hold no size.
    using SizeReader = std::function<std::pair<int, int>(const std::string& path)>;

    explicit PictureHashes(ListFileSystem& files = systemListFiles());

    // Takes the file of `folder` (the save folder's text); a missing file is an empty one.
    // False when it is there but cannot be read (lastError()).
    bool open(const std::string& folder);
    bool isOpen() const { return m_open; }
    const std::string& folder() const { return m_folder; }
    std::string pathOf(const std::string& name) const;

    // Drops the lines whose file is gone and hashes the pictures the file does not know or
    // whose file no longer shows the stamp of its line, telling `progress` (hashed so far, to
    // hash) before each; `stop` ends it early. Saves.
    struct Refresh {
        int dropped = 0;
        int hashed = 0;
        bool saved = true;
        std::vector<std::string> gone; // the names dropped: no file is there any more
    };
    Refresh refresh(const Digester& digest, const std::function<void(int, int)>& progress,
                    const std::function<bool()>& stop);

    UniqueVerdict judge(const PictureDigest& digest, UniqueMode mode, const SizeReader& sizeOf);
    // A picture that stays; replaces what was known under its name.
    void add(const std::string& name, const PictureDigest& digest);
    void forget(const std::vector<std::string>& names);
    bool save();
    int lastError() const { return m_lastError; }

    int count() const { return static_cast<int>(m_known.size()); }
    const PictureDigest* find(const std::string& name) const;

    // A line of the file, and back (none: not a line of the file's format).
    static std::string lineOf(const std::string& name, const PictureDigest& digest);
    static std::optional<std::pair<std::string, PictureDigest>> readLine(std::string_view line);
    // A line of the older format, which holds no stamp.
    static std::optional<std::pair<std::string, PictureDigest>>
    readOlderLine(std::string_view line);
    // The digest of the file at a path with the stamp it showed before and after the read
    // (none when they differ).
    static PictureDigest stampedDigest(const Digester& digest, const std::string& path);
    // Whether a name in the folder can be a picture of its own: not one of the tool's files
    // (the list files, hidden and temporary files, pictures still being written).
    static bool pictureName(const std::string& name);

private:
    struct Known {
        PictureDigest digest;
        std::string line; // as the file has it, to take it out
    };

    void forgetOne(const std::string& name, std::vector<std::string>& lines);

    LineList m_lines;
    std::string m_folder;
    bool m_open = false;
    std::unordered_map<std::string, Known> m_known;            // by file name
    std::unordered_multimap<std::string, std::string> m_bySha; // SHA-256 to file names
    int m_lastError = 0;
};

} // namespace lovidar
