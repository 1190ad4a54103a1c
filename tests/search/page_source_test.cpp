// The two page roads with real list files in a temporary folder and a page server on
// 127.0.0.1: the order of their effects, the page text the parser gets, and the captcha.
#include "search/page_source.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop.h"
#include "download/test_servers.h"
#include "extract/serp_state_fixture.h"
#include "lists/save_folder.h"
#include "lists/stop_list.h"
#include "lists/url_export.h"
#include "lists/url_list.h"
#include "net/http_environment.h"
#include "net/httplib_runner.h"
#include "net/raw_server.h"
#include "net/temp_dir.h"
#include "search/search_address.h"

namespace lovidar {
namespace {

using test::readFile;
using Events = std::vector<std::string>;

// GoogleTest takes ownership of the environment and runs its set-up before the first test.
// Registering it while a namespace-scope variable is initialised gets it in place before main
// starts the tests. The pointer itself is never used afterwards, hence maybe_unused.
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new test::HttpEnvironment);

// The address goes into the JSON unescaped, inside an attribute quoted with apostrophes. A double
// quote, backslash or apostrophe in it would therefore end the string or the attribute early.
// Percent escapes pass through as they are, which lets cases feed encoded bytes to the parser.
std::string resultBlock(const std::string& address) {
    return "<div data-bem='{\"serp-item\":{\"img_href\":\"" + address + "\"}}'></div>";
}

// These constants are initialised from top to bottom, so kPage has to stay below kA and kB, which
// it copies.
const std::string kA = "https://img.example/a.jpg";
const std::string kB = "https://img.example/b%20c.jpg";
// kB as the list and the log hold it, with %20 turned into a space. Expectations about listed
// entries use this form, never kB.
const std::string kBDecoded = "https://img.example/b c.jpg";
// The run of 1200 spaces puts 1233 bytes in front of the first result block. That makes the page
// longer than the 1025 bytes that pageFetchSteps expects as the first count, so a count in
// mid-page is seen before the total.
const std::string kPage = "<html><title>\xD0\x9A\xD0\xBE\xD1\x82\xD0\xB8\xD0\xBA\xD0\xB8</title>" +
                          std::string(1200, ' ') + resultBlock(kA) + resultBlock(kB) + "</html>";

// Every collaborator writes what happens to it into one log.
class Recorder : public PageDebugView,
                 public PageFetchLamp,
                 public ClipboardReader,
                 public UrlListView {
public:
    void startRun(const std::string& text) override { log.push_back("debug startRun " + text); }
    // The entry is logged before the hook runs, so a hook sees the log with its own count already
    // in it. Calling an empty std::function would throw, hence the test for tests that set none.
    void showByteCount(std::uint64_t total) override {
        log.push_back("debug bytes " + std::to_string(total));
        if (onBytes) {
            onBytes(total);
        }
    }
    void showPageText(const std::string& text) override { log.push_back("debug page " + text); }
    void setLit(bool lit) override { log.push_back(lit ? "lamp on" : "lamp off"); }
    // Reading is logged as well as answered, so a test can tell a road that stopped before the
    // clipboard from one that found it empty.
    std::string text() override {
        log.push_back("clipboard read");
        return clipboard;
    }
    void entryAdded(int, const std::string& text) override { log.push_back("list add " + text); }
    void cleared() override { log.push_back("list cleared"); }
    // Selection changes leave no entry, so the expected logs need not allow for them.
    void selectionChanged(int) override {}

    // One vector for all four roles is what makes the order between collaborators comparable. It
    // has no lock, so entries must not be written by two threads at once; the background test
    // makes its takeFetchNews calls on its own thread for this reason.
    Events log;
    std::string clipboard;
    std::function<void(std::uint64_t)> onBytes;
};

// The calls of takeFetchNews that a background fetch asks for, made when the test takes them.
class NewsCalls {
public:
    // Only counts the request and wakes the waiter, so the fetch's thread never touches the log.
    // The lock is released before notify_one, which lets the woken thread take it at once.
    void ask() {
        {
            std::lock_guard lock(m_lock);
            ++m_asked;
        }
        m_changed.notify_one();
    }
    // Waits for the next call asked for; false when none comes (a failing test's guard).
    bool next() {
        // The predicate covers requests that came before the wait began and wake-ups without a
        // request. With m_asked at 2, two calls of next return true without waiting and a third
        // waits up to 20 seconds.
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_asked > 0; }))
            return false;
        --m_asked;
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Requests not yet taken. A counter rather than a flag, so that two requests in quick
    // succession give two calls. It cannot fall below zero, since next lowers it only after seeing
    // it positive.
    int m_asked = 0;
};

