// lovidar-cli end to end: the program against a local server that serves results pages and
// their pictures, checked by the files it leaves, the requests it makes and its exit status.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "download/files.h"
#include "download/test_servers.h"

namespace lovidar::test {
namespace {

// CaptchaAnswerIsToldAfterThePageAndGives3 looks for this text inside the program's standard
// error, so it has to match the program's wording byte for byte in UTF-8. The two literals join
// without a break; the space before the closing quote of the first is part of the text.
const char* const kCaptchaText =
    "Сервис поиска ответил проверкой «я не робот». Откройте адрес в браузере, пройдите "
    "проверку, скопируйте код страницы и нажмите «Закачать из буфера».";

// An exit code of -1 lies outside the 0 to 255 that a process can return. It marks a run that
// ended by a signal or was killed at the time limit of finish().
struct CliResult {
    int exitCode = -1;
    std::string err;
};

// lovidar-cli as a child process (posix_spawn: no fork of this threaded process), with its
// standard input and standard error on pipes; `wrapper` runs it (its arguments follow), and
// `workingFolder` is its current folder.
class Cli {
public:
    // Starts the program and returns while it still runs; finish() collects the result. With the
    // wrapper {"/bin/sh", "-c", script} the shell sees the program's path as $0 and `args` as
    // "$@".
    explicit Cli(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {},
                 const std::string& workingFolder = {}) {
        std::vector<std::string> argStrings = wrapper;
        argStrings.push_back(LOVIDAR_CLI_PATH);
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        // The pointers lead into the strings of argStrings, so that vector must not change from
        // here until posix_spawn has returned. The closing null is how the child finds the end of
        // the list.
        std::vector<char*> argv;
        for (auto& arg : argStrings)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Keeps a proxy set in the tester's environment out of the way of requests to the local
        // server. An inherited no_proxy is dropped below (its name and "=" are 9 characters), so
        // the child sees one value and not two.
        std::vector<std::string> envStrings{"no_proxy=127.0.0.1,localhost"};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 9) != "no_proxy=")
                envStrings.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // O_CLOEXEC closes these descriptors when the program starts; the copies that dup2 makes
        // as 0 and 2 lack the flag and stay. Without it the child would hold the write end of its
        // own input and never read an end of file.
        int in[2], err[2];
        [[maybe_unused]] int ok = ::pipe2(in, O_CLOEXEC) + ::pipe2(err, O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The folder is changed in the child before the program is started, so a relative program
        // path would be looked up from there.
        if (!workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        // The parent also gives up the child's two ends. With err[1] still open here, readError()
        // would never see the end of the output and finish() would run to its deadline.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(err[1]);
        m_in = in[1];
        m_err = err[0];
    }
    ~Cli() {
        // A test that leaves early, as a failed ASSERT does, must not leave the program running or
        // unreaped: finish() waits for the killed child, and the descriptors are closed after
        // that.
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            finish();
        }
        closeInput();
        if (m_err >= 0)
            ::close(m_err);
    }
    // The text goes out in one write, and closing the pipe afterwards gives the program its end of
    // file. No second call can follow, as the descriptor is gone.
    void input(const std::string& text) {
        [[maybe_unused]] ssize_t n = ::write(m_in, text.data(), text.size());
        closeInput();
    }
    void interrupt() { ::kill(m_pid, SIGINT); }
    // Whether the program has blocked SIGINT, that is, its Ctrl-C watcher is in place.
    bool watchesInterrupt() const {
        // SigBlk is a hexadecimal mask in which bit n-1 stands for signal n. SIGINT is 2, so a
        // mask of 0000000000000002 shifted right by 1 gives 1. The 7 skipped characters are
        // "SigBlk:"; stoull passes over the tab behind them. With no such process the file does
        // not open and the answer is false.
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigBlk:"))
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
        return false;
    }
    // Whether the program still runs; takes what it has written meanwhile (up to 10 ms).
    bool running() {
        // Reading before asking keeps the program from blocking on a full pipe, and the wait in
        // poll paces the tests' loops, which have empty bodies.
        readError(10);
        return !exited(WNOHANG);
    }
    // Closes the input, reads standard error until it ends or the limit passes, then reaps the
    // child. A program that outlives the limit is killed and reports -1, which no expected status
    // equals.
    CliResult finish(int limitMs = 60000) {
        closeInput();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        // Output is drained before the wait: a program with more to say than the pipe holds would
        // otherwise block in its write and not end.
        while (m_err >= 0 && std::chrono::steady_clock::now() < deadline)
            readError(100);
        if (!exited(WNOHANG)) {
            ::kill(m_pid, SIGKILL);
            exited(0);
        }
        CliResult result;
        result.exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
        result.err = m_errText;
        return result;
    }

private:
    // The -1 makes repeated calls harmless: input(), finish() and the destructor each close the
    // pipe without knowing whether another has done it.
    void closeInput() {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
    // Takes at most one buffer of 4096 bytes. A read of 0 bytes or an error closes the pipe and
    // sets m_err to -1, which is what ends the loop in finish().
    void readError(int waitMs) {
        if (m_err < 0)
            return;
        pollfd fd{m_err, POLLIN, 0};
        if (::poll(&fd, 1, waitMs) <= 0)
            return;
        char buffer[4096];
        ssize_t n = ::read(m_err, buffer, sizeof buffer);
        if (n > 0) {
            m_errText.append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(m_err);
            m_err = -1;
        }
    }
    // WNOHANG asks, 0 waits. Once the child is reaped its number may belong to another process, so
    // waitpid is not called again and m_status keeps the value of the first success.
    bool exited(int flags) {
        if (!m_exited && ::waitpid(m_pid, &m_status, flags) == m_pid)
            m_exited = true;
        return m_exited;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_err = -1;
    int m_status = 0;
    bool m_exited = false;
    std::string m_errText;
};

CliResult runCli(const std::vector<std::string>& args) {
    return Cli(args).finish();
}

// The search goes on one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// One "serp-item" block an address, in the order given. The address is put into the JSON and the
// quoted attribute as it is, so it must hold no quote of either kind.
std::string resultsPage(const std::vector<std::string>& addresses) {
    std::string page = "<html><body>\n";
    for (const auto& a : addresses)
        page += "<div class=\"serp-item\" data-bem='{\"serp-item\":{\"img_href\":\"" + a +
                "\",\"w\":800}}'></div>\n";
    return page + "</body></html>\n";
}

// The expected bytes of a list file: a first line, an empty line, then one address a line, each
// ended by CR LF. listFile("q", {"a"}) gives "q\r\n\r\na\r\n".
std::string listFile(const std::string& first, const std::vector<std::string>& lines) {
    std::string text = first + "\r\n\r\n";
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// directory_iterator has no set order, hence the sort; expected lists are written in byte order.
// Hidden files are included and subfolders are not entered.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a server and an empty temporary folder of its own, so request counts start at 0
// and no list file of another test is found.
class CliTest : public ::testing::Test {
protected:
    // A page at p=<page> with pictures named after `names`; answers every picture.
    std::vector<std::string> servePage(int page, const std::vector<std::string>& names) {
        // The pictures are registered before the page that names them. The returned addresses
        // stand in page order, which the tests use to build other pages from them and to state the
        // expected lists.
        std::vector<std::string> addresses;
        for (const auto& n : names) {
            server.answer("/img/" + n, "picture " + n);
            addresses.push_back(server.url("/img/" + n));
        }
        server.answer(pageTarget(page),
                      TestServer::Answer{resultsPage(addresses), "text/html", {}});
        return addresses;
    }
    static std::string pageTarget(int page) {
        return "/images/search?p=" + std::to_string(page) + "&text=cats";
    }
    std::string pageUrl(int page) const { return server.url(pageTarget(page)); }

    PictureServer server;
    QTemporaryDir dir;
    // Built from `dir`, which therefore has to be declared above it. The folder does not exist
    // yet: making it is the program's task.
    std::string folder = dir.path().toStdString() + "/pics";
};

TEST_F(CliTest, DownloadsEachPictureOnceAndASecondRunNothing) {
    auto a = servePage(0, {"a.jpg", "b.png", "c.jpg", "d.gif", "e.jpg", "f.jpg", "g.jpg"});
    // The page names b twice; the second is skipped as known.
    server.answer(pageTarget(0),
                  TestServer::Answer{resultsPage({a[0], a[1], a[2], a[1], a[3], a[4], a[5], a[6]}),
                                     "text/html",
                                     {}});
    CliResult first = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(first.exitCode, 0) << first.err;

    // The page's second mention of b.png uses up no number, so d.gif, the fifth address on the
    // page, is 04.
    const std::vector<std::string> names{"01.jpg", "02.png", "03.jpg", "04.gif",
                                         "05.jpg", "06.jpg", "07.jpg"};
    const std::vector<std::string> sources{"a.jpg", "b.png", "c.jpg", "d.gif",
                                           "e.jpg", "f.jpg", "g.jpg"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(readFile(folder + "/" + names[i]), "picture " + sources[i]);
        EXPECT_EQ(server.hits("/img/" + sources[i]), 1) << sources[i];
    }
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(pageUrl(0), {}));
    EXPECT_NE(first.err.find("slot 1: finished " + folder + "/01.jpg <- " + a[0]),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("pages 1, addresses found 8, handed out 7, skipped as known 1\n"),
              std::string::npos)
        << first.err;

    const auto filesBefore = filesIn(folder);
    CliResult second = runCli({"-o", folder, "--quiet", pageUrl(0)});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The second run fetches the page again, as only the pictures are remembered; each picture
    // stays at its one request from the first run.
    EXPECT_EQ(server.hits(pageTarget(0)), 2);
    for (const auto& source : sources)
        EXPECT_EQ(server.hits("/img/" + source), 1);
    EXPECT_EQ(filesIn(folder), filesBefore);
    EXPECT_EQ(second.err, "pages 1, addresses found 8, handed out 0, skipped as known 8\n");
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
}

TEST_F(CliTest, OnlyUrlsCollectsAddressesAndDownloadsNothing) {
    auto a = servePage(0, {"a.jpg", "b.jpg"});
    // The page names its first address twice; urls.txt is expected to hold it once, and
    // stopurls.txt is not made, since nothing was handed out.
    server.answer(pageTarget(0),
                  TestServer::Answer{resultsPage({a[0], a[1], a[0]}), "text/html", {}});
    CliResult result = runCli({"--only-urls", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(server.hits("/img/a.jpg") + server.hits("/img/b.jpg"), 0);
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(pageUrl(0), a));
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"urls.txt"});
}

TEST_F(CliTest, PagesStepThePageNumberAndNumberingGoesOn) {
    auto first = servePage(0, {"a.jpg", "b.jpg"});
    auto second = servePage(1, {"c.jpg", "d.jpg"});
    CliResult result = runCli({"--pages", "2", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(server.hits(pageTarget(0)), 1);
    EXPECT_EQ(server.hits(pageTarget(1)), 1);
    EXPECT_EQ(readFile(folder + "/03.jpg"), "picture c.jpg");
    EXPECT_EQ(readFile(folder + "/04.jpg"), "picture d.jpg");
    // The first line names the last page read, p=1, not the one given on the command line.
    EXPECT_EQ(readFile(folder + "/stopurls.txt"),
              listFile(pageUrl(1), {first[0], first[1], second[0], second[1]}));
    EXPECT_NE(result.err.find("pages 2, addresses found 4, handed out 4"), std::string::npos);
}

TEST_F(CliTest, PageFileTakesThePlaceOfTheFetch) {
    // Served as page 7 only to have its pictures answered. The address given to the program has no
    // answer registered, so a fetch of it would show in the request count below.
    auto a = servePage(7, {"a.jpg", "b.jpg"});
    const std::string page = resultsPage(a);
    const std::string pageFile = dir.path().toStdString() + "/page.html";
    writeFile(pageFile, page);
    const std::string address = server.url("/images/search?p=0&text=nowhere");

    CliResult fromFile = runCli({"--page-file", pageFile, "-o", folder, address});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(readFile(folder + "/02.jpg"), "picture b.jpg");
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(address, {}));
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(address, a));

    // A fresh folder: in the first one both pictures are known by now and would be skipped.
    const std::string other = dir.path().toStdString() + "/stdin";
    Cli fromStdin({"--page-file", "-", "-o", other, address});
    fromStdin.input(page);
    CliResult result = fromStdin.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(other + "/01.jpg"), "picture a.jpg");
    EXPECT_EQ(server.totalHits(), 4); // the pictures, twice; never a page
}

TEST_F(CliTest, NamingOptions) {
    auto a = servePage(0, {"sunset.jpg"});
    // The name is the prefix, the number from 7 padded to 3 digits, a point and a space, then the
    // source name.
    CliResult result = runCli({"--keep-names", "--prefix", "cat_", "--digits", "3", "--first", "7",
                               "-q", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/cat_007. sunset.jpg"), "picture sunset.jpg");
}

TEST_F(CliTest, BadOptionsGiveUsageAnd64) {
    const std::vector<std::vector<std::string>> cases{
        {},
        {"-o"},
        {"-o", folder, "--digits", "0"},
        {"-o", folder, "--digits", "11"},
        {"-o", folder, "--digits", "x"},
        {"-o", folder, "--first", "-1"},
        {"-o", folder, "--pages", "0"},
        {"-o", folder, "--bogus"},
        {"-o", folder, "--quiet=yes"},
        {"-o", folder, "http://a/", "http://b/"},
    };
    // Every case has to be refused before the network is touched, which the request count at the
    // end shows. The numeric cases sit just outside what is accepted, such as 0 and 11 for
    // --digits.
    for (const auto& args : cases) {
        CliResult result = runCli(args);
        EXPECT_EQ(result.exitCode, 64) << ::testing::PrintToString(args);
        EXPECT_NE(result.err.find("Usage: lovidar-cli [OPTIONS] [ADDRESS]"), std::string::npos);
    }
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(CliTest, FolderThatCannotBePreparedGives2WithTheFolderAndTheReason) {
    servePage(0, {"a.jpg"});
    const std::string top = dir.path().toStdString();
    writeFile(top + "/file", "x");
    struct Case {
        std::string folder;
        std::string reason;
    };
    std::vector<Case> cases = {{top + "/file/pics", "Not a directory"},
                               {top + "/file", "Not a directory"}};
    if (::geteuid() != 0) { // root may write anywhere
        std::filesystem::create_directory(top + "/closed");
        std::filesystem::permissions(top + "/closed", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
        cases.push_back({top + "/closed/pics", "Permission denied"});
    }
    for (const Case& c : cases) {
        CliResult result = runCli({"-q", "-o", c.folder, pageUrl(0)});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "Нет папки сохранения и не удалось её создать! " + c.folder + ": " +
                                  c.reason + "\n");
    }
    EXPECT_EQ(server.totalHits(), 0);
    // Gives the rights back so that the temporary folder can be removed. For root the folder was
    // never made, and the error_code takes that failure in place of an exception.
    std::error_code absent;
    std::filesystem::permissions(top + "/closed", std::filesystem::perms::owner_all, absent);
}

TEST_F(CliTest, RelativeFolderIsMadeAgainstTheCurrentFolder) {
    servePage(0, {"a.jpg"});
    const std::string top = dir.path().toStdString();
    for (const std::string relative : {"newdir", "newdir/sub"}) {
        CliResult result = Cli({"-q", "-o", relative, pageUrl(0)}, {}, top).finish();
        EXPECT_EQ(result.exitCode, 0) << relative << ": " << result.err;
        EXPECT_EQ(readFile(top + "/" + relative + "/01.jpg"), "picture a.jpg") << relative;
    }
}

TEST_F(CliTest, SecondCopyIntoTheSameFolderWritesNothingAndGives2) {
    StallServer stall;
    server.answer(pageTarget(0),
                  TestServer::Answer{resultsPage({stall.url("/big.jpg")}), "text/html", {}});
    auto later = servePage(1, {"b.jpg"});
    Cli first({"-q", "-o", folder, pageUrl(0)});
    ASSERT_TRUE(stall.waitFor([](const auto& c) { return c.requests == 1; }));
    // The first copy has handed out its one address and stamped its list.
    const std::string stopList = listFile(pageUrl(0), {stall.url("/big.jpg")});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The request can reach the stalled server before the list is stamped. Comparing the list
    // later with a half-written state would fail by chance, so the test waits for the final text.
    while (readFile(folder + "/stopurls.txt") != stopList &&
           std::chrono::steady_clock::now() < deadline) {
    }

    CliResult second = runCli({"-q", "-o", folder, pageUrl(1)});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_EQ(second.err, "Папка уже занята другой копией программы: " + folder + "\n");
    EXPECT_EQ(server.hits(pageTarget(1)), 0);
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), stopList);
    // The first copy's unfinished picture keeps its name here, so the third run below numbers its
    // picture 02.
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"01.jpg", "stopurls.txt", "urls.txt"}));

    first.interrupt();
    EXPECT_EQ(first.finish(10000).exitCode, 130);
    // The first copy has ended: the folder is free.
    CliResult third = runCli({"-q", "-o", folder, pageUrl(1)});
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(readFile(folder + "/02.jpg"), "picture b.jpg");
}

