// lovidar-cli over one folder through seeded random sequences of runs, with what people do to
// the folder between them; after every run a list of checks that must hold whatever came
// before. LOVIDAR_SEQUENCES=N sets how many sequences run, LOVIDAR_SEQUENCE_SEED=S replays one
// (with LOVIDAR_SEQUENCES, S is the first of N).
#include <gtest/gtest.h>

#include <QImage>
#include <QTransform>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "download/test_servers.h"
#include "extract/serp_state_fixture.h"
#include "net/test_pictures.h"
#include "picture/picture_pictures.h"

// Drives lovidar-cli as a child process through seeded random runs and folder edits, and judges
// the folder after each run. randomSteps draws a plan from the seed, runSequence carries it out in
// one scratch folder with a snapshot of the pictures before and after each run, and readSaid turns
// the run's standard error into records that the checks compare with those snapshots. Pictures are
// recognised by their exact bytes, so the catalogue the local server hands out also tells the
// checks what a file holds. Folder carries the stop lines from one step to the next. The catalogue
// and the address tables are filled before the worker threads start and are only read after that.
extern char** environ;

namespace lovidar::test {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The pictures the servers hand out: one scene in several sizes and formats, two others, and
// two small fixtures. A picture's scene says which pictures are near copies of each other.

enum class Format { Jpeg, Png, Gif, Webp, Bmp };

// The bytes are the picture's identity: a file in the folder is matched to a catalogue entry by
// comparing them whole. Width and height are stated beside the bytes, not read from them, so they
// must agree with the picture for the size comparisons to mean anything.
struct Picture {
    std::string label;
    std::string bytes;
    Format format;
    int scene; // pictures of one scene are the same picture in another size or format
    int width;
    int height;
    // The checks take "larger copy" to mean more pixels, whatever the format or the byte count:
    // 320x240 is 76800 and beats 160x120 at 19200. The cast comes before the multiplication so
    // that the product is not computed in int.
    long long pixels() const { return static_cast<long long>(width) * height; }
};

const char* formatName(Format format) {
    switch (format) {
    case Format::Jpeg:
        return "JPEG";
    case Format::Png:
        return "PNG";
    case Format::Gif:
        return "GIF";
    case Format::Webp:
        return "WebP";
    case Format::Bmp:
        return "BMP";
    }
    return "?";
}

// The extensions, in any case, that name a format.
bool extensionNames(std::string extension, Format format) {
    // std::tolower needs a value in unsigned char's range, and a name can hold UTF-8 bytes that
    // are negative as plain char; hence the lambda's parameter type.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // An empty extension matches no format, so a picture that a run saves without an extension
    // fails the extension check.
    switch (format) {
    case Format::Jpeg:
        return extension == "jpg" || extension == "jpeg" || extension == "jpe" ||
               extension == "jfif";
    case Format::Png:
        return extension == "png";
    case Format::Gif:
        return extension == "gif";
    case Format::Webp:
        return extension == "webp";
    case Format::Bmp:
        return extension == "bmp" || extension == "dib";
    }
    return false;
}

// The three fixtures share one id though they come from different files. Since they also share one
// size, none of them counts as a larger copy of another, and the edit that puts in "another
// picture" does not swap one for another.
enum Scene { kSceneA, kSceneB, kSceneC, kFixtures };

QImage sceneC(int side) {
    // The scene turned: another picture, square.
    return scene(side, side).transformed(QTransform().rotate(90));
}

// Handles JPEG and PNG, and writes BMP for whatever else it is given, so a GIF or WebP must not be
// made here: its label and format would disagree with its bytes. The size is taken from the image
// itself, which keeps it right for a turned scene.
Picture made(std::string label, const QImage& image, Format format, int sceneId) {
    const char* writer = format == Format::Jpeg ? "JPEG" : format == Format::Png ? "PNG" : "BMP";
    return {std::move(label), encoded(image, writer, format == Format::Jpeg ? 85 : -1),
            format,           sceneId,
            image.width(),    image.height()};
}

// The catalogue: labels are the keys the served tables use, bytes the key for files found on disk.
// Both look-ups walk the list and take the first match, so labels and bytes must be distinct.
// Nothing is added after the constructor, so pointers into the list stay valid as long as the
// catalogue does.
class Pictures {
public:
    Pictures() {
        auto a = [](int w, int h) { return scene(w, h); };
        // Scene A comes in five different areas: 76800, 43200, 19200, 4800 and 3072 pixels. Of two
        // different entries one is therefore strictly larger, which the replacement check relies
        // on.
        add(made("A 320x240 PNG", a(320, 240), Format::Png, kSceneA));
        add(made("A 240x180 BMP", a(240, 180), Format::Bmp, kSceneA));
        add(made("A 160x120 JPEG", a(160, 120), Format::Jpeg, kSceneA));
        add(made("A 80x60 JPEG", a(80, 60), Format::Jpeg, kSceneA));
        add(made("A 64x48 PNG", a(64, 48), Format::Png, kSceneA));
        add(made("B 200x150 JPEG", scene(200, 150, 1), Format::Jpeg, kSceneB));
        add(made("B 100x75 PNG", scene(100, 75, 1), Format::Png, kSceneB));
        add(made("C 160x160 JPEG", sceneC(160), Format::Jpeg, kSceneC));
        add(made("C 80x80 PNG", sceneC(80), Format::Png, kSceneC));
        // The fixtures' sizes are written by hand and must follow the files if those change.
        add({"fixture GIF", testPicture("picture.gif"), Format::Gif, kFixtures, 16, 16});
        add({"fixture WebP", testPicture("lossy.webp"), Format::Webp, kFixtures, 16, 16});
        add({"fixture JPEG", testPicture("photo.jpg"), Format::Jpeg, kFixtures, 16, 16});
    }
    const Picture& operator[](const std::string& label) const {
        for (const Picture& p : m_all)
            if (p.label == label)
                return p;
        // A mistyped label in the served tables stops the test while the server is being set up,
        // instead of turning into an address that answers 404.
        throw std::logic_error("no picture " + label);
    }
    // Null for bytes that match no entry in full. A file cut short is caught this way, because a
    // partial copy equals no catalogue picture.
    const Picture* byBytes(const std::string& bytes) const {
        for (const Picture& p : m_all)
            if (p.bytes == bytes)
                return &p;
        return nullptr;
    }
    const std::vector<Picture>& all() const { return m_all; }

private:
    void add(Picture p) { m_all.push_back(std::move(p)); }
    std::vector<Picture> m_all;
};

const Pictures& pictures() {
    // Built at the first call and once only, even if several threads call it. The test builds the
    // server first, which already needs the catalogue, so the workers find it ready.
    static const Pictures all;
    return all;
}

// ---------------------------------------------------------------------------------------------
// The servers: text results pages of four addresses each, stepped by p=N until an empty page,
// and a stand-in by-picture page for --like (two pages) and --same. Addresses as real pages
// give them: with a query, a fragment, no extension, a PNG behind ".jpg", percent-encoded
// letters, one that is gone.

struct Served {
    // The path is kept exactly as the page writes it, escapes and fragment included; serve derives
    // from it the request target and the form in which runs report the address.
    std::string path;                   // as the page writes it
    std::optional<std::string> picture; // none: 404
};

// The order across the pages matters: scene A comes first at 19200 pixels, then at 76800, then at
// 43200 and 4800. A run that compares near copies so meets a larger copy after a smaller one, and
// smaller ones after the largest.
const std::vector<std::vector<Served>> kTextPages = {
    {{"/img/a-small.jpg", "A 160x120 JPEG"},
     {"/img/b.jpg?w=200&h=150", "B 200x150 JPEG"},
     {"/img/pic-gif", "fixture GIF"},
     {"/img/c-png.jpg", "C 80x80 PNG"}},
    {{"/img/a-large.png", "A 320x240 PNG"},
     {"/img/gone.jpg", std::nullopt},
     {"/img/%D0%BA%D0%BE%D1%82.jpeg", "C 160x160 JPEG"},
     {"/img/b-small.png#view", "B 100x75 PNG"}},
    {{"/img/a-mid.bmp", "A 240x180 BMP"},
     {"/img/photo.webp?f=webp&q=90", "fixture WebP"},
     {"/img/a-tiny.jpg", "A 80x60 JPEG"}},
};

// The by-picture page: similar pictures (original, thumbnail) and the searched picture's copies
// on sites (original with its size, thumbnail).
struct SimilarServed {
    Served original;
    Served thumbnail;
};
// The second entry has an original that is gone while its thumbnail is served, and the last one
// serves the same bytes at both addresses, so an exact duplicate can arise from a single entry.
const std::vector<std::vector<SimilarServed>> kLikePages = {
    {{{"/img/like-b.jpg", "B 200x150 JPEG"}, {"/img/like-b-thumb.jpg", "B 100x75 PNG"}},
     {{"/img/like-gone.jpg", std::nullopt}, {"/img/like-c-thumb.png", "C 80x80 PNG"}},
     {{"/img/like-a.jpg?size=l", "A 160x120 JPEG"}, {"/img/like-a-thumb.jpg", "A 64x48 PNG"}}},
    {{{"/img/like2-c.jpg", "C 160x160 JPEG"}, {"/img/like2-c-thumb.jpg", "C 80x80 PNG"}},
     {{"/img/like2-photo", "fixture JPEG"}, {"/img/like2-photo-thumb", "fixture JPEG"}}},
};
struct SiteServed {
    Served original;
    int width;
    int height;
    Served thumbnail;
};
// The site that claims the largest size, 4000x3000, answers 404, so the largest copy that can be
// had is the second, at 320x240. The sizes of the other two are true to their pictures.
const std::vector<SiteServed> kSites = {
    {{"/img/site-a-huge.jpg", std::nullopt}, 4000, 3000, {"/img/site-a-t1.jpg", "A 64x48 PNG"}},
    {{"/img/site-a.png?v=2", "A 320x240 PNG"}, 320, 240, {"/img/site-a-t2.jpg", "A 64x48 PNG"}},
    {{"/img/site-a-small.jpg", "A 160x120 JPEG"}, 160, 120, {"/img/site-a-t3.jpg", "A 64x48 PNG"}},
};

// byPictureTarget holds this same address in escaped form. Change the two together, or the request
// for the searched picture no longer matches the target the server was given.
const std::string kSearched = "https://pics.example/ginger.jpg";

std::string byPictureTarget(int page) {
    return "/images/search?p=" + std::to_string(page) +
           "&rpt=imageview&url=https%3A%2F%2Fpics.example%2Fginger.jpg";
}

std::string textTarget(int page) {
    return "/images/search?p=" + std::to_string(page) + "&text=cats";
}

// Each address goes unescaped into a JSON string inside a single-quoted attribute, so it must hold
// no quotes or backslashes. The width is given as 800 whatever the picture is, so a run cannot
// learn the real size from the page. With no addresses the result is a page without items, which
// ends the results.
std::string resultsPage(const std::vector<std::string>& addresses) {
    std::string page = "<html><body>\n";
    for (const auto& a : addresses)
        page += "<div class=\"serp-item\" data-bem='{\"serp-item\":{\"img_href\":\"" + a +
                "\",\"w\":800}}'></div>\n";
    return page + "</body></html>\n";
}

// One server gives out the results pages and the pictures. The constructor registers everything,
// and serve has to turn a path into an address before a page can quote it. After that the object
// is used as const, which lets several sequences share it.
class Servers {
public:
    Servers() {
        // The loop goes one page past the table: with three filled pages, p=3 is registered as a
        // page without items. Without it a run stepping through the pages would meet an
        // unregistered target instead of an empty page.
        for (std::size_t p = 0; p <= kTextPages.size(); ++p) {
            std::vector<std::string> addresses;
            if (p < kTextPages.size())
                for (const Served& s : kTextPages[p])
                    addresses.push_back(serve(s));
            server.answer(textTarget(static_cast<int>(p)),
                          TestServer::Answer{resultsPage(addresses), "text/html", {}});
        }
        // The sites are registered once, outside the page loop, since only page 0 lists them; the
        // later pages get an empty list.
        std::vector<testing::Site> sites;
        for (const SiteServed& s : kSites)
            sites.push_back({serve(s.original), s.width, s.height, serve(s.thumbnail)});
        // As with the text pages, one page beyond the table is registered with no similar
        // pictures, so --like meets its end at p=2.
        for (std::size_t p = 0; p <= kLikePages.size(); ++p) {
            std::vector<testing::Similar> similar;
            if (p < kLikePages.size())
                for (const SimilarServed& s : kLikePages[p])
                    similar.push_back({serve(s.original), serve(s.thumbnail)});
            const std::string state =
                testing::byPictureState(similar, p == 0 ? sites : std::vector<testing::Site>{});
            server.answer(byPictureTarget(static_cast<int>(p)),
                          TestServer::Answer{testing::todayPage(state), "text/html", {}});
        }
    }
    std::string textPage() const { return server.url(textTarget(0)); }
    std::string service() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    // Every picture address the pages hold, for a person's lines in stopurls.txt.
    const std::vector<std::string>& addresses() const { return m_addresses; }
    // The picture an address of the pages serves.
    const Picture* pictureAt(const std::string& address) const {
        auto it = m_byAddress.find(address);
        return it == m_byAddress.end() ? nullptr : it->second;
    }

private:
    // Percent escapes decoded, as the pages' addresses are read, told and recorded.
    static std::string decoded(const std::string& path) {
        std::string out;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '%' && i + 2 < path.size()) {
                // One escape gives one byte, so a Cyrillic letter takes two rounds: "%D0%BA"
                // becomes the bytes D0 and BA, which together are the letter. std::stoi throws
                // when no hex digit follows the percent sign, so the tables must hold well-formed
                // escapes.
                out += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += path[i];
            }
        }
        return out;
    }
    // Registers the answer for one address and returns the address as the page must write it. The
    // decoded form is what m_addresses keeps, because the stop-list edits and the checks work with
    // addresses as runs report them.
    std::string serve(const Served& s) {
        const std::string address = server.url(s.path);
        const std::string told = server.url(decoded(s.path));
        // The server gets no fragment.
        const std::string target = s.path.substr(0, s.path.find('#'));
        // An address without a picture gets no answer registered, and pictureAt gives null for it.
        // It still joins m_addresses below, so a person may put it on the stop list like the
        // others.
        if (s.picture) {
            const Picture& picture = pictures()[*s.picture];
            // The content type is image/jpeg for every picture, PNG, GIF, WebP and BMP included. A
            // run that names its files by this header instead of by the bytes fails the extension
            // check.
            server.answer(target, TestServer::Answer{picture.bytes, "image/jpeg", {}});
            // Both spellings lead to the picture, so a check can look up an address whether it has
            // the page's form or the run's. The pointers go into the static catalogue and are not
            // owned here.
            m_byAddress[address] = &picture;
            m_byAddress[told] = &picture;
        }
        m_addresses.push_back(told);
        return address;
    }

    PictureServer server;
    std::vector<std::string> m_addresses;
    std::map<std::string, const Picture*> m_byAddress;
};