// GoogleTest builds a new fixture for each test, so the log, the list, the folder and the server
// start fresh. Within a test they carry over from one road to the next, which the tests with
// several fetches have to allow for.
class PageSourceTest : public ::testing::Test {
protected:
    PageSourceTest() {
        // The list's events reach the same log as the source's other effects, which places each
        // added address between the dispatcher's steps.
        m_urlList.setView(&m_recorder);
        m_saveFolder.setProblemReport(
            [this](const FolderProblem&) { m_recorder.log.push_back("no save folder"); });
        m_server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPage, "text/html; charset=utf-8");
        });
        // The body is the ordinary results page, without any captcha wording, so only the header
        // can mark this answer as the check.
        m_server.Get("/captcha", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Yandex-Captcha", "captcha");
            res.set_content(kPage, "text/html");
        });
        // A page of other routes: the test sets it before fetching.
        m_server.Get("/set", [this](const httplib::Request&, httplib::Response& res) {
            // m_setPage is read when the request arrives, not when the route is registered, so a
            // test can change it between fetches.
            res.set_content(m_setPage, "text/html");
        });
        // The captured group keeps its leading slash: /to/showcaptcha redirects to /showcaptcha
        // with a query behind it. The query checks that the final address is recognised with
        // parameters too.
        m_server.Get(R"(/to(/.*))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(req.matches[1].str() + "?retpath=%2Fimages%2Fsearch");
        });
        // All three targets answer with the same neutral body, without addresses or captcha
        // wording. A difference in the verdict can then come only from the path the redirect ended
        // at.
        m_server.Get(R"(/(showcaptcha|checkcaptcha|elsewhere))",
                     [](const httplib::Request&, httplib::Response& res) {
                         res.set_content("<html><body>one moment</body></html>", "text/html");
                     });
    }

    // The steps of processing kPage, after its bytes have been counted.
    Events pageSteps(bool urlOnly = false) const {
        // The page text is shown first and the dispatcher is reset before the first address enters
        // the list; urls.txt is stamped after the last. The download run starts at the end, when
        // the list is complete, and is left out when only addresses are wanted.
        Events steps{"debug page " + kPage, "dispatcher resetRun", "list add " + kA,
                     "list add " + kBDecoded, "urls.txt stamped"};
        if (!urlOnly) {
            steps.push_back("dispatcher startRun");
        }
        return steps;
    }
    // Three counts are expected for one fetch: the first at 1025 bytes, one at the full size, and
    // the full size again once the attempt has ended.
    Events pageFetchSteps(bool urlOnly = false) const {
        const std::string size = std::to_string(kPage.size());
        Events steps{"debug bytes 1025", "debug bytes " + size, "debug bytes " + size};
        const Events rest = pageSteps(urlOnly);
        steps.insert(steps.end(), rest.begin(), rest.end());
        return steps;
    }
    // The address road clears the list and the clipboard road does not, which is what clearsList
    // tells apart. The save folder callback is asked twice in a run that goes ahead, but just once
    // when the folder turns out to be missing.
    Events runStart(bool clearsList) const {
        Events steps{"debug startRun " + m_address.text()};
        if (clearsList) {
            steps.push_back("list cleared");
        }
        steps.insert(steps.end(), {"folder read", "folder read"});
        return steps;
    }
    // Flattens the parts in the order given, so a test can mix helper results with literal steps
    // and compare the whole log at once. A missing, extra or moved step then fails the comparison.
    static Events join(std::initializer_list<Events> parts) {
        Events all;
        for (const Events& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
    std::string listFile(const char* name) const { return readFile(m_folder + "/" + name); }
    // Every index is below count(), so the entry exists and can be dereferenced without a check.
    std::vector<std::string> urlListEntries() const {
        std::vector<std::string> entries;
        for (int i = 0; i < m_urlList.count(); ++i) {
            entries.push_back(*m_urlList.entryAt(i));
        }
        return entries;
    }

    // Members are initialised in the order they are declared, and several here use earlier ones:
    // the folder path needs m_dir, m_saveFolder needs the stop list and the export, and m_source
    // needs nearly all above it. Reordering them would hand out objects not yet built.
    test::TempDir m_dir;
    // Read through m_saveFolder's callback at each call, so a test can empty it after construction
    // and the next road sees the change.
    std::string m_folder = m_dir.file("pictures");
    bool m_urlOnly = false;
    Recorder m_recorder;
    NewsCalls m_newsCalls; // outlives the source, whose fetch may ask until it has gone
    SearchAddress m_address{"127.0.0.1"};
    UrlList m_urlList;
    StopList m_stopList{[this] { return m_address.text(); }};
    // The log entry marks the moment the export asks for the search address. It says nothing about
    // how many addresses are then written.
    UrlExport m_urlExport{[this] {
        m_recorder.log.push_back("urls.txt stamped");
        return m_address.text();
    }};
    SaveFolder m_saveFolder{[this] {
                                m_recorder.log.push_back("folder read");
                                return m_folder;
                            },
                            m_stopList, m_urlExport};
    // The roads' steps are the same in every code page: UTF-8 lets the cases read alike on
    // every system; one case below converts to Windows-1251.
    PageSource::Parts parts(std::string_view codePage) {
        // The recorder is passed three times, as debug view, lamp and clipboard; its fourth role,
        // the list's view, is set in the constructor. The lambda reads m_urlOnly at each call, so
        // tests may switch it after the source exists. codePage is a view, and callers pass
        // literals, which last for the whole program.
        return {m_address,
                m_urlList,
                m_saveFolder,
                m_urlExport,
                m_recorder,
                m_recorder,
                m_recorder,
                [this] { return m_urlOnly; },
                [this] { m_recorder.log.push_back("dispatcher resetRun"); },
                [this] { m_recorder.log.push_back("dispatcher startRun"); },
                codePage};
    }
    PageSource m_source{parts("UTF-8")};
    std::string m_setPage;
    httplib::Server m_server;
    // Declared after m_server and therefore destroyed before it, so the runner never outlives the
    // server it was given.
    test::HttplibRunner m_runner{m_server};
};

// The complete foreground sequence: the lamp is lit after the folder has been read and goes out
// after the download run is started, so it covers the handling of the page as well as its
// transfer.
TEST_F(PageSourceTest, AddressRoadRunsItsStepsInOrder) {
    m_address.userEdited(m_runner.address("/page"));
    m_source.fetchByAddress();
    EXPECT_EQ(m_recorder.log, join({runStart(true), {"lamp on"}, pageFetchSteps(), {"lamp off"}}));
    EXPECT_EQ(urlListEntries(), (std::vector<std::string>{kA, kBDecoded}));
    // With downloads wanted, urls.txt holds just the search address and an empty line; the found
    // addresses are in the list alone. The URL-only test below shows the other form.
    EXPECT_EQ(listFile("urls.txt"), m_address.text() + "\r\n\r\n");
    EXPECT_FALSE(m_source.lastPageWasCaptcha());
}

// Differs from the full run in two places: the last dispatcher step is missing from the log, and
// the found addresses follow the heading in urls.txt, in their decoded form.
TEST_F(PageSourceTest, UrlOnlyCollectsTheAddressesAndStartsNoDownload) {
    m_urlOnly = true;
    m_address.userEdited(m_runner.address("/page"));
    m_source.fetchByAddress();
    EXPECT_EQ(m_recorder.log,
              join({runStart(true), {"lamp on"}, pageFetchSteps(true), {"lamp off"}}));
    EXPECT_EQ(listFile("urls.txt"),
              m_address.text() + "\r\n\r\n" + kA + "\r\n" + kBDecoded + "\r\n");
}

TEST_F(PageSourceTest, PageTextEndsAtNulAndKeepsCyrillicWithStrayBytesReplaced) {
    // The byte 0xFF can never occur in valid UTF-8, so it has to come out as the replacement
    // character, EF BF BD. The NUL is added as a std::string of length one, because a literal
    // would be cut off at it.
    const std::string body =
        "\xD0\x9A\xD0\xBE\xD1\x82 \xFF " + resultBlock(kA) + std::string(1, '\0') + resultBlock(kB);
    // The raw server sends the bytes as given, and the announced length covers the part behind the
    // NUL. The second block therefore does arrive, and its absence from the list shows that the
    // text was cut after the transfer.
    test::RawServer server([&](int socket) {
        test::readRequestHead(socket);
        test::sendAll(socket, test::responseHead(200, body.size()) + body);
    });
    m_address.userEdited(server.address("/nul"));
    m_source.fetchByAddress();
    const std::string text = "\xD0\x9A\xD0\xBE\xD1\x82 \xEF\xBF\xBD " + resultBlock(kA);
    const Events& log = m_recorder.log;
    EXPECT_NE(std::find(log.begin(), log.end(), "debug page " + text), log.end());
    EXPECT_EQ(urlListEntries(), std::vector<std::string>{kA});
}

TEST_F(PageSourceTest, NoResponseOnlyLightsTheLampAndPutsItOut) {
    // Nothing is expected to listen on port 1, so the connection is refused at once. The list has
    // been cleared by then, but without a response no page is shown and the dispatcher is neither
    // reset nor started.
    m_address.userEdited("http://127.0.0.1:1/refused");
    m_source.fetchByAddress();
    EXPECT_EQ(m_recorder.log, join({runStart(true), {"lamp on", "lamp off"}}));
    EXPECT_EQ(m_urlList.count(), 0);
    EXPECT_EQ(listFile("urls.txt"), ""); // opened, not yet written
}

TEST_F(PageSourceTest, MissingSaveFolderEndsBothRoadsBeforeAnyFetch) {
    // An empty path from the callback stands for a folder that was never chosen. The clipboard is
    // filled all the same, so that the missing "clipboard read" entry shows the road ended before
    // looking at it.
    m_folder = "";
    m_address.userEdited(m_runner.address("/page"));
    m_recorder.clipboard = kPage;
    m_source.fetchByAddress();
    m_source.takeFromClipboard();
    const std::string start = "debug startRun " + m_address.text();
    EXPECT_EQ(m_recorder.log, (Events{start, "list cleared", "folder read", "no save folder", start,
                                      "folder read", "no save folder"}));
}

TEST_F(PageSourceTest, ClipboardRoadAddsToTheListWithoutLampOrByteCounts) {
    m_recorder.clipboard = kPage;
    m_source.takeFromClipboard();
    EXPECT_EQ(m_recorder.log, join({runStart(false), {"clipboard read"}, pageSteps()}));
    // A new list already holds "_123". The clipboard road leaves it in place and adds behind it,
    // while the address road's clearing removes it; this is why the expected entries of the two
    // roads differ.
    EXPECT_EQ(urlListEntries(), (std::vector<std::string>{"_123", kA, kBDecoded}));
}

// An empty text takes the same path as a page without results: the dispatcher is still reset and
// started and urls.txt stamped, and the list keeps what it had.
TEST_F(PageSourceTest, EmptyClipboardStillProcessesAnEmptyPage) {
    m_source.takeFromClipboard();
    EXPECT_EQ(m_recorder.log, join({runStart(false),
                                    {"clipboard read", "debug page ", "dispatcher resetRun",
                                     "urls.txt stamped", "dispatcher startRun"}}));
    EXPECT_EQ(urlListEntries(), std::vector<std::string>{"_123"});
}

// In the background the road returns at once with the lamp lit; the byte counts and the page
// are taken when the fetch asks, and every road asked for until the page is handled is ignored.
TEST_F(PageSourceTest, BackgroundFetchHandsThePageBackAndIgnoresRoadsMeanwhile) {
    m_address.userEdited(m_runner.address("/page"));
    // An address that occurs nowhere in kPage, so it would stand out in the list if one of the
    // ignored roads were processed after all.
    m_recorder.clipboard = resultBlock("https://img.example/clipboard.jpg");
    m_source.setFetchInBackground([this] { m_newsCalls.ask(); });
    int ended = 0;
    m_source.setAddressRoadEnded([&ended] { ++ended; });
    m_source.fetchByAddress();
    // The source counts as fetching until the page has been handled, not merely until its bytes
    // are in. No news has been taken yet, so this holds however quickly the server answers.
    EXPECT_TRUE(m_source.fetching());
    m_source.fetchByAddress();
    m_source.takeFromClipboard();
    m_source.takePageText(m_recorder.clipboard);
    // The three calls left no trace, not even a second "debug startRun". Comparing here is free of
    // timing, because counts and page enter the log only through takeFetchNews, which has not been
    // called.
    EXPECT_EQ(m_recorder.log, join({runStart(true), {"lamp on"}}));
    // Each request is answered with one call. The loop ends when the road reports its end, or
    // after 20 seconds without a request, in which case the assertion below stops the test.
    while (ended == 0 && m_newsCalls.next()) {
        m_source.takeFetchNews();
    }
    ASSERT_EQ(ended, 1);
    EXPECT_FALSE(m_source.fetching());
    // However many counts were shown, the last is the whole page's, before the page is handled.
    Events counts;
    // How many counts are shown depends on timing, so they are split off and judged by their last
    // value alone. The remaining entries must match exactly.
    Events rest;
    for (const std::string& e : m_recorder.log) {
        (e.starts_with("debug bytes ") ? counts : rest).push_back(e);
    }
    // Has to stop the test when it fails, since back() on an empty vector is undefined.
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), "debug bytes " + std::to_string(kPage.size()));
    const Events& log = m_recorder.log;
    // Looks from the page entry to the end of the log for late counts. Without a page entry the
    // range would be empty and the check would pass, but the comparison of rest that follows would
    // then fail.
    EXPECT_TRUE(std::none_of(std::find(log.begin(), log.end(), "debug page " + kPage), log.end(),
                             [](const std::string& e) { return e.starts_with("debug bytes "); }));
    EXPECT_EQ(rest, join({runStart(true), {"lamp on"}, pageSteps(), {"lamp off"}}));
    EXPECT_EQ(urlListEntries(), (std::vector<std::string>{kA, kBDecoded}));
}