TEST_F(CliTest, ListThatCannotBeSavedIsSaidOnceAndGives5) {
    // Long names, so that a few addresses fill the list past a small file size limit; the
    // pictures themselves stay below it.
    std::vector<std::string> names;
    // Each name is 204 characters long, so six addresses need over 1200 bytes in the list, past
    // the 512 allowed.
    for (char c = 'a'; c <= 'f'; ++c)
        names.push_back(std::string(200, c) + ".jpg");
    servePage(0, names);
    const std::string top = dir.path().toStdString();
    struct Case {
        std::string what;
        std::string folder;
        std::vector<std::string> wrapper;
        std::string reason;
    };
    const Case cases[] = {
        {"a folder in its place", top + "/folder", {}, "Is a directory"},
        // A disk that fills up: no file may grow past 512 bytes (root too).
        {"no room left",
         top + "/full",
         {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1 && exec \"$0\" \"$@\""},
         "File too large"},
    };
    // A folder under the list's name lets the program start and fails at the save. The other case
    // ignores SIGXFSZ, which an exec passes on, so a write over the limit gives an error and does
    // not kill the program; `exec` also keeps the process number that Cli waits for.
    std::filesystem::create_directories(top + "/folder/stopurls.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliResult result = Cli({"-o", c.folder, pageUrl(0)}, c.wrapper).finish();
        EXPECT_EQ(result.exitCode, 5) << result.err;
        EXPECT_EQ(occurrences(result.err, "lovidar-cli: cannot save " + c.folder +
                                              "/stopurls.txt: " + c.reason +
                                              ". The folder will forget the addresses of this "
                                              "run.\n"),
                  1u)
            << result.err;
        EXPECT_EQ(occurrences(result.err, "cannot save"), 1u);
        EXPECT_NE(result.err.find("pages 1, addresses found 6, handed out 6"), std::string::npos)
            << result.err;
        EXPECT_EQ(readFile(c.folder + "/06.jpg"), "picture " + names[5]);
    }
}

