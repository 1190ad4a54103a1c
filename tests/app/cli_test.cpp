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
#include "extract/serp_state_fixture.h"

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
    EXPECT_EQ(server.hits(pageTarget(0)), 2);
    for (const auto& source : sources)
        EXPECT_EQ(server.hits("/img/" + source), 1);
    EXPECT_EQ(filesIn(folder), filesBefore);
    EXPECT_EQ(second.err, "pages 1, addresses found 8, handed out 0, skipped as known 8\n");
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
}

TEST_F(CliTest, TodaysResultsPageDownloadsTheAddressOfEachResult) {
    using testing::Result;
    auto a = servePage(0, {"a.jpg", "b.jpg", "a-copy.jpg"});
    const Result first{.id = "1", .imgHref = a[0], .dups = {{a[2], 800, 600}}};
    const Result second{.id = "2", .origUrl = a[1], .image = "//avatars.example/i?id=2"};
    server.answer(pageTarget(0),
                  TestServer::Answer{
                      testing::todayPage(testing::todayState({first, second})), "text/html", {}});
    CliResult result = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/01.jpg"), "picture a.jpg");
    EXPECT_EQ(readFile(folder + "/02.jpg"), "picture b.jpg");
    EXPECT_EQ(server.hits("/img/a-copy.jpg"), 0); // the original served
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), {a[0], a[1]}));
}

TEST_F(CliTest, AddressesWithControlBytesAreToldEscapedAndNeverRecorded) {
    auto a = servePage(0, {"a.jpg", "b.jpg"});
    const std::string crlf = server.url("/img/a%0D%0Ab.jpg");
    server.answer(pageTarget(0),
                  TestServer::Answer{
                      resultsPage({a[0], crlf, "%1B]0;PWNED%07%1B[2J", a[1]}), "text/html", {}});
    CliResult result = runCli({"-o", folder, pageUrl(0)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(pageUrl(0), a));
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"01.jpg", "02.jpg", "stopurls.txt", "urls.txt"}));
    EXPECT_EQ(server.totalHits(), 3); // the page and the two pictures
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    EXPECT_NE(result.err.find("lovidar-cli: not an image address (control bytes): " +
                              server.url("/img/a\\x0d\\x0ab.jpg") + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("lovidar-cli: not an image address (control bytes): "
                              "\\x1b]0;PWNED\\x07\\x1b[2J\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("pages 1, addresses found 2, handed out 2"), std::string::npos);

    // A second run into the same folder finds both pictures known.
    CliResult quiet = runCli({"-q", "-o", folder, pageUrl(0)});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "pages 1, addresses found 2, handed out 0, skipped as known 2\n");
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
    EXPECT_EQ(readFile(folder + "/03.jpg"), "picture c.jpg");
    EXPECT_EQ(readFile(folder + "/04.jpg"), "picture d.jpg");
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
    EXPECT_EQ(readFile(folder + "/02.jpg"), "picture b.jpg");
    EXPECT_EQ(readFile(folder + "/urls.txt"), listFile(address, {}));
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), listFile(address, a));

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