TEST_F(PageSourceTest, TellsWhenThePageWasTheCaptchaCheck) {
    m_address.userEdited(m_runner.address("/captcha"));
    m_source.fetchByAddress();
    EXPECT_TRUE(m_source.lastPageWasCaptcha());
    EXPECT_EQ(urlListEntries(), (std::vector<std::string>{kA, kBDecoded})); // processed as usual

    // An ordinary page has to take the verdict back, since it describes the latest page and not
    // the whole session.
    m_address.userEdited(m_runner.address("/page"));
    m_source.fetchByAddress();
    EXPECT_FALSE(m_source.lastPageWasCaptcha());

    // Pasted text has neither header nor final address, so here the form in the text must be
    // enough.
    m_recorder.clipboard = "<form class=\"form__captcha\" action=\"/checkcaptcha\"></form>";
    m_source.takeFromClipboard();
    EXPECT_TRUE(m_source.lastPageWasCaptcha());

    m_recorder.clipboard = kPage;
    m_source.takeFromClipboard();
    EXPECT_FALSE(m_source.lastPageWasCaptcha());
}

// A redirect that ends at the check decides by itself. Wording in the page counts only when the
// page gave no addresses, because titles and snippets of real results may talk of captchas too.
TEST_F(PageSourceTest, CaptchaByTheCheckAddressOrBySignsOnAPageWithoutAddresses) {
    using testing::Result;
    const std::string smartCaptcha =
        R"(<html><body><div class="SmartCaptcha"><form id="checkbox-captcha-form">)"
        "<p>Подтвердите, что запросы отправляли вы, а не робот</p></form></div></body></html>";
    const std::string oldWithSnippet =
        "<p>How showcaptcha works: SmartCaptcha, Вы не робот?</p>" + kPage;
    Result talking{.id = "r1", .origUrl = "https://img.example/robot.jpg"};
    // The captcha link and class stand behind a readable state with one result. That one address
    // outweighs them both.
    const std::string todayWithSnippet =
        testing::todayPage(testing::todayState({talking})) +
        R"(<a href="/showcaptcha?x">Вы не робот</a><div class="CheckboxCaptcha">)";
    const struct {
        const char* what;
        std::string path;
        std::string page; // served at /set
        bool captcha;
        std::size_t addresses;
    } cases[] = {
        {"redirected to the check without the header", "/to/showcaptcha", "", true, 0},
        {"redirected to the check's answer", "/to/checkcaptcha", "", true, 0},
        {"redirected elsewhere", "/to/elsewhere", "", false, 0},
        {"a captcha page of today", "/set", smartCaptcha, true, 0},
        {"a results page whose snippets talk of captchas", "/set", oldWithSnippet, false, 2},
        {"today's results page likewise", "/set", todayWithSnippet, false, 1},
    };
    for (const auto& c : cases) {
        m_setPage = c.page;
        m_address.userEdited(m_runner.address(c.path));
        m_source.fetchByAddress();
        EXPECT_EQ(m_source.lastPageWasCaptcha(), c.captcha) << c.what;
        // The address road clears the list before each fetch, so the count belongs to this case
        // alone and "_123" is not in it.
        EXPECT_EQ(static_cast<std::size_t>(m_urlList.count()), c.addresses) << c.what;
    }
    // The page text of a captcha check is also recognised when pasted.
    m_recorder.clipboard = smartCaptcha;
    m_source.takeFromClipboard();
    EXPECT_TRUE(m_source.lastPageWasCaptcha());
}

