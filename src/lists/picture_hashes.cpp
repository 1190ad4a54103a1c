// The folder's picture hashes: the file's lines, the refresh at a run's start and the
// comparison of a newcomer with what the folder holds.
#include "lists/picture_hashes.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>
#include <unordered_set>

#include "lists/folder_files.h"
#include "platform/path_text.h"

namespace lovidar {
namespace {

// Keeps a digest for each known picture of a folder in a text file and decides whether a newcomer
// repeats one of them. open() fills m_known, by name, and m_bySha, from content hash to name, out
// of the file's lines; refresh() then drops vanished pictures and hashes new or changed ones, and
// judge() compares against the result. m_known, m_bySha and m_lines describe the same pictures and
// have to change together, which add() and forget() see to. Those two work in memory only, and
// save() writes the file.
constexpr std::string_view kNoHash = "-";
// The number of the 64 hash bits that may differ between near copies: 4 still match, 5 do not.
constexpr int kNearBits = 4;

// An empty text passes, so callers check the length first.
bool hexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string hex64(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Zeros are kept in front, because readHashes() accepts exactly 16 digits: 0x1F becomes
    // 000000000000001f.
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

// The fields of a line, each up to the next space; the name, last, may hold spaces.
class Fields {
public:
    explicit Fields(std::string_view line) : m_rest(line) {}
    // The next field; empty, and ok() false from then on, when no space follows it.
    std::string_view next() {
        const std::size_t space = m_rest.find(' ');
        if (space == std::string_view::npos) {
            // The failure sticks, so a caller may take several fields and test ok() once after the
            // last.
            m_ok = false;
            return {};
        }
        const std::string_view field = m_rest.substr(0, space);
        m_rest.remove_prefix(space + 1);
        return field;
    }
    std::string_view rest() const { return m_ok ? m_rest : std::string_view(); }
    bool ok() const { return m_ok; }

private:
    std::string_view m_rest;
    bool m_ok = true;
};

template <typename Number> bool number(std::string_view text, Number& value) {
    if (text.empty() || text.front() == '+')
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up: "12x" yields 12 but stops before the x and is refused, and
    // a value too large for the type comes back as an error.
    return error == std::errc() && end == text.data() + text.size();
}

// The SHA-256 and the difference hash that every line starts with.
bool readHashes(Fields& fields, PictureDigest& digest) {
    const std::string_view sha = fields.next();
    const std::string_view hash = fields.next();
    if (!fields.ok() || sha.size() != 64 || !hexDigits(sha))
        return false;
    // Hashes are looked up as text in m_bySha, so one written in capitals must not count as
    // another.
    digest.sha256 = lowerCase(sha);
    // A dash leaves dhash unset, and the picture is then compared by its SHA-256 alone.
    if (hash != kNoHash) {
        std::uint64_t value = 0;
        if (hash.size() != 16 || !hexDigits(hash) ||
            std::from_chars(hash.data(), hash.data() + hash.size(), value, 16).ec != std::errc())
            return false;
        digest.dhash = value;
    }
    return true;
}

std::optional<std::pair<std::string, PictureDigest>> namedDigest(std::string_view text,
                                                                 PictureDigest digest) {
    std::string name(text);
    // A line names a picture in this folder only: never a path that leads elsewhere.
    if (!PictureHashes::pictureName(name))
        return std::nullopt;
    return std::pair{std::move(name), std::move(digest)};
}

std::int64_t pixels(const PictureDigest& digest) {
    // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds.
    return static_cast<std::int64_t>(digest.width) * digest.height;
}

} // namespace

// A hash with nearly all bits alike says little about the picture: two unrelated ones could easily
// lie within kNearBits of each other. Counts of 8 and 56 are still compared, 7 and 57 are not.
bool flatPicture(std::uint64_t dhash) {
    const int bits = std::popcount(dhash);
    return bits < 8 || bits > 56;
}

bool nearCopies(const PictureDigest& a, const PictureDigest& b) {
    if (!a.dhash || !b.dhash || flatPicture(*a.dhash) || flatPicture(*b.dhash))
        return false;
    if (std::popcount(*a.dhash ^ *b.dhash) > kNearBits)
        return false;
    // Without both sizes the shapes cannot be compared, and the hash alone is not enough to call
    // two pictures copies.
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0)
        return false;
    // w1/h1 against w2/h2, cross-multiplied so that no division rounds.
    const double one = static_cast<double>(a.width) * b.height;
    const double other = static_cast<double>(b.width) * a.height;
    // The shapes may differ by 2 percent. For 800x600 against 400x305 the products are 244000 and
    // 240000; their difference of 4000 is within 4880, so they match. Against 400x310 the
    // difference is 8000 and the limit 4960, so they do not.
    return std::abs(one - other) <= 0.02 * std::max(one, other);
}

PictureHashes::PictureHashes(ListFileSystem& files) : m_lines(LineList::NoHeader{}, files) {}

std::string PictureHashes::pathOf(const std::string& name) const {
    return m_folder + kPathSeparator + name;
}

// The name goes last because it may hold spaces. An unknown stamp still takes three fields, as
// dashes, so that readLine() finds the name at the same place.
std::string PictureHashes::lineOf(const std::string& name, const PictureDigest& digest) {
    std::string line =
        digest.sha256 + " " + (digest.dhash ? hex64(*digest.dhash) : std::string(kNoHash)) + " ";
    if (const auto& file = digest.file)
        line += std::to_string(file->size) + " " + std::to_string(file->modified) + " " +
                std::to_string(file->device) + ":" + std::to_string(file->inode);
    else
        line += "- - -";
    return line + " " + name;
}

std::optional<std::pair<std::string, PictureDigest>>
PictureHashes::readLine(std::string_view line) {
    Fields fields{line};
    PictureDigest digest;
    if (!readHashes(fields, digest))
        return std::nullopt;
    // A field that ran out comes back empty and is refused below, by number() or for its lack of a
    // colon, so ok() need not be asked here.
    const std::string_view size = fields.next();
    const std::string_view modified = fields.next();
    const std::string_view identity = fields.next();
    // The dashes count only as a set of three; a line that mixes them with numbers is refused.
    if (size == kNoHash && modified == kNoHash && identity == kNoHash) {
        // not known: read again before it is trusted
    } else {
        FileStamp file;
        const std::size_t colon = identity.find(':');
        if (!number(size, file.size) || file.size < 0 || !number(modified, file.modified) ||
            colon == std::string_view::npos || !number(identity.substr(0, colon), file.device) ||
            !number(identity.substr(colon + 1), file.inode))
            return std::nullopt;
        digest.file = file;
    }
    return namedDigest(fields.rest(), std::move(digest));
}

// The older format goes from the hashes straight to the name. A line of the present format would
// pass here too, with its stamp read as part of the name, so open() chooses the reader once for
// the whole file by its first line.
std::optional<std::pair<std::string, PictureDigest>>
PictureHashes::readOlderLine(std::string_view line) {
    Fields fields{line};
    PictureDigest digest;
    if (!readHashes(fields, digest))
        return std::nullopt;
    return namedDigest(fields.rest(), std::move(digest));
}

PictureDigest PictureHashes::stampedDigest(const Digester& digest, const std::string& path) {
    const std::optional<FileStamp> before = fileStampAt(path);
    PictureDigest found = digest(path);
    const std::optional<FileStamp> after = fileStampAt(path);
    // A file written to during the read shows two different stamps. Its digest is then kept
    // without one, which makes the next refresh() read the picture again.
    found.file = before && before == after ? before : std::nullopt;
    return found;
}

bool PictureHashes::pictureName(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.ends_with(".part"))
        return false;
    // Control characters are refused because a line break inside a name would split its entry over
    // two lines of the file.
    if (name.find_first_of(kNameEnds) != std::string::npos ||
        std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return false;
#ifdef _WIN32
    // On Windows a colon can introduce a drive or an alternate data stream.
    if (name.find(':') != std::string::npos)
        return false;
#endif
    // The program's own lists lie in the same folder and must not be hashed as pictures.
    static const std::unordered_set<std::string> kOwnFiles{
        "stopurls.txt", "urls.txt", std::string(kFileName), "lovidar-metadata.jsonl"};
    return !kOwnFiles.contains(name);
}

bool PictureHashes::open(const std::string& folder) {
    // Stays false when the load fails, so that save() cannot write an empty list over a file that
    // could not be read.
    m_open = false;
    m_folder = folder;
    m_known.clear();
    m_bySha.clear();
    m_lines.clear();
    if (!m_lines.loadFile(pathOf(std::string(kFileName))) && m_lines.lastError() != ENOENT) {
        m_lastError = m_lines.lastError();
        return false;
    }
    // A missing or empty file also takes this way, and so receives its version line.
    const bool older = m_lines.count() == 0 || m_lines.line(0) != kVersionLine;
    // A line that is no line of ours, or that a later line for the same name replaces, goes
    // with the next save.
    std::vector<std::string> stale;
    std::vector<std::string> order; // the names as the file has them
    for (int i = older ? 0 : 1; i < m_lines.count(); ++i) {
        auto read = older ? readOlderLine(m_lines.line(i)) : readLine(m_lines.line(i));
        if (!read) {
            stale.push_back(m_lines.line(i));
            continue;
        }
        if (const auto known = m_known.find(read->first);
            known != m_known.end() && known->second.line == m_lines.line(i))
            continue; // the same line twice: taking one out would take out both
        // The last line for a name wins: the entry before it leaves both maps, and its text goes
        // to stale. m_lines itself is not touched while this loop counts through it.
        forgetOne(read->first, stale);
        order.push_back(read->first);
        m_bySha.emplace(read->second.sha256, read->first);
        m_known[read->first] = Known{std::move(read->second), m_lines.line(i)};
    }
    if (older) {
        // Written again in this format, after the line that names it; the lines stand without
        // a stamp, so each picture is read again before it is trusted.
        stale = m_lines.lines();
        m_lines.remove(stale, 0);
        m_lines.add(std::string(kVersionLine));
        std::unordered_set<std::string> written;
        for (const std::string& name : order) {
            const auto known = m_known.find(name);
            // A name that had several lines stands in order several times but is written once:
            // lines for A, B and A again give A, with its later digest, and B.
            if (known == m_known.end() || !written.insert(name).second)
                continue;
            // The stored text has to equal the one in m_lines, since lines are later removed by
            // their text.
            known->second.line = lineOf(name, known->second.digest);
            m_lines.add(known->second.line);
        }
    } else if (!stale.empty()) {
        // Removal starts at 1, which leaves the version line alone.
        m_lines.remove(stale, 1);
    }
    m_open = true;
    return true;
}

PictureHashes::Refresh PictureHashes::refresh(const Digester& digest,
                                              const std::function<void(int, int)>& progress,
                                              const std::function<bool()>& stop) {
    Refresh result;
    const auto files = regularFileNames(m_folder);
    if (!files)
        return result; // the folder cannot be listed: what the file says stands
    std::vector<std::string> toHash;
    for (const std::string& name : *files) {
        if (!pictureName(name))
            continue;
        const auto known = m_known.find(name);
        // A line is trusted while its file shows the stamp it had when it was read.
        if (known == m_known.end() || !known->second.digest.file ||
            fileStampAt(pathOf(name)) != known->second.digest.file)
            toHash.push_back(name);
    }
    // The names are collected first, because forget() erases from the map this loop walks through.
    for (const auto& [name, known] : m_known)
        if (!files->contains(name))
            result.gone.push_back(name);
    std::sort(result.gone.begin(), result.gone.end());
    forget(result.gone);
    result.dropped = static_cast<int>(result.gone.size());
    std::sort(toHash.begin(), toHash.end());
    for (const std::string& name : toHash) {
        // Asked between pictures only. What was hashed so far is still saved below, and a picture
        // not reached keeps its old line, whose stamp makes the next refresh() take it up again.
        if (stop && stop())
            break;
        // Reports the pictures finished before this one: for three pictures the calls are 0 of 3,
        // 1 of 3 and 2 of 3.
        if (progress)
            progress(result.hashed, static_cast<int>(toHash.size()));
        PictureDigest found = stampedDigest(digest, pathOf(name));
        ++result.hashed;
        // An empty SHA-256 must not enter m_bySha, where all unreadable files would look like
        // copies of each other.
        if (!found.sha256.empty())
            add(name, found);
        else
            forget({name}); // no longer readable: nothing is known of it
    }
    // Stale lines that open() took out do not cause a save by themselves; they leave the file with
    // the next one.
    if (result.dropped > 0 || result.hashed > 0)
        result.saved = save();
    return result;
}

UniqueVerdict PictureHashes::judge(const PictureDigest& digest, UniqueMode mode,
                                   const SizeReader& sizeOf) {
    UniqueVerdict verdict;
    // Equal bytes decide in either mode, before any comparison by appearance.
    if (const auto same = m_bySha.find(digest.sha256); same != m_bySha.end()) {
        verdict.duplicateOf = same->second;
        return verdict;
    }
    if (mode != UniqueMode::Near || !digest.dhash || flatPicture(*digest.dhash))
        return verdict;
    std::int64_t largest = -1;
    for (auto& [name, known] : m_known) {
        PictureDigest& other = known.digest;
        // The bit count comes first because it is cheap: sizeOf is called only for pictures whose
        // hash is already close.
        if (!other.dhash || std::popcount(*other.dhash ^ *digest.dhash) > kNearBits)
            continue;
        // The file's lines hold no picture size, so after open() it is unknown for all of them. It
        // is kept in m_known for later calls; while it stays 0, nearCopies() refuses the pair.
        if (other.width == 0 && sizeOf)
            std::tie(other.width, other.height) = sizeOf(pathOf(name)); // read once
        if (!nearCopies(digest, other))
            continue;
        // Of near copies the one with more pixels stays; on a tie the one the folder holds.
        if (pixels(other) >= pixels(digest)) {
            // Ties go to the first name, so that the answer does not hang on the map's order.
            if (pixels(other) > largest ||
                (pixels(other) == largest && name < verdict.duplicateOf)) {
                largest = pixels(other);
                verdict.duplicateOf = name;
            }
        } else {
            // For a newcomer of 800x600, 480000 pixels, a held 400x300 copy lands here, while a
            // held 1600x1200 one makes the newcomer the duplicate.
            verdict.replaced.push_back(name);
        }
    }
    // When the folder holds a copy at least as large, the newcomer is the one to go, so the
    // smaller ones found on the way must not be given up for it.
    if (!verdict.duplicateOf.empty())
        verdict.replaced.clear();
    std::sort(verdict.replaced.begin(), verdict.replaced.end());
    return verdict;
}

void PictureHashes::add(const std::string& name, const PictureDigest& digest) {
    std::vector<std::string> replaced;
    // The former entry goes first, or its old hash would keep pointing at this name. As this
    // erases the entry, digest must not be a reference to what find() returned for the same name.
    forgetOne(name, replaced);
    if (!replaced.empty())
        m_lines.remove(replaced, 0);
    std::string line = lineOf(name, digest);
    // The same text goes into m_lines and into Known, so that a later removal finds it.
    m_lines.add(line);
    m_bySha.emplace(digest.sha256, name);
    m_known[name] = Known{digest, std::move(line)};
}

// Names that are not known are passed over, and the lines of the others are removed in one call.
// The file is left as it is until save().
void PictureHashes::forget(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (const std::string& name : names)
        forgetOne(name, lines);
    if (!lines.empty())
        m_lines.remove(lines, 0);
}

// Takes the name out of both maps and hands its line to the caller, who has to remove it from
// m_lines.
void PictureHashes::forgetOne(const std::string& name, std::vector<std::string>& lines) {
    const auto known = m_known.find(name);
    if (known == m_known.end())
        return;
    // Several names can share one hash, so only the pair with this name is erased, and the loop
    // ends there because the iterator is no longer valid.
    auto [from, to] = m_bySha.equal_range(known->second.digest.sha256);
    for (auto it = from; it != to; ++it) {
        if (it->second == name) {
            m_bySha.erase(it);
            break;
        }
    }
    lines.push_back(known->second.line);
    m_known.erase(known);
}

// Null for an unknown name. The pointer leads into m_known, so it must not be used after that
// entry is replaced or forgotten, or after another open().
const PictureDigest* PictureHashes::find(const std::string& name) const {
    const auto known = m_known.find(name);
    return known == m_known.end() ? nullptr : &known->second.digest;
}

bool PictureHashes::save() {
    // Without a successful open() this answers false and leaves m_lastError as it was.
    if (!m_open)
        return false;
    if (m_lines.saveFile(pathOf(std::string(kFileName))))
        return true;
    m_lastError = m_lines.lastError();
    return false;
}

} // namespace lovidar
