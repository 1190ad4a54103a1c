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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "download/files.h"
#include "download/test_servers.h"

namespace lovidar::test {
namespace {

const char* const kCaptchaText =
    "Сервис поиска ответил проверкой «я не робот». Откройте адрес в браузере, пройдите "
    "проверку, скопируйте код страницы и нажмите «Закачать из буфера».";

struct CliResult {
    int exitCode = -1;
    std::string err;
};

// lovidar-cli as a child process (posix_spawn: no fork of this threaded process), with its
// standard input and standard error on pipes.
class Cli {
public:
    explicit Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argStrings{LOVIDAR_CLI_PATH};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : argStrings)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings{"no_proxy=127.0.0.1,localhost"};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 9) != "no_proxy=")
                envStrings.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        int in[2], err[2];
        [[maybe_unused]] int ok = ::pipe2(in, O_CLOEXEC) + ::pipe2(err, O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(err[1]);
        m_in = in[1];
        m_err = err[0];
    }
    ~Cli() {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            finish();
        }
        closeInput();
        if (m_err >= 0)
            ::close(m_err);
    }
    void input(const std::string& text) {
        [[maybe_unused]] ssize_t n = ::write(m_in, text.data(), text.size());
        closeInput();
    }
    void interrupt() { ::kill(m_pid, SIGINT); }
    // Whether the program has blocked SIGINT, that is, its Ctrl-C watcher is in place.
    bool watchesInterrupt() const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigBlk:"))
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
        return false;
    }
    // Whether the program still runs; takes what it has written meanwhile (up to 10 ms).
    bool running() {
        readError(10);
        return !exited(WNOHANG);
    }
    CliResult finish(int limitMs = 60000) {
        closeInput();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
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
    void closeInput() {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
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

std::string resultsPage(const std::vector<std::string>& addresses) {
    std::string page = "<html><body>\n";
    for (const auto& a : addresses)
        page += "<div class=\"serp-item\" data-bem='{\"serp-item\":{\"img_href\":\"" + a +
                "\",\"w\":800}}'></div>\n";
    return page + "</body></html>\n";
}

std::string listFile(const std::string& first, const std::vector<std::string>& lines) {
    std::string text = first + "\r\n\r\n";
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CliTest : public ::testing::Test {
protected:
    // A page at p=<page> with pictures named after `names`; answers every picture.
    std::vector<std::string> servePage(int page, const std::vector<std::string>& names) {
        std::vector<std::string> addresses;
        for (const auto& n : names) {
            server.answer("/img/" + n, pictureBytes("picture " + n));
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

    const std::vector<std::string> names{"01.jpg", "02.png", "03.jpg", "04.gif",
                                         "05.jpg", "06.jpg", "07.jpg"};
    const std::vector<std::string> sources{"a.jpg", "b.png", "c.jpg", "d.gif",
                                           "e.jpg", "f.jpg", "g.jpg"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(readFile(folder + "/" + names[i]), pictureBytes("picture " + sources[i]));
        EXPECT_EQ(server.hits("/img/" + sources[i]), 1) << sources[i];
    }
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(pageUrl(0), {}));
    EXPECT_NE(first.err.find("slot 1: finished " + folder + "/01.jpg <- " + a[0]),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("pages 1, addresses found 8, handed out 7, skipped as known 1, failed "
                             "0, from another copy 0\n"),
              std::string::npos)
        << first.err;

    const auto filesBefore = filesIn(folder);
    CliResult second = runCli({"-o", folder, "--quiet", pageUrl(0)});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(server.hits(pageTarget(0)), 2);
    for (const auto& source : sources)
        EXPECT_EQ(server.hits("/img/" + source), 1);
    EXPECT_EQ(filesIn(folder), filesBefore);
    EXPECT_EQ(second.err, "pages 1, addresses found 8, handed out 0, skipped as known 8, failed 0, "
                          "from another copy 0\n");
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
}

// A third-party host as it often is: a page gone, an error page under a 200, a busy server.
// Only pictures stay, each failure is said, and the run still counts as handled.
TEST_F(CliTest, FailedPicturesLeaveNoFileAndAreSaid) {
    auto a = servePage(0, {"a.jpg", "gone.jpg", "soft.jpg", "busy.jpg"});
    server.answerInTurn("/img/gone.jpg",
                        {TestServer::Reply(404, {"<html>404</html>", "text/html", {}})});
    server.answerInTurn("/img/soft.jpg",
                        {TestServer::Reply(200, {"<html>sorry</html>", "text/html", {}})});
    server.answerInTurn(
        "/img/busy.jpg",
        {TestServer::Reply(503, {"busy", "text/plain", {}}),
         TestServer::Reply(200, {pictureBytes("picture busy.jpg"), "image/gif", {}})});
    CliResult result = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"01.jpg", "04.jpg", "stopurls.txt", "urls.txt"}));
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(readFile(folder + "/04.jpg"), pictureBytes("picture busy.jpg"));
    EXPECT_EQ(server.hits("/img/busy.jpg"), 2);
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
    EXPECT_NE(result.err.find(" <- " + a[1] + " "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("): HTTP 404\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("): not a picture: text/html\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("handed out 4, skipped as known 0, failed 2, from another copy 0\n"),
              std::string::npos)
        << result.err;
}

TEST_F(CliTest, OnlyUrlsCollectsAddressesAndDownloadsNothing) {
    auto a = servePage(0, {"a.jpg", "b.jpg"});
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
    EXPECT_EQ(readFile(folder + "/03.jpg"), pictureBytes("picture c.jpg"));
    EXPECT_EQ(readFile(folder + "/04.jpg"), pictureBytes("picture d.jpg"));
    EXPECT_EQ(readFile(folder + "/stopurls.txt"),
              listFile(pageUrl(1), {first[0], first[1], second[0], second[1]}));
    EXPECT_NE(result.err.find("pages 2, addresses found 4, handed out 4"), std::string::npos);
}

TEST_F(CliTest, PageFileTakesThePlaceOfTheFetch) {
    auto a = servePage(7, {"a.jpg", "b.jpg"});
    const std::string page = resultsPage(a);
    const std::string pageFile = dir.path().toStdString() + "/page.html";
    writeFile(pageFile, page);
    const std::string address = server.url("/images/search?p=0&text=nowhere");

    CliResult fromFile = runCli({"--page-file", pageFile, "-o", folder, address});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("picture b.jpg"));
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(address, {}));
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(address, a));

    const std::string other = dir.path().toStdString() + "/stdin";
    Cli fromStdin({"--page-file", "-", "-o", other, address});
    fromStdin.input(page);
    CliResult result = fromStdin.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(other + "/01.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(server.totalHits(), 4); // the pictures, twice; never a page
}