TEST_F(PageSourceTest, TodaysPageListsAddressesWithTheirAlternatesBeside) {
    using testing::Result;
    m_urlOnly = true;
    // The result has three sources for one picture. The main address is listed, and the duplicate
    // and then the service's own image become its alternates; the latter has no scheme and is
    // given https.
    const Result first{.id = "1",
                       .imgHref = "https://img.example/1.jpg",
                       .dups = {{"https://dup.example/1.jpg", 800, 600}},
                       .image = "//avatars.mds.yandex.net/i?id=1"};
    const Result second{.id = "2", .origUrl = "https://img.example/2.jpg"};
    // The second argument sets the order of the results. It names 2 before 1, the reverse of how
    // they are passed, so the list must follow it.
    m_recorder.clipboard = testing::todayPage(testing::todayState({first, second}, R"(["2","1"])"));
    m_source.takeFromClipboard();
    EXPECT_EQ(urlListEntries(), (std::vector<std::string>{"_123", "https://img.example/2.jpg",
                                                          "https://img.example/1.jpg"}));
    // Alternates share the list's indexes. "_123" takes index 0, so result 2 is at 1, with nothing
    // beside it, and result 1 is at 2.
    EXPECT_TRUE(m_urlList.alternates().at(1).empty());
    EXPECT_EQ(m_urlList.alternates().at(2),
              (std::vector<std::string>{"https://dup.example/1.jpg",
                                        "https://avatars.mds.yandex.net/i?id=1"}));
    // Only the addresses go into urls.txt.
    EXPECT_EQ(listFile("urls.txt"), m_address.text() + "\r\n\r\nhttps://img.example/2.jpg\r\n" +
                                        "https://img.example/1.jpg\r\n");
}

