// The folder's picture hashes: the file's lines, the refresh at a run's start and the
// comparison of a newcomer with what the folder holds.
#include "lists/picture_hashes.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "platform/fs_path.h"
#include "platform/path_text.h"

namespace lovidar {
namespace {

constexpr std::string_view kNoHash = "-";
constexpr int kNearBits = 4;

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
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

std::int64_t pixels(const PictureDigest& digest) {
    return static_cast<std::int64_t>(digest.width) * digest.height;
}

} // namespace

bool flatPicture(std::uint64_t dhash) {
    const int bits = std::popcount(dhash);
    return bits < 8 || bits > 56;
}

bool nearCopies(const PictureDigest& a, const PictureDigest& b) {
    if (!a.dhash || !b.dhash || flatPicture(*a.dhash) || flatPicture(*b.dhash))
        return false;
    if (std::popcount(*a.dhash ^ *b.dhash) > kNearBits)
        return false;
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0)
        return false;
    // w1/h1 against w2/h2, cross-multiplied so that no division rounds.
    const double one = static_cast<double>(a.width) * b.height;
    const double other = static_cast<double>(b.width) * a.height;
    return std::abs(one - other) <= 0.02 * std::max(one, other);
}

PictureHashes::PictureHashes(ListFileSystem& files) : m_lines(LineList::NoHeader{}, files) {}

std::string PictureHashes::pathOf(const std::string& name) const {
    return m_folder + kPathSeparator + name;
}

std::string PictureHashes::lineOf(const std::string& name, const PictureDigest& digest) {
    return digest.sha256 + " " + (digest.dhash ? hex64(*digest.dhash) : std::string(kNoHash)) +
           " " + name;
}

std::optional<std::pair<std::string, PictureDigest>>
PictureHashes::readLine(std::string_view line) {
    const std::size_t first = line.find(' ');
    if (first != 64 || !hexDigits(line.substr(0, 64)))
        return std::nullopt;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const std::string_view hash = line.substr(first + 1, second - first - 1);
    PictureDigest digest;
    digest.sha256 = lowerCase(line.substr(0, 64));
    if (hash != kNoHash) {
        std::uint64_t value = 0;
        if (hash.size() != 16 || !hexDigits(hash) ||
            std::from_chars(hash.data(), hash.data() + hash.size(), value, 16).ec != std::errc())
            return std::nullopt;
        digest.dhash = value;
    }
    std::string name(line.substr(second + 1));
    // A line names a picture in this folder only: never a path that leads elsewhere.
    if (!pictureName(name))
        return std::nullopt;
    return std::pair{std::move(name), std::move(digest)};
}

bool PictureHashes::pictureName(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.ends_with(".part"))
        return false;
    if (name.find_first_of(kNameEnds) != std::string::npos ||
        std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return false;
#ifdef _WIN32
    if (name.find(':') != std::string::npos)
        return false;
#endif
    static const std::unordered_set<std::string> kOwnFiles{
        "stopurls.txt", "urls.txt", std::string(kFileName), "lovidar-metadata.jsonl"};
    return !kOwnFiles.contains(name);
}

bool PictureHashes::open(const std::string& folder) {
    m_open = false;
    m_folder = folder;
    m_known.clear();
    m_bySha.clear();
    m_lines.clear();
    if (!m_lines.loadFile(pathOf(std::string(kFileName))) && m_lines.lastError() != ENOENT) {
        m_lastError = m_lines.lastError();
        return false;
    }
    // A line that is no line of ours, or that a later line for the same name replaces, goes
    // with the next save.
    std::vector<std::string> stale;
    for (int i = 0; i < m_lines.count(); ++i) {
        auto read = readLine(m_lines.line(i));
        if (!read) {
            stale.push_back(m_lines.line(i));
            continue;
        }
        if (const auto known = m_known.find(read->first);
            known != m_known.end() && known->second.line == m_lines.line(i))
            continue; // the same line twice: taking one out would take out both
        forgetOne(read->first, stale);
        m_bySha.emplace(read->second.sha256, read->first);
        m_known[read->first] = Known{std::move(read->second), m_lines.line(i)};
    }
    if (!stale.empty())
        m_lines.remove(stale, 0);
    m_open = true;
    return true;
}