// ---------------------------------------------------------------------------------------------
// lovidar-cli as a child process; killed with SIGKILL right after its k-th "finished" line.

struct RunResult {
    // Stays -1 when nothing was started, because the pipe or the spawn failed. No run is expected
    // to give that value, so the exit status check reports it.
    int exitCode = -1;
    bool killed = false; // by SIGKILL, as asked
    std::string err;
};

// Starts the program with standard input and output on /dev/null, collects standard error until it
// closes, then reaps the child, so the folder can be read once this returns. killAfterFinished
// counts from 1; with 0 no kill is sent, because the counter is raised before it is compared.
RunResult runCli(const std::vector<std::string>& args, int killAfterFinished) {
    std::vector<std::string> argStrings{LOVIDAR_CLI_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // The pointers go into the strings of argStrings, which must be complete by now: adding one
    // more could move the strings and leave the pointers dangling. The same holds for envStrings
    // and envp below.
    std::vector<char*> argv;
    for (auto& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The server listens on this machine, so a proxy configured in the environment must be
    // bypassed. Inherited values under either spelling are left out of the copy, so that this one
    // is the sole value the child sees.
    std::vector<std::string> envStrings{"no_proxy=127.0.0.1,localhost"};
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        if (!variable.starts_with("no_proxy=") && !variable.starts_with("NO_PROXY="))
            envStrings.push_back(variable);
    }
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Close-on-exec matters because four threads start children at the same time. A child that
    // inherited the write end of another thread's pipe would hold it open, and that thread would
    // see no end of file until the wrong child ended.
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The duplicate on descriptor 2 does not carry the close-on-exec flag, so it survives the exec
    // while both original ends of the pipe close in the child.
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // Once the child has its own copy, the parent's write end is closed as well. Left open, it
    // would keep the pipe alive, and the loop below would run to its deadline after every run.
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    RunResult result;
    if (spawned != 0) {
        ::close(err[0]);
        result.err = "cannot start " + argStrings[0];
        return result;
    }
    // A guard for a run that hangs; runs take well under a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int finished = 0;
    bool sent = false;
    std::size_t scanned = 0;
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            // When the asked kill was not sent before, a hang leaves sent false. The run then
            // counts as a failure with exit code 137, not as a deliberate kill that the checks
            // excuse.
            result.err += "\n[the test: no end after 120 s, killed]\n";
            break;
        }
        pollfd fd{err[0], POLLIN, 0};
        // The wait is cut to 200 ms so that a silent child cannot keep the loop from looking at
        // the deadline. A timeout and an interrupted poll are both simply tried again.
        if (::poll(&fd, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(err[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.err.append(buffer, static_cast<std::size_t>(n));
        // Only complete lines are looked at. A read may end inside a line, such as "slot 1: fin";
        // scanned then stays at the line's start, and the rest is joined to it by the next read.
        // Moving scanned past each newline keeps a line from being counted twice.
        for (auto end = result.err.find('\n', scanned); end != std::string::npos;
             end = result.err.find('\n', scanned)) {
            const std::string line = result.err.substr(scanned, end - scanned);
            scanned = end + 1;
            // The counter rises only for finished lines, as it stands behind the two text tests.
            // After the kill the loop reads on, so lines already in the pipe still reach the
            // result and the checks know of them.
            if (line.starts_with("slot ") && line.find(": finished ") != std::string::npos &&
                ++finished == killAfterFinished && !sent) {
                ::kill(pid, SIGKILL);
                sent = true;
            }
        }
    }
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is given as 128 plus the signal's number, as shells do: SIGKILL, 9,
    // becomes 137.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    // Sending the signal is not enough. A run that ended by itself before the signal arrived
    // counts as an ordinary one, and the checks that excuse killed runs apply to it in full.
    result.killed = sent && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return result;
}

// ---------------------------------------------------------------------------------------------
// The folder as a test sees it.

std::string readFile(const fs::path& path) {
    // A file that is missing or cannot be opened reads as an empty string. The checks rely on
    // that: a list that does not exist yet has no lines and nothing to complain of.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A sequence's folder, in memory where the system has such a file system: the runs sync
// every list they write, and hundreds of runs would wait for the disk.
class ScratchFolder {
public:
    // mkdtemp replaces the six X in the string itself and creates the folder, so threads and test
    // processes running side by side get different ones.
    ScratchFolder() {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "lovidar-sequence-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder in " + base.string());
        m_path = pattern;
    }
    ~ScratchFolder() {
        // The overload with an error code is used because this runs in a destructor, where an
        // exception from a failed removal would end the program.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Names that do not count as pictures: the lists, hidden files and ".part" files. A ".part" file
// left by a killed run is therefore not judged as a damaged picture, while partial data under a
// final name is.
bool toolFile(const std::string& name) {
    return name == "stopurls.txt" || name == "urls.txt" || name == "lovidar-hashes.txt" ||
           name == "lovidar-metadata.jsonl" || name.starts_with(".") || name.ends_with(".part");
}

using Snapshot = std::map<std::string, std::string>; // name -> bytes, pictures only

// Holds the full contents, so that a before and an after snapshot show changed bytes even where
// the name and the size stayed. The map orders the names, which a directory listing does not
// promise; a random index into them so gives the same file in a replay. A folder that cannot be
// read gives an empty snapshot.
Snapshot picturesIn(const fs::path& folder) {
    Snapshot files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !toolFile(name))
            files[name] = readFile(entry.path().string());
    }
    return files;
}

// Unlike picturesIn this leaves nothing out, so the check on queries and fragments also covers
// lists, hidden files and ".part" files.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Accepts both line endings and a last line without one: "a\r\nb" gives "a" and "b". Empty lines
// inside the text are kept, and empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string describe(const std::string& bytes) {
    if (const Picture* p = pictures().byBytes(bytes))
        return p->label;
    return std::to_string(bytes.size()) + " bytes of no picture served";
}

std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The file a line of lovidar-hashes.txt names: the name stands last, after the digests (and,
// in lines that also identify the file, its size, time and identity); names hold spaces.
bool hashesLineNamesAFileThere(const std::string& line, const fs::path& folder) {
    // After each round, at stands just behind the space numbered field. Two digests put the name
    // behind the second space; size, time and identity add three more fields and put it behind the
    // fifth. The whole rest of the line is taken as the name, so in "D1 D2 01. cat.jpg" the second
    // space leaves "01. cat.jpg", inner space included.
    std::size_t at = 0;
    for (int field = 1; field <= 6; ++field) {
        at = line.find(' ', at);
        if (at == std::string::npos)
            return false;
        ++at;
        if ((field == 2 || field == 5) && fs::is_regular_file(folder / line.substr(at)))
            return true;
    }
    return false;
}

bool isHashesRecord(const std::string& line) {
    // Asks for 64 lower-case hex digits, a space and at least one more character. The length is
    // tested first because it keeps the reads at index 64 and before it inside the line.
    return line.size() > 65 && line[64] == ' ' &&
           std::all_of(line.begin(), line.begin() + 64,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The value of "file" in a line of lovidar-metadata.jsonl (JSON escapes of \" \\ \/ only).
std::optional<std::string> metadataFile(const std::string& line) {
    const std::string key = "\"file\":\"";
    auto at = line.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    std::string name;
    // Stops at the first quote that is not escaped. A backslash is skipped and the character
    // behind it taken as it is, so a\"b in the file reads as a"b.
    for (at += key.size(); at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && at + 1 < line.size())
            ++at;
        name += line[at];
    }
    return name;
}

// Names a folder's records know: for a person who puts another picture under one of them.
std::set<std::string> knownNames(const fs::path& folder) {
    // Joins the names of files that are there with names that only the two records still hold. A
    // deleted picture's name can so come back with other contents, which tests whether a run
    // trusts its records without looking at the file.
    std::set<std::string> names;
    for (const auto& [name, bytes] : picturesIn(folder))
        names.insert(name);
    for (const std::string& line : linesOf(readFile((folder / "lovidar-hashes.txt").string())))
        if (isHashesRecord(line)) {
            // The old form's name: after the second space.
            const auto second = line.find(' ', 65);
            if (second != std::string::npos)
                names.insert(line.substr(second + 1));
        }
    for (const std::string& line : linesOf(readFile((folder / "lovidar-metadata.jsonl").string())))
        if (auto name = metadataFile(line))
            names.insert(*name);
    // The edit writes to the chosen name inside the folder. A name with a slash could lead out of
    // it, an empty one names the folder itself, and a tool file's name would overwrite a list.
    std::erase_if(names, [](const std::string& n) {
        return n.empty() || n.find('/') != std::string::npos || toolFile(n);
    });
    return names;
}

// ---------------------------------------------------------------------------------------------
// What a run said on standard error, line by line.

struct Said {
    // One picture the run reports as finished, with the names of the smaller copies it says it
    // replaced; the list is empty for a plain download.
    struct Kept {
        std::string name;
        std::string address;
        std::vector<std::string> replaced;
    };
    // A picture the run fetched and dropped again; "of" is the name of the file it was taken to
    // repeat.
    struct Duplicate {
        std::string name;
        std::string address;
        std::string of;
    };
    std::vector<Kept> kept;
    std::vector<Duplicate> duplicates;
    std::set<std::string> handedOut;    // every address a slot line names
    // Empty when no summary was printed, as after a kill, so that a missing count is not mistaken
    // for a count of zero.
    std::optional<long long> keptCount; // the summary's "kept"
    long long failed = 0;
    bool whyNotMore = false; // the run said why it ended before its limit
};

std::optional<long long> countAfter(const std::string& text, const std::string& label) {
    // The last occurrence is taken, since the summary stands behind the progress lines. The
    // conversion stops at the first character that is no digit: ", kept 7, failed 2" gives 7 for
    // the first label.
    const auto at = text.rfind(label);
    if (at == std::string::npos)
        return std::nullopt;
    return std::atoll(text.c_str() + at + label.size());
}

// Reads slot lines of the form "slot N: what happened: FOLDER/NAME <- ADDRESS (...)". The folder
// must be given exactly as it was passed to the run, as it is the mark by which the name is found.
// Slot lines without both the path and the arrow are passed over.
Said readSaid(const std::string& err, const std::string& folder) {
    Said said;
    const std::string inFolder = " " + folder + "/";
    for (const std::string& line : linesOf(err)) {
        if (!line.starts_with("slot "))
            continue;
        const auto path = line.find(inFolder);
        // The search for the arrow starts at the path, so the name is what lies between the two,
        // spaces included.
        const auto arrow = line.find(" <- ", path == std::string::npos ? 0 : path);
        if (path == std::string::npos || arrow == std::string::npos)
            continue;
        const std::string name =
            line.substr(path + inFolder.size(), arrow - path - inFolder.size());
        // Skips the four characters of the arrow with its spaces, then cuts at the last " (", so
        // that a bracket earlier in the address does not end it. With no such bracket the whole
        // rest is the address.
        std::string address = line.substr(arrow + 4);
        address = address.substr(0, address.rfind(" ("));
        // Only the text before the path is searched for what happened, so a file name or an
        // address cannot be mistaken for those words.
        const std::string how = line.substr(0, path);
        said.handedOut.insert(address);
        if (how.find(": finished") != std::string::npos) {
            Said::Kept kept{name, address, {}};
            // One newcomer may replace several files, each in brackets of its own. The text
            // searched for is ten characters long, so "(replaces 01.jpg)" gives "01.jpg".
            for (auto at = how.find("(replaces "); at != std::string::npos;
                 at = how.find("(replaces ", at + 1)) {
                const auto close = how.find(')', at);
                kept.replaced.push_back(how.substr(at + 10, close - at - 10));
            }
            said.kept.push_back(std::move(kept));
        } else if (const auto at = how.find(": removed, duplicate of "); at != std::string::npos) {
            // The original's name runs from the end of the label to the last colon before the
            // path: "slot 2: removed, duplicate of 01.jpg:" gives "01.jpg".
            const auto start = at + std::string(": removed, duplicate of ").size();
            const auto colon = how.rfind(':');
            said.duplicates.push_back({name, address, how.substr(start, colon - start)});
        }
    }
    said.keptCount = countAfter(err, ", kept ");
    said.failed = countAfter(err, ", failed ").value_or(0);
    said.whyNotMore = err.find(" brought no new address: ") != std::string::npos;
    return said;
}

// ---------------------------------------------------------------------------------------------
// The steps: runs with random options, and what people do to the folder between runs.

enum class Source { Text, Like, Same };

struct RunOptions {
    Source source = Source::Text;
    int unique = 0; // 0 none, 1 --unique, 2 --unique=near
    std::optional<int> limit;
    std::optional<std::string> minSize;
    int jobs = 1;
    bool onlyUrls = false;
    bool keepNames = false;
    bool metadata = false;
    std::optional<int> pages;
    int killAfter = 0; // SIGKILL after this many "finished" lines; 0: never

    // Combinations the command line must turn down: --only-urls with a comparison or with
    // metadata, and --same with more than one page. randomRun draws them now and then without
    // filtering, and the exit status check expects the refusal.
    bool refused() const {
        return (onlyUrls && (unique > 0 || metadata)) ||
               (source == Source::Same && pages && *pages > 1);
    }
    // The options, without the folder and what to search.
    std::vector<std::string> options() const {
        // Both args and text build on this list, so the options printed in a report are the ones
        // the run was given.
        std::vector<std::string> a;
        if (unique == 1)
            a.push_back("--unique");
        if (unique == 2)
            a.push_back("--unique=near");
        if (limit)
            a.insert(a.end(), {"--limit", std::to_string(*limit)});
        if (minSize)
            a.insert(a.end(), {"--min-size", *minSize});
        a.insert(a.end(), {"--jobs", std::to_string(jobs)});
        if (onlyUrls)
            a.push_back("--only-urls");
        if (keepNames)
            a.push_back("--keep-names");
        if (metadata)
            a.push_back("--metadata");
        if (pages)
            a.insert(a.end(), {"--pages", std::to_string(*pages)});
        return a;
    }
    std::vector<std::string> args(const Servers& servers, const std::string& folder) const {
        std::vector<std::string> a{"-o", folder};
        for (const std::string& option : options())
            a.push_back(option);
        if (source == Source::Text)
            a.push_back(servers.textPage());
        else
            a.insert(a.end(), {"--service", servers.service(),
                               source == Source::Like ? "--like" : "--same", kSearched});
        return a;
    }
    std::string text() const {
        std::string t = "run";
        for (const std::string& option : options())
            t += " " + option;
        t += source == Source::Text   ? " TEXT-PAGE"
             : source == Source::Like ? " --like PICTURE"
                                      : " --same PICTURE";
        if (killAfter > 0)
            t += ", kill -9 after finished line " + std::to_string(killAfter);
        return t;
    }
};

// The order and number of the draws are part of what a seed means: adding or moving one changes
// the plans of existing seeds. Remainders of the raw generator are used because the standard fixes
// mt19937's numbers but not what its distributions make of them.
RunOptions randomRun(std::mt19937& random) {
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    RunOptions run;
    const int source = static_cast<int>(random() % 10);
    // Of ten values, 0 to 5 give a text search, 6 and 7 give --like, 8 and 9 give --same.
    run.source = source < 6 ? Source::Text : source < 8 ? Source::Like : Source::Same;
    run.unique = static_cast<int>(random() % 3);
    if (chance(40))
        run.limit = 1 + static_cast<int>(random() % 5);
    if (chance(20))
        run.minSize = chance(50) ? "100x80" : "150x100";
    run.jobs = 1 + static_cast<int>(random() % 4);
    run.onlyUrls = chance(10);
    run.keepNames = chance(25);
    run.metadata = chance(30);
    if (chance(10))
        run.pages = 2;
    if (chance(25))
        run.killAfter = 1 + static_cast<int>(random() % 3);
    return run;
}

// What people do to a folder between runs.
enum class Edit { DeletePicture, PutOtherPicture, RenamePicture, AppendStopLine, StartStopList };

// Either a run or an edit: the edit field counts only when run is empty. The text in done is
// filled in when the edit is carried out, since its target depends on what the folder holds at
// that moment.
struct Step {
    std::optional<RunOptions> run;
    Edit edit = Edit::DeletePicture;
    std::string done; // what an edit did, once done
};

// A sequence's state between its steps.
struct Folder {
    fs::path path;
    std::set<std::string> personsStopLines; // lines people wrote to stopurls.txt
    std::set<std::string> runsStopLines;    // addresses a run that ended wrote there
};

// The weight is a share of the sum of the weights, now 11, so deleting a picture comes up in 3 of
// 11 draws.
struct EditRule {
    Edit edit;
    const char* name;
    int weight;
    // Does it (the random source seeded for this step) and says what it did.
    std::function<std::string(Folder&, std::mt19937&, const Servers&)> apply;
};

// The list must not be empty, or the remainder divides by zero. The result refers into the list; a
// caller that passes a temporary has to copy the item within the same expression, as the edit for
// known names does.
template <typename T> const T& pick(const std::vector<T>& items, std::mt19937& random) {
    return items[random() % items.size()];
}

std::vector<std::string> pictureNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : picturesIn(folder))
        names.push_back(name);
    return names;
}

// Append mode creates the file when it is missing, so this serves both for adding to a stop list
// and for starting one.
void appendLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    for (const std::string& line : lines)
        out << line << "\n"; // as echo and printf write them
}

const std::vector<EditRule>& editRules() {
    // The order must be that of the Edit values: runSequence and stepsText use an edit's number as
    // its index here. A rule in another place would carry out one edit and report another.
    static const std::vector<EditRule> rules = {
        {Edit::DeletePicture, "delete a picture", 3,
         [](Folder& f, std::mt19937& random, const Servers&) -> std::string {
             const auto names = pictureNames(f.path);
             // An edit that finds nothing to do still returns a text, so the report shows the step
             // as done and without effect.
             if (names.empty())
                 return "delete a picture: none there";
             const std::string name = pick(names, random);
             fs::remove(f.path / name);
             return "rm '" + name + "'";
         }},
        {Edit::PutOtherPicture, "put another picture under a known name", 3,
         [](Folder& f, std::mt19937& random, const Servers&) -> std::string {
             const auto known = knownNames(f.path);
             const std::string name =
                 known.empty() ? "01.jpg"
                               : pick(std::vector<std::string>(known.begin(), known.end()), random);
             // Null when the name is free or its file is no catalogue picture; then all pictures
             // are candidates. Otherwise those of the same scene are left out, because a near copy
             // would be no different picture. The new file's format need not fit the name, and the
             // extension check passes over files the run left unchanged.
             const Picture* there = pictures().byBytes(readFile((f.path / name).string()));
             std::vector<const Picture*> others;
             for (const Picture& p : pictures().all())
                 if (!there || p.scene != there->scene)
                     others.push_back(&p);
             const Picture* other = pick(others, random);
             writeFile((f.path / name).string(), other->bytes);
             return "put " + other->label + " as '" + name + "'";
         }},
        {Edit::RenamePicture, "rename a picture", 2,
         [](Folder& f, std::mt19937& random, const Servers&) -> std::string {
             const auto names = pictureNames(f.path);
             if (names.empty())
                 return "rename a picture: none there";
             const std::string name = pick(names, random);
             const std::string extension = extensionOf(name);
             // Into the numbers' way, or out of it.
             std::string to = random() % 2 == 0 ? "mine-" + std::to_string(random() % 100)
                                                : "0" + std::to_string(1 + random() % 9);
             if (!extension.empty())
                 to += "." + extension;
             // A rename on POSIX silently replaces an existing target, which would lose a picture
             // in a step that is meant only to move one.
             if (fs::exists(f.path / to))
                 return "rename '" + name + "': '" + to + "' is there";
             fs::rename(f.path / name, f.path / to);
             return "mv '" + name + "' '" + to + "'";
         }},
        {Edit::AppendStopLine, "echo an address >> stopurls.txt", 2,
         [](Folder& f, std::mt19937& random, const Servers& servers) -> std::string {
             // One time in three the line is an address that the served pages do not hold; it
             // tests that foreign lines survive. Otherwise it is one of the pages' addresses,
             // which later runs must then leave alone.
             const std::string line =
                 random() % 3 == 0
                     ? "http://elsewhere.example/" + std::to_string(random() % 1000) + ".jpg"
                     : pick(servers.addresses(), random);
             appendLines(f.path / "stopurls.txt", {line});
             f.personsStopLines.insert(line);
             return "echo '" + line + "' >> stopurls.txt";
         }},
        {Edit::StartStopList, "start stopurls.txt by hand", 1,
         [](Folder& f, std::mt19937& random, const Servers& servers) -> std::string {
             // Done only while there is no list yet, so that a run finds one that holds nothing
             // but a person's lines. The two addresses may be the same one; the set keeps it once.
             if (fs::exists(f.path / "stopurls.txt"))
                 return "start stopurls.txt by hand: it is there";
             const std::vector<std::string> lines{pick(servers.addresses(), random),
                                                  pick(servers.addresses(), random)};
             appendLines(f.path / "stopurls.txt", lines);
             f.personsStopLines.insert(lines.begin(), lines.end());
             return "printf '%s\\n' '" + lines[0] + "' '" + lines[1] + "' > stopurls.txt";
         }},
    };
    return rules;
}

// Plans three to eight runs with up to two edits between neighbours. The plan ends with a run, so
// there is no edit whose effect goes unchecked.
std::vector<Step> randomSteps(std::mt19937& random) {
    std::vector<Step> steps;
    const int runs = 3 + static_cast<int>(random() % 6);
    int totalWeight = 0;
    for (const EditRule& rule : editRules())
        totalWeight += rule.weight;
    // A folder whose stop list a person started comes first, now and then.
    if (random() % 4 == 0)
        steps.push_back({std::nullopt, Edit::StartStopList, {}});
    for (int r = 0; r < runs; ++r) {
        steps.push_back({randomRun(random), {}, {}});
        if (r + 1 == runs)
            break;
        for (int edits = static_cast<int>(random() % 3); edits > 0; --edits) {
            // A weighted draw: the number is reduced by each rule's weight until it falls below
            // one. With weights 3, 3, 2, 2, 1 a draw of 7 becomes 4, then 1, and 1 is below the
            // third rule's 2: rename a picture.
            int at = static_cast<int>(random() % static_cast<unsigned>(totalWeight));
            for (const EditRule& rule : editRules()) {
                if (at < rule.weight) {
                    steps.push_back({std::nullopt, rule.edit, {}});
                    break;
                }
                at -= rule.weight;
            }
        }
    }
    return steps;
}

// ---------------------------------------------------------------------------------------------
// The checks after each run.

struct RunView {
    // Holds references to runSequence's locals, so it must not outlive the step it describes. The
    // folder's stop lines are those known before this run, as they are added only after the checks
    // have passed.
    const RunOptions& options;
    const RunResult& result;
    const Said& said;
    const Snapshot& before;
    const Snapshot& after;
    const Folder& folder;
    const Servers& servers;
};

struct Check {
    const char* name;
    // Empty: it holds; otherwise what is wrong.
    std::function<std::string(const RunView&)> test;
};

// Sets by to the first kept picture that names the file as replaced, and leaves it as it was when
// there is none.
bool saidReplaced(const Said& said, const std::string& name, const Said::Kept** by) {
    for (const Said::Kept& kept : said.kept)
        if (std::find(kept.replaced.begin(), kept.replaced.end(), name) != kept.replaced.end()) {
            *by = &kept;
            return true;
        }
    return false;
}

// Whether the run kept a picture under `name` after a replacement freed it: the counter hands
// out a free number again.
bool nameTakenAgain(const Said& said, const std::string& name) {
    // A name in this state holds a new picture although it was there before the run, so a before
    // and after comparison by name alone would misjudge it.
    const Said::Kept* by = nullptr;
    return saidReplaced(said, name, &by) &&
           std::any_of(said.kept.begin(), said.kept.end(),
                       [&](const Said::Kept& kept) { return kept.name == name; });
}

// Whether the folder gained a larger copy of the picture `bytes` in the run.
bool largerCopyCame(const RunView& v, const std::string& bytes) {
    // Only names that are new in this run count, and both pictures must be known. This is the
    // evidence accepted when a kill came after the replacement but before its line was printed.
    const Picture* old = pictures().byBytes(bytes);
    for (const auto& [name, now] : v.after) {
        const Picture* picture = pictures().byBytes(now);
        if (old && picture && !v.before.contains(name) && picture->scene == old->scene &&
            picture->pixels() > old->pixels())
            return true;
    }
    return false;
}

// Each check goes through everything it covers and joins what it finds into one text, so a report
// shows more than the first fault. Refused and killed runs are passed to the checks too; a check
// that does not fit such a run returns empty by itself. The names also serve as the keys that
// group failures in the final summary.
const std::vector<Check>& checks() {
    static const std::vector<Check> all = {
        {"the exit status",
         [](const RunView& v) -> std::string {
             // Refused options are judged first and need exactly 64. A run that was killed as
             // asked has no exit status of its own to judge.
             if (v.options.refused())
                 return v.result.exitCode == 64
                            ? ""
                            : "options the parser refuses gave " +
                                  std::to_string(v.result.exitCode) + ", not 64";
             if (v.result.killed || v.result.exitCode == 0)
                 return "";
             return "exit status " + std::to_string(v.result.exitCode);
         }},
        {"no file that the run did not write is deleted or changed, but a near copy it "
         "replaced",
         [](const RunView& v) -> std::string {
             std::string wrong;
             // A file with the same bytes under the same name is fine. One with other bytes is
             // wrong unless the run freed the name and used it again. What remains is gone from
             // its name, and the run must have announced a replacement by a larger copy of the
             // same scene.
             for (const auto& [name, bytes] : v.before) {
                 auto now = v.after.find(name);
                 if (now != v.after.end() && now->second == bytes)
                     continue;
                 if (now != v.after.end() && !nameTakenAgain(v.said, name)) {
                     wrong += "'" + name + "' changed from " + describe(bytes) + " to " +
                              describe(now->second) + "; ";
                     continue;
                 }
                 const Said::Kept* by = nullptr;
                 if (!saidReplaced(v.said, name, &by)) {
                     // A run killed between a replacement and its line: a larger copy that
                     // the run brought must be there.
                     if (v.result.killed && largerCopyCame(v, bytes))
                         continue;
                     wrong += "'" + name + "' (" + describe(bytes) + ") is gone; ";
                     continue;
                 }
                 const Picture* old = pictures().byBytes(bytes);
                 auto newcomer = v.after.find(by->name);
                 // The newcomer may itself be gone: 80x60 replaced by 160x120, and that by 320x240
                 // in the same run. The picture that its address serves then stands in for it.
                 const Picture* larger = newcomer == v.after.end()
                                             ? v.servers.pictureAt(by->address)
                                             : pictures().byBytes(newcomer->second);
                 // Equal size is wrong as well: a file that was there before may give way only to
                 // a copy with strictly more pixels.
                 if (!old || !larger || old->scene != larger->scene ||
                     old->pixels() >= larger->pixels())
                     wrong += "'" + name + "' (" + describe(bytes) + ") replaced by '" + by->name +
                              "' (" + (larger ? larger->label : "?") +
                              "), which is no larger copy of it; ";
             }
             return wrong;
         }},
        {"a picture removed as a duplicate has its original in the folder",
         [](const RunView& v) -> std::string {
             // After a kill the lines and the folder may be a step apart, so their disagreement
             // would prove nothing.
             if (v.result.killed)
                 return "";
             std::string wrong;
             for (const Said::Duplicate& d : v.said.duplicates) {
                 const Said::Kept* by = nullptr;
                 if (saidReplaced(v.said, d.of, &by))
                     continue; // a larger copy came later
                 auto original = v.after.find(d.of);
                 if (original == v.after.end()) {
                     wrong += "'" + d.name + "' removed as a duplicate of '" + d.of +
                              "', which the folder does not hold; ";
                     continue;
                 }
                 // The original still there must show the same scene as the picture that was
                 // dropped. This catches a run that went by an old record for a name under which a
                 // person had since put another picture.
                 const Picture* held = pictures().byBytes(original->second);
                 const Picture* came = v.servers.pictureAt(d.address);
                 if (held && came && held->scene != came->scene)
                     wrong += "'" + d.name + "' (" + came->label + ") removed as a duplicate of '" +
                              d.of + "', which holds " + held->label + "; ";
             }
             return wrong;
         }},
        {"every picture the run wrote is whole and its extension names its format",
         [](const RunView& v) -> std::string {
             std::string wrong;
             // Files unchanged since before the run are not its work, so a PNG that a person put
             // under a ".jpg" name is not held against it. Killed runs get no exception here: a
             // final name must hold a whole picture whenever the run was stopped.
             for (const auto& [name, bytes] : v.after) {
                 auto before = v.before.find(name);
                 if (before != v.before.end() && before->second == bytes)
                     continue;
                 const Picture* picture = pictures().byBytes(bytes);
                 if (!picture)
                     wrong += "'" + name + "' holds " + describe(bytes) + "; ";
                 else if (!extensionNames(extensionOf(name), picture->format))
                     wrong += "'" + name + "' holds a " + formatName(picture->format) + " (" +
                              picture->label + "); ";
             }
             return wrong;
         }},
        {"no name holds a query or a fragment",
         [](const RunView& v) -> std::string {
             std::string wrong;
             for (const std::string& name : namesIn(v.folder.path))
                 if (name.find_first_of("?#") != std::string::npos)
                     wrong += "'" + name + "'; ";
             return wrong;
         }},
        {"every line anyone wrote to stopurls.txt is still there, and none is fetched again",
         [](const RunView& v) -> std::string {
             // Applies to killed runs too, so stopping a run at a bad moment must not cost the
             // list a line from a person or from an earlier run.
             const auto lines = linesOf(readFile((v.folder.path / "stopurls.txt").string()));
             const std::set<std::string> there(lines.begin(), lines.end());
             std::string wrong;
             for (const auto* written : {&v.folder.personsStopLines, &v.folder.runsStopLines})
                 for (const std::string& line : *written)
                     if (!there.contains(line))
                         wrong += "'" + line + "' (written by " +
                                  (written == &v.folder.personsStopLines ? "a person" : "a run") +
                                  ") is gone; ";
             // Only people's lines are tested for being handed out; for addresses recorded by runs
             // this check asks just that the lines are still there.
             for (const std::string& line : v.folder.personsStopLines)
                 if (v.said.handedOut.contains(line))
                     wrong += "'" + line + "', which a person wrote there, was handed out; ";
             return wrong;
         }},
        {"--limit N kept N pictures that are still in the folder, or the run said why not",
         [](const RunView& v) -> std::string {
             if (!v.options.limit || v.options.onlyUrls || v.result.killed ||
                 v.result.exitCode != 0)
                 return "";
             // Counts the files that are this run's: new names, and old names freed by a
             // replacement and used again. With 01.jpg there before and 01.jpg, 02.jpg and 03.jpg
             // after, the count is 2.
             long long kept = 0;
             for (const auto& [name, bytes] : v.after)
                 kept += v.before.contains(name) && !nameTakenAgain(v.said, name) ? 0 : 1;
             const long long limit = *v.options.limit;
             std::string wrong;
             if (v.said.keptCount && *v.said.keptCount != kept)
                 wrong += "the summary says kept " + std::to_string(*v.said.keptCount) +
                          ", the folder holds " + std::to_string(kept) + " of this run; ";
             // A run of one page (--same, --pages) ends with its pages, as --help says.
             const bool pageBound = v.options.source == Source::Same || v.options.pages;
             // Too many is wrong without excuse. Too few is accepted when the run gave its reason,
             // was bound to its pages, or failures explain the gap: with a limit of 5 and 3 kept,
             // 2 failed downloads make up the difference and 1 does not.
             if (kept > limit ||
                 (kept < limit && !v.said.whyNotMore && !pageBound && kept + v.said.failed < limit))
                 wrong += "--limit " + std::to_string(limit) + ", the folder holds " +
                          std::to_string(kept) + " of this run, and the run did not say why; ";
             return wrong;
         }},
        {"every line of lovidar-hashes.txt and lovidar-metadata.jsonl names a file that is there",
         [](const RunView& v) -> std::string {
             // A killed or failed run may leave its records unfinished, and a run with neither a
             // comparison nor metadata is not asked to bring them in line with the folder.
             if (v.result.killed || v.result.exitCode != 0 ||
                 (v.options.unique == 0 && !v.options.metadata))
                 return "";
             std::string wrong;
             // Only a run that compares pictures reads lovidar-hashes.txt.
             for (const std::string& line :
                  linesOf(readFile((v.folder.path / "lovidar-hashes.txt").string())))
                 if (v.options.unique > 0 && isHashesRecord(line) &&
                     !hashesLineNamesAFileThere(line, v.folder.path))
                     wrong += "lovidar-hashes.txt: '" + line + "'; ";
             for (const std::string& line :
                  linesOf(readFile((v.folder.path / "lovidar-metadata.jsonl").string())))
                 if (auto name = metadataFile(line);
                     name && !fs::is_regular_file(v.folder.path / *name))
                     wrong += "lovidar-metadata.jsonl names '" + *name + "'; ";
             return wrong;
         }},
    };
    return all;
}

// ---------------------------------------------------------------------------------------------
// A sequence: its steps one by one, the checks after each run; the first check that fails
// ends it with a report that replays it.

struct Failure {
    // The names of the failed checks are kept apart from the report's text, because the test
    // groups the seeds by them.
    unsigned seed = 0;
    std::vector<std::string> checks;
    std::string report;
};

std::string listing(const Snapshot& files) {
    std::string text;
    for (const auto& [name, bytes] : files)
        text += "    " + name + ": " + describe(bytes) + "\n";
    return text.empty() ? "    (no pictures)\n" : text;
}

// Marks the failing step with ">". Edits already carried out show what they did, with file names;
// later ones have no such text yet and show their rule's name.
std::string stepsText(const std::vector<Step>& steps, std::size_t upTo) {
    std::string text;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        std::string what =
            s.run
                ? s.run->text()
                : (s.done.empty() ? std::string(editRules()[static_cast<std::size_t>(s.edit)].name)
                                  : s.done);
        text += (i == upTo ? "  >" : "   ") + std::to_string(i + 1) + ". " + what + "\n";
    }
    return text;
}

std::optional<Failure> runSequence(unsigned seed, const Servers& servers) {
    std::mt19937 random(seed);
    // The whole plan is drawn before the first run, so nothing a run does can change which steps
    // follow.
    std::vector<Step> steps = randomSteps(random);
    ScratchFolder dir;
    Folder folder{dir.path() / "pics", {}, {}};
    fs::create_directories(folder.path);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Step& step = steps[i];
        // Each step's choices come from a source of its own: a step's targets do not shift
        // when an earlier run named its files in another order.
        std::mt19937 stepRandom(seed * 1000003u + static_cast<unsigned>(i));
        if (!step.run) {
            // An edit is applied and noted, and no checks follow it; its effect is part of the
            // before snapshot of the next run.
            step.done =
                editRules()[static_cast<std::size_t>(step.edit)].apply(folder, stepRandom, servers);
            continue;
        }
        // Taken after the edits and directly before the run, so that each difference from the
        // snapshot after it is the run's doing.
        const Snapshot before = picturesIn(folder.path);
        const RunResult result =
            runCli(step.run->args(servers, folder.path.string()), step.run->killAfter);
        const Snapshot after = picturesIn(folder.path);
        const Said said = readSaid(result.err, folder.path.string());
        const RunView view{*step.run, result, said, before, after, folder, servers};
        std::vector<std::string> failed;
        std::string wrongs;
        // All checks are tried even when one has failed, since several may point at the same cause
        // and the report should name them together.
        for (const Check& check : checks()) {
            const std::string wrong = check.test(view);
            if (wrong.empty())
                continue;
            failed.push_back(check.name);
            wrongs += "check \"" + std::string(check.name) + "\":\n  " + wrong + "\n";
        }
        if (!failed.empty()) {
            const std::string metadata =
                readFile((folder.path / "lovidar-metadata.jsonl").string());
            std::string report =
                "sequence seed " + std::to_string(seed) +
                " (replay: LOVIDAR_SEQUENCE_SEED=" + std::to_string(seed) + "), step " +
                std::to_string(i + 1) + ", " + wrongs + "steps:\n" + stepsText(steps, i) +
                "folder before the run:\n" + listing(before) + "folder after it:\n" +
                listing(after) + "stopurls.txt:\n" +
                readFile((folder.path / "stopurls.txt").string()) + "\nlovidar-hashes.txt:\n" +
                readFile((folder.path / "lovidar-hashes.txt").string()) +
                (metadata.empty() ? "" : "\nlovidar-metadata.jsonl:\n" + metadata) +
                "\nthe run's standard error (exit " + std::to_string(result.exitCode) +
                (result.killed ? ", killed" : "") + "):\n" + result.err;
            // The sequence ends here: later runs would start from a folder that is already wrong
            // and report the same fault again.
            return Failure{seed, failed, report};
        }
        // What a killed run wrote is not demanded of later runs. After an ordinary run each
        // address in the file is noted, people's included, and has to be there after every
        // following run. The stamp is left out because it changes as runs go on.
        if (!result.killed && !step.run->refused()) {
            const auto lines = linesOf(readFile((folder.path / "stopurls.txt").string()));
            // The picture addresses; line 1 is the stamp of the last results page.
            for (const std::string& line : lines)
                if (!line.empty() && line.find("/images/search?") == std::string::npos)
                    folder.runsStopLines.insert(line);
        }
    }
    return std::nullopt;
}