// A search by picture's page: its results, or the copies of the searched picture; a state that
// cannot be read is told only when the page yielded nothing and is no captcha.
TEST_F(PageSourceTest, WhatAPageYieldsAndAStateThatCannotBeRead) {
    m_urlOnly = true;
    const std::string byPicture = testing::todayPage(
        testing::byPictureState({{"https://img.example/like.jpg", "//t/like"}},
                                {{"https://img.example/same.jpg", 800, 600, "//t/same"}}));
    // Once the entities are decoded, the value after the colon is a bare x, which is not JSON. The
    // offset expected for it counts in the page text with its entities: x is at 37 there, though
    // it would be at 12 in the decoded state. The broken piece leads the page, so its offset is
    // the page's too.
    const std::string broken = R"(<i data-state="{&quot;serpList&quot;:x}">)";
    const struct {
        const char* what;
        PageSource::Yield yield;
        std::string page;
        std::vector<std::string> listed;
        std::optional<std::size_t> unreadableAt;
        bool captcha = false;
    } cases[] = {
        {"results", PageSource::Yield::Results, byPicture, {"https://img.example/like.jpg"}, {}},
        // The copy, then the service's thumbnail of it as a result of its own.
        {"copies",
         PageSource::Yield::SearchedPictureCopies,
         byPicture,
         {"https://img.example/same.jpg", "https://t/same"},
         {}},
        {"a state that is no JSON",
         PageSource::Yield::Results,
         broken + byPicture.substr(0, 900),
         {},
         broken.find('x')},
        {"beside a state that is read",
         PageSource::Yield::Results,
         broken + byPicture,
         {"https://img.example/like.jpg"},
         {}},
        {"on a captcha page",
         PageSource::Yield::Results,
         broken + "<div class=\"CheckboxCaptcha\">",
         {},
         {},
         true},
        {"nothing beside the empty list",
         PageSource::Yield::Results,
         testing::todayPage(testing::byPictureState({}, {})),
         {},
         {}},
    };
    for (const auto& c : cases) {
        // The clipboard road only adds, so without this the entries of earlier cases, and "_123"
        // in the first, would be compared as well.
        m_urlList.clear();
        m_source.setYield(c.yield);
        m_recorder.clipboard = c.page;
        m_source.takeFromClipboard();
        std::vector<std::string> listed = urlListEntries();
        EXPECT_EQ(listed, c.listed) << c.what;
        // Most rows leave the expected offset empty, which demands that none is reported: a page
        // that yielded something, a captcha and a readable but empty state must all stay silent.
        EXPECT_EQ(m_source.lastStateUnreadableAt(), c.unreadableAt) << c.what;
        EXPECT_EQ(m_source.lastPageWasCaptcha(), c.captcha) << c.what;
    }
}