PictureHashes::Refresh PictureHashes::refresh(const Digester& digest,
                                              const std::function<void(int, int)>& progress,
                                              const std::function<bool()>& stop) {
    Refresh result;
    std::unordered_set<std::string> present;
    std::vector<std::string> unknown;
    std::error_code error;
    for (std::filesystem::directory_iterator it(fsPath(m_folder), error), end; !error && it != end;
         it.increment(error)) {
        // Regular files alone: a link or a FIFO that someone put there is no picture of ours.
        std::error_code ignored;
        if (it->symlink_status(ignored).type() != std::filesystem::file_type::regular)
            continue;
        std::string name = pathText(it->path().filename());
        if (!pictureName(name))
            continue;
        if (!m_known.contains(name))
            unknown.push_back(name);
        present.insert(std::move(name));
    }
    if (error)
        return result; // the folder cannot be listed: what the file says stands
    std::vector<std::string> gone;
    for (const auto& [name, known] : m_known)
        if (!present.contains(name))
            gone.push_back(name);
    forget(gone);
    result.dropped = static_cast<int>(gone.size());
    std::sort(unknown.begin(), unknown.end());
    for (const std::string& name : unknown) {
        if (stop && stop())
            break;
        if (progress)
            progress(result.hashed, static_cast<int>(unknown.size()));
        PictureDigest found = digest(pathOf(name));
        ++result.hashed;
        if (!found.sha256.empty())
            add(name, found);
    }
    if (result.dropped > 0 || result.hashed > 0)
        result.saved = save();
    return result;
}

UniqueVerdict PictureHashes::judge(const PictureDigest& digest, UniqueMode mode,
                                   const SizeReader& sizeOf) {
    UniqueVerdict verdict;
    if (const auto same = m_bySha.find(digest.sha256); same != m_bySha.end()) {
        verdict.duplicateOf = same->second;
        return verdict;
    }
    if (mode != UniqueMode::Near || !digest.dhash || flatPicture(*digest.dhash))
        return verdict;
    std::int64_t largest = -1;
    for (auto& [name, known] : m_known) {
        PictureDigest& other = known.digest;
        if (!other.dhash || std::popcount(*other.dhash ^ *digest.dhash) > kNearBits)
            continue;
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
            verdict.replaced.push_back(name);
        }
    }
    if (!verdict.duplicateOf.empty())
        verdict.replaced.clear();
    std::sort(verdict.replaced.begin(), verdict.replaced.end());
    return verdict;
}

void PictureHashes::add(const std::string& name, const PictureDigest& digest) {
    std::vector<std::string> replaced;
    forgetOne(name, replaced);
    if (!replaced.empty())
        m_lines.remove(replaced, 0);
    std::string line = lineOf(name, digest);
    m_lines.add(line);
    m_bySha.emplace(digest.sha256, name);
    m_known[name] = Known{digest, std::move(line)};
}

void PictureHashes::forget(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (const std::string& name : names)
        forgetOne(name, lines);
    if (!lines.empty())
        m_lines.remove(lines, 0);
}

void PictureHashes::forgetOne(const std::string& name, std::vector<std::string>& lines) {
    const auto known = m_known.find(name);
    if (known == m_known.end())
        return;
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

const PictureDigest* PictureHashes::find(const std::string& name) const {
    const auto known = m_known.find(name);
    return known == m_known.end() ? nullptr : &known->second.digest;
}

bool PictureHashes::save() {
    if (!m_open)
        return false;
    if (m_lines.saveFile(pathOf(std::string(kFileName))))
        return true;
    m_lastError = m_lines.lastError();
    return false;
}

} // namespace lovidar