unsigned long environmentNumber(const char* name, unsigned long otherwise) {
    const char* value = std::getenv(name);
    // An unset and an empty variable both give the fallback, while text that does not start with a
    // number gives 0.
    return value && *value ? std::strtoul(value, nullptr, 10) : otherwise;
}

TEST(RunSequenceTest, RunsOverOneFolderKeepEveryCheck) {
    // Built before the threads start, so they find the server and the catalogue complete.
    const Servers servers;
    const bool replay = std::getenv("LOVIDAR_SEQUENCE_SEED") != nullptr;
    const unsigned first = static_cast<unsigned>(environmentNumber("LOVIDAR_SEQUENCE_SEED", 1));
    // With a seed and no count just that one sequence runs; a count beside the seed continues from
    // it.
    const unsigned long count =
        environmentNumber("LOVIDAR_SEQUENCES", replay ? 1 : LOVIDAR_SEQUENCES_DEFAULT);

    // Sequences side by side, each in its own folder: a run mostly waits for its start.
    std::mutex mutex;
    std::vector<Failure> failures;
    unsigned long next = 0;
    // The mutex guards the next number and the list of failures. It is not held during a sequence,
    // or the threads would wait for each other and run one at a time.
    auto work = [&] {
        for (;;) {
            unsigned long n;
            {
                std::lock_guard lock(mutex);
                n = next++;
            }
            if (n >= count)
                return;
            // The number is added to the first seed, so which seeds are tried does not depend on
            // which thread takes them.
            auto failure = runSequence(first + static_cast<unsigned>(n), servers);
            if (failure) {
                std::lock_guard lock(mutex);
                failures.push_back(std::move(*failure));
            }
        }
    };
    std::vector<std::thread> others;
    // Three further threads, with the test's own thread working as the fourth.
    for (int i = 1; i < 4; ++i)
        others.emplace_back(work);
    work();
    // The failures are read without the lock from here on, which needs the workers to have ended.
    for (auto& thread : others)
        thread.join();

    // The threads finish in varying order. Sorting makes the output repeatable and puts the lowest
    // seed first in each check's list.
    std::sort(failures.begin(), failures.end(),
              [](const Failure& a, const Failure& b) { return a.seed < b.seed; });
    std::map<std::string, std::vector<unsigned>> seedsByCheck;
    for (const Failure& f : failures)
        for (const std::string& check : f.checks)
            seedsByCheck[check].push_back(f.seed);
    // The first failure of each check in full, then the seeds of every failure by check.
    std::set<unsigned> shown;
    // One sequence may be the first failure of several checks; the set lets its report be printed
    // once.
    for (const auto& [check, seeds] : seedsByCheck)
        if (shown.insert(seeds.front()).second)
            for (const Failure& f : failures)
                if (f.seed == seeds.front())
                    ADD_FAILURE() << f.report;
    std::string summary;
    for (const auto& [check, seeds] : seedsByCheck) {
        summary += "  \"" + check + "\": " + std::to_string(seeds.size()) + " sequences, seeds";
        // At most twenty seeds are listed for a check, and dots show that there are more; the
        // count before them is the full one.
        for (std::size_t i = 0; i < seeds.size() && i < 20; ++i)
            summary += " " + std::to_string(seeds[i]);
        summary += seeds.size() > 20 ? " ...\n" : "\n";
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << count
                                  << " sequences failed (seeds from " << first << "):\n"
                                  << summary;
}

} // namespace
} // namespace lovidar::test