TEST_F(PageSourceTest, AddressesWithControlBytesAreKeptApartForTheLatestPage) {
    m_urlOnly = true;
    // The first address decodes to one with a carriage return and line feed, which would break a
    // line of urls.txt in two; the last holds escape and bell characters. The ordinary address
    // between them shows that a rejected one does not stop the reading.
    m_recorder.clipboard = resultBlock("https://h/a%0D%0Ab.jpg") + resultBlock(kA) +
                           resultBlock("%1B]0;PWNED%07%1B[2J");
    m_source.takeFromClipboard();
    EXPECT_EQ(urlListEntries(), (std::vector<std::string>{"_123", kA}));
    EXPECT_EQ(m_source.rejectedAddresses(),
              (std::vector<std::string>{"https://h/a\r\nb.jpg", "\x1b]0;PWNED\a\x1b[2J"}));
    EXPECT_EQ(listFile("urls.txt"), m_address.text() + "\r\n\r\n" + kA + "\r\n");

    // Rejected addresses are replaced with each page and do not pile up, unlike the list, which
    // keeps growing on this road.
    m_recorder.clipboard = resultBlock(kA);
    m_source.takeFromClipboard();
    EXPECT_TRUE(m_source.rejectedAddresses().empty());
}

// A page of today in UTF-8 whose titles are Cyrillic, Arabic and emoji and whose addresses
// hold Cyrillic path parts, raw, \u-escaped and as HTML entities, read with Windows-1251 as the
// tool's code page: the state is read whole, the addresses come in that code page, and what it
// lacks is percent-encoded as UTF-8. The old layout's blocks are read in the page text as ever.
TEST_F(PageSourceTest, TodaysPageInAnyScriptIsReadWholeWithWindows1251) {
    using testing::Result;
    const std::string cats = "\xD0\xBA\xD0\xBE\xD1\x82\xD1\x8B"; // "коты" in UTF-8
    const Result russian{.id = "ru",
                         .origUrl = "https://img.example/" + cats + "/1.jpg",
                         .dups = {{"https://dup.example/" + cats + ".jpg", 800, 600}}};
    const Result escaped{.id = "esc", .imgHref = "https://img.example/\\u043a\\u043e\\u0442.jpg"};
    const Result emoji{.id = "cat", .origUrl = "https://img.example/\xF0\x9F\x90\xB1.png"};
    const Result entity{.id = "ent", .origUrl = "https://img.example/ENTITY.gif"};
    std::string state = testing::todayState({russian, escaped, emoji, entity});
    const std::string titles[] = {"\xD0\xA0\xD1\x8B\xD0\xB6\xD0\xB8\xD0\xB9 " + cats,
                                  "\xD9\x82\xD8\xB7\xD8\xA9", "\xF0\x9F\x98\xBA " + cats,
                                  "\\u0645\\u0642"};
    // Each pass replaces the first "Cats" title still left, so the four titles go to the four
    // results in order. The 14 is the length of the searched text, quotes and colon included.
    for (const std::string& title : titles)
        state.replace(state.find("\"title\":\"Cats\""), 14, "\"title\":\"" + title + "\"");
    std::string page = testing::todayPage(state);
    // The entities are put in after the page is built, so they stand in it exactly as written. One
    // is decimal and one hexadecimal: 1082 is к and 43E is о, which gives the bytes EA EE below.
    page.replace(page.find("ENTITY"), 6, "&#1082;&#x43E;");
    // A second source with its own code page, working on the fixture's list, folder and log.
    PageSource source{parts("CP1251")};
    m_urlOnly = true;
    m_recorder.clipboard = page;
    source.takeFromClipboard();

    // The same four letters in Windows-1251, one byte each where UTF-8 takes two.
    const std::string catsAnsi = "\xEA\xEE\xF2\xFB";
    EXPECT_EQ(urlListEntries(),
              (std::vector<std::string>{"_123", "https://img.example/" + catsAnsi + "/1.jpg",
                                        "https://img.example/\xEA\xEE\xF2.jpg",
                                        "https://img.example/%F0%9F%90%B1.png",
                                        "https://img.example/\xEA\xEE.gif"}));
    // Alternates go through the same conversion as the main addresses.
    EXPECT_EQ(m_urlList.alternates().at(1),
              std::vector<std::string>{"https://dup.example/" + catsAnsi + ".jpg"});
    // The sizes the state gives come under the addresses as the list holds them; the titles stay
    // UTF-8, whatever their script.
    const std::optional<ListedSize> dupSize =
        m_urlList.sizes().at("https://dup.example/" + catsAnsi + ".jpg");
    // Stops the test if no size was recorded, before the value is dereferenced.
    ASSERT_TRUE(dupSize);
    EXPECT_EQ(dupSize->width, 800);
    EXPECT_EQ(dupSize->height, 600);
    EXPECT_EQ(m_urlList.sourceAt(1).title, titles[0]);
    EXPECT_EQ(m_urlList.sourceAt(3).title, titles[2]);
    EXPECT_EQ(listFile("urls.txt"), m_address.text() + "\r\n\r\nhttps://img.example/" + catsAnsi +
                                        "/1.jpg\r\nhttps://img.example/\xEA\xEE\xF2.jpg\r\n"
                                        "https://img.example/%F0%9F%90%B1.png\r\n"
                                        "https://img.example/\xEA\xEE.gif\r\n");
    // The page text as shown: Windows-1251, "?" for what it lacks.
    const Events& log = m_recorder.log;
    const auto shown = std::find_if(
        log.begin(), log.end(), [](const std::string& e) { return e.starts_with("debug page "); });
    ASSERT_NE(shown, log.end());
    EXPECT_NE(shown->find("title&quot;:&quot;\xD0\xFB\xE6\xE8\xE9 " + catsAnsi + "&quot;"),
              std::string::npos);
    // The Arabic title has three letters of two bytes each and shows as three question marks, so
    // replacement works by character and not by byte. The four-byte emoji in the next check gives
    // a single one.
    EXPECT_NE(shown->find("title&quot;:&quot;???&quot;"), std::string::npos);
    EXPECT_NE(shown->find("title&quot;:&quot;? " + catsAnsi + "&quot;"), std::string::npos);

    // The old layout: its blocks are read in the page text, percent-decoded byte for byte.
    m_recorder.clipboard =
        "<title>" + cats + "</title>" + resultBlock("https://img.example/%D0%BA" + cats + ".jpg");
    // The two ways of writing к part here. The raw letters are converted with the page text and
    // become single bytes, while %D0%BA is decoded afterwards and stays the two bytes D0 BA.
    source.takeFromClipboard();
    EXPECT_EQ(*m_urlList.entryAt(m_urlList.count() - 1),
              "https://img.example/\xD0\xBA" + catsAnsi + ".jpg");
}