TEST_F(CliTest, NamingOptions) {
    auto a = servePage(0, {"sunset.jpg"});
    CliResult result = runCli({"--keep-names", "--prefix", "cat_", "--digits", "3", "--first", "7",
                               "-q", "-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/cat_007. sunset.jpg"), pictureBytes("picture sunset.jpg"));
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
    for (const auto& args : cases) {
        CliResult result = runCli(args);
        EXPECT_EQ(result.exitCode, 64) << ::testing::PrintToString(args);
        EXPECT_NE(result.err.find("Usage: lovidar-cli [OPTIONS] [ADDRESS]"), std::string::npos);
    }
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(CliTest, FolderThatCannotBePreparedGives2) {
    servePage(0, {"a.jpg"});
    writeFile(dir.path().toStdString() + "/file", "x");
    CliResult result = runCli({"-o", dir.path().toStdString() + "/file/pics", pageUrl(0)});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Нет папки сохранения и не удалось её создать!\n"),
              std::string::npos);
    EXPECT_EQ(result.err.find("pages "), std::string::npos);
    EXPECT_EQ(server.totalHits(), 0);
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
    EXPECT_EQ(readFile(folder + "/01.jpg"),
              pictureBytes("picture a.jpg")); // the page is handled as usual
    EXPECT_EQ(server.hits(pageTarget(1)), 0); // and the next one not asked for
}

// A results page that cannot be fetched is said with its reason and ends the run with 4; a page
// cut off is still handled for what arrived of it.
TEST_F(CliTest, PageThatCannotBeFetchedIsSaidAndGives4) {
    const int listening = server.port();
    int closed = 0;
    {
        PictureServer gone;
        closed = gone.port(); // nothing listens there once it is gone
    }
    ASSERT_NE(closed, listening);
    server.answerInTurn(pageTarget(0),
                        {TestServer::Reply(503, {"<html>busy</html>", "text/html", {}})});
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed) + pageTarget(0);
    const struct {
        std::string address;
        std::string said;
    } cases[] = {
        {pageUrl(0), "results page: HTTP 503\n"},
        {refused, "results page: connection refused\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        CliResult result = runCli({"-o", folder, "--pages", "3", c.address});
        EXPECT_EQ(result.exitCode, 4) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("pages 1, addresses found 0"), std::string::npos) << result.err;
    }
    EXPECT_EQ(server.hits(pageTarget(1)), 0);

    auto a = servePage(1, {"a.jpg", "b.jpg"});
    const std::string page = resultsPage(a) + std::string(5000, ' ');
    server.answerInTurn(pageTarget(1),
                        {TestServer::Reply(200, {page, "text/html", {}}, page.size() - 3000)});
    CliResult cut = runCli({"-o", folder, "--pages", "2", pageUrl(1)});
    EXPECT_EQ(cut.exitCode, 4) << cut.err;
    EXPECT_NE(cut.err.find("results page: cut off after " + std::to_string(page.size() - 3000) +
                           " of " + std::to_string(page.size()) + " bytes\n"),
              std::string::npos)
        << cut.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("picture a.jpg"));
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("picture b.jpg"));
    EXPECT_EQ(server.hits(pageTarget(2)), 0);
}

TEST_F(CliTest, CtrlCAbandonsRunningDownloadsAndGives130) {
    StallServer stall;
    const std::string stalled = stall.url("/big.jpg");
    server.answer(pageTarget(0), TestServer::Answer{resultsPage({stalled}), "text/html", {}});
    Cli cli({"-o", folder, pageUrl(0)});
    ASSERT_TRUE(stall.waitFor([](const auto& c) { return c.requests == 1; }));
    std::error_code error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
    while (!cli.watchesInterrupt() && cli.running() &&
           std::chrono::steady_clock::now() < deadline) {
    }
    cli.interrupt();
    // It ends without waiting for the end of its input.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cli.running() && std::chrono::steady_clock::now() < limit) {
    }
    EXPECT_FALSE(cli.running());
    EXPECT_EQ(cli.finish(1000).exitCode, 130);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
} // namespace lovidar::test