TEST_F(CliTest, AddressesAddedWithLineFeedsAreNotFetchedAgain) {
    auto a = servePage(0, {"a.jpg", "b.jpg", "c.jpg"});
    std::filesystem::create_directory(folder);
    // Written by an editor, then one more appended with echo.
    writeFile(folder + "/stopurls.txt", "<запрос>\n\n" + a[0] + "\n");
    {
        // Appended in binary, so the line ends in a bare LF. The run is expected to read such
        // lines and to write the whole list back with CR LF.
        std::ofstream echo(folder + "/stopurls.txt", std::ios::binary | std::ios::app);
        echo << a[1] << "\n";
    }
    CliResult result = runCli({"-q", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(server.hits("/img/a.jpg") + server.hits("/img/b.jpg"), 0);
    EXPECT_EQ(readFile(folder + "/01.jpg"), "picture c.jpg");
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
}

TEST_F(CliTest, FolderTextIsTakenLiterally) {
    servePage(0, {"a.jpg"});
    const std::string literal = dir.path().toStdString() + "/a%2b%5";
    CliResult result = runCli({"-q", "--keep-names", "-o", literal, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(literal + "/01. a.jpg"), "picture a.jpg");
    EXPECT_EQ(filesIn(dir.path().toStdString()), std::vector<std::string>{"a%2b%5"});
}

TEST_F(CliTest, PrefixThatIsNoPartOfANameIsRefused) {
    for (const std::string prefix : {"../../PFX", "nosub/", "a\\b"}) {
        CliResult result = runCli({"--prefix", prefix, "-o", folder, pageUrl(0)});
        EXPECT_EQ(result.exitCode, 64) << prefix;
        EXPECT_EQ(result.err,
                  "lovidar-cli: --prefix must not hold \"/\" or \"\\\": " + prefix + "\n");
    }
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(CliTest, HostileAddressesNeverLeadOutOfTheFolder) {
    // Decoded by the parser, these hold "/..", backslashes and a lone "..".
    const std::vector<std::string> addresses = {
        server.url("/img/..%2F..%2Fup.jpg"), server.url("/img/..%5C..%5Cback.jpg"),
        server.url("/img/%2E%2E"), server.url("/img/x%2F%2E%2E%2F%2E%2E%2Fdots.jpg")};
    // The name is what follows the last "/" after decoding: "..%2F..%2Fup.jpg" leaves "up.jpg". A
    // backslash is an ordinary character on this system and stays in the name.
    server.answer(pageTarget(0), TestServer::Answer{resultsPage(addresses), "text/html", {}});
    CliResult result = runCli({"-q", "--keep-names", "--prefix", "..", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(filesIn(dir.path().toStdString()), std::vector<std::string>{"pics"});
    const std::vector<std::string> allowed = {"..01. up.jpg", "..02. ..\\..\\back.jpg",
                                              "..03. ..",     "..04. dots.jpg",
                                              "stopurls.txt", "urls.txt"};
    for (const auto& name : filesIn(folder))
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << name;
}

TEST_F(CliTest, CaptchaAnswerIsToldAfterThePageAndGives3) {
    auto a = servePage(0, {"a.jpg"});
    server.answer(
        pageTarget(0),
        TestServer::Answer{resultsPage(a), "text/html", {{"X-Yandex-Captcha", "captcha"}}});
    servePage(1, {"b.jpg"});
    CliResult result = runCli({"--pages", "2", "-q", "-o", folder, pageUrl(0)});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.err.find(kCaptchaText), std::string::npos) << result.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), "picture a.jpg"); // the page is handled as usual
    EXPECT_EQ(server.hits(pageTarget(1)), 0);                 // and the next one not asked for
}

TEST_F(CliTest, CtrlCAbandonsRunningDownloadsAndGives130) {
    StallServer stall;
    const std::string stalled = stall.url("/big.jpg");
    server.answer(pageTarget(0), TestServer::Answer{resultsPage({stalled}), "text/html", {}});
    Cli cli({"-o", folder, pageUrl(0)});
    ASSERT_TRUE(stall.waitFor([](const auto& c) { return c.requests == 1; }));
    std::error_code error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The error_code form of file_size is needed because the file may not exist yet. Interrupting
    // before the first part has landed would make the size checked below depend on timing.
    while (cli.running() && std::chrono::steady_clock::now() < deadline &&
           std::filesystem::file_size(folder + "/01.jpg", error) != StallServer::kFirstPart) {
    }
    cli.interrupt();
    CliResult result = cli.finish(10000);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_TRUE(stall.waitFor([](const auto& c) { return c.closedByClient == 1; }));
    EXPECT_EQ(std::filesystem::file_size(folder + "/01.jpg"), StallServer::kFirstPart);
    EXPECT_NE(result.err.find("handed out 1"), std::string::npos) << result.err;
}

TEST_F(CliTest, CtrlCDuringThePageFetchStartsNoDownload) {
    StallServer silent(true);
    Cli cli({"-o", folder, silent.url("/images/search?p=0&text=cats")});
    ASSERT_TRUE(silent.waitFor([](const auto& c) { return c.requests == 1; }));
    cli.interrupt();
    CliResult result = cli.finish(10000);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/stopurls.txt"));
}

TEST_F(CliTest, CtrlCWhileThePageFileIsReadGives130) {
    Cli cli({"-o", folder, "--page-file", "-"}); // standard input stays open and empty
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Until the watcher is in place, SIGINT has its default effect and would kill the program,
    // giving -1 and not 130.
    while (!cli.watchesInterrupt() && cli.running() &&
           std::chrono::steady_clock::now() < deadline) {
    }
    cli.interrupt();
    // It ends without waiting for the end of its input.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // finish() would close the input, and the end of file would end the read by itself. running()
    // leaves the pipe open, so an end seen here comes from the interrupt.
    while (cli.running() && std::chrono::steady_clock::now() < limit) {
    }
    EXPECT_FALSE(cli.running());
    EXPECT_EQ(cli.finish(1000).exitCode, 130);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
} // namespace lovidar::test