// lovidar-cli's rule: a results page that fails in passing is asked for again, and only the
// last attempt's page is processed; the lamp stays lit throughout.
TEST_F(PageSourceTest, PassingFailureIsFetchedAgainAndOnlyTheLastPageProcessed) {
    using Reply = test::TestServer::Reply;
    using namespace std::chrono_literals;
    // Two pauses allow two repeats, so at most three requests, as the row with 503 every time
    // counts. They are kept to milliseconds because the test really waits for them.
    m_source.setRetryRule(RetryRule{{10ms, 30ms}});
    const test::TestServer::Answer page{kPage, "text/html", {}};
    const test::TestServer::Answer busy{"busy", "text/html", {}};
    // The server asks for an hour's wait, far beyond the pauses above. The row using this answer
    // expects the source to give up after one request.
    const test::TestServer::Answer longBusy{"busy", "text/html", {{"Retry-After", "3600"}}};
    // A row with one reply relies on the server giving it again for each further request. Where
    // the attempts end in failure, the error page's text is still processed, and the failure is
    // reported beside it.
    const struct {
        const char* what;
        std::vector<Reply> replies;
        int requests;
        std::string processed; // the page text processed
        std::string failure;
    } cases[] = {
        {"503, then the page", {Reply(503, busy), Reply(200, page)}, 2, kPage, ""},
        {"cut off, then the page",
         {Reply(200, page, kPage.size() / 2), Reply(200, page)},
         2,
         kPage,
         ""},
        {"503 every time", {Reply(503, busy)}, 3, "busy", "HTTP 503"},
        {"503 for an hour", {Reply(503, longBusy)}, 1, "busy", "HTTP 503"},
        {"not found", {Reply(404, busy)}, 1, "busy", "HTTP 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::PictureServer server;
        server.answerInTurn("/page", c.replies);
        m_address.userEdited(server.url("/page"));
        // The log carries over between cases, and the counts below are for a single fetch.
        m_recorder.log.clear();
        int notices = 0;
        m_source.setRetryNotice([&](const HttpOutcome&, std::chrono::milliseconds) { ++notices; });
        m_source.fetchByAddress();
        EXPECT_EQ(server.hits("/page"), c.requests);
        // A notice comes before each repeat and not before the first request, so three requests
        // give two notices.
        EXPECT_EQ(notices, c.requests - 1);
        const Events& log = m_recorder.log;
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& e) { return e.starts_with("debug page "); }),
                  1);
        EXPECT_NE(std::find(log.begin(), log.end(), "debug page " + c.processed), log.end());
        EXPECT_EQ(std::count(log.begin(), log.end(), "lamp on"), 1);
        EXPECT_EQ(log.back(), "lamp off");
        const auto& failure = m_source.lastFetchFailure();
        EXPECT_EQ(failure ? describeFailure(*failure) : "", c.failure);
    }

    // The window keeps a single try.
    m_source.setRetryRule(std::nullopt);
    test::PictureServer server;
    server.answerInTurn("/page", {Reply(503, busy), Reply(200, page)});
    m_address.userEdited(server.url("/page"));
    m_source.fetchByAddress();
    EXPECT_EQ(server.hits("/page"), 1);
}

TEST_F(PageSourceTest, AbortEndsThePauseBeforeTheNextAttempt) {
    using namespace std::chrono_literals;
    // Pauses this long make the outcome plain: the fetch can return soon only if the abort cuts
    // the first one short.
    m_source.setRetryRule(RetryRule{{60s, 60s}});
    test::PictureServer server;
    server.answerInTurn("/page", {test::TestServer::Reply(503, {"busy", "text/html", {}})});
    m_address.userEdited(server.url("/page"));
    // The progress notice that repeats the total comes once the attempt has ended.
    std::promise<void> attemptEnded;
    int notices = 0;
    m_recorder.onBytes = [&](std::uint64_t) {
        // Compared for equality because a promise may be fulfilled once only; a third notice with
        // ">=" would throw.
        if (++notices == 2) {
            attemptEnded.set_value();
        }
    };
    // fetchByAddress blocks the test's thread, so the abort needs one of its own. It may arrive
    // just before the pause begins as well as during it, and has to prevent the next attempt in
    // both cases.
    std::thread aborter([&] {
        attemptEnded.get_future().wait();
        m_source.abortFetch();
    });
    // A pause of a minute that the abort did not end would run into the test's time-out.
    m_source.fetchByAddress();
    // A std::thread destroyed without being joined ends the program, and this one uses the promise
    // and the source by reference.
    aborter.join();
    EXPECT_EQ(server.hits("/page"), 1);
    EXPECT_EQ(m_recorder.log.back(), "lamp off");
}

} // namespace
} // namespace lovidar
