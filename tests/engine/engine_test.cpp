// The engine's wiring: the page road drives the dispatcher and the slots, the fields are read
// through their sources, the save folder field resets the counter, a halt starts nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "download/event_loop.h"
#include "download/files.h"
#include "download/test_servers.h"
#include "engine/engine.h"
#include "lists/read_only_file.h"

namespace lovidar::test {
namespace {

class Recorder : public ShellOpener,
                 public ClipboardReader,
                 public PageDebugView,
                 public PageFetchLamp {
public:
    void open(const std::string& address) override { log("open " + address); }
    std::string text() override { return clipboard; }
    void startRun(const std::string& address) override { log("debug start " + address); }
    void showByteCount(std::uint64_t) override {}
    void showPageText(const std::string&) override { log("debug page"); }
    void setLit(bool lit) override { log(lit ? "lamp on" : "lamp off"); }

    void log(std::string line) { events.push_back(std::move(line)); }
    std::vector<std::string> events;
    std::string clipboard;
};

std::string page(const std::vector<std::string>& addresses) {
    std::string text;
    for (const auto& a : addresses)
        text += "<i data-bem='{\"serp-item\":{\"img_href\":\"" + a + "\"}}'></i>\n";
    return text;
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        ensureApp();
        fields.saveFolder = [this] { return folder; };
        fields.prefix = [] { return std::string(); };
        fields.digitCount = [] { return std::string("2"); };
        fields.startNumber = [this] { return startNumber; };
        fields.onlyUrls = [this] { return onlyUrls; };
        fields.keepNames = [this] { return keepNames; };
        engine = std::make_unique<Engine>(
            fields, Engine::Services{recorder, recorder, &recorder, &recorder});
        for (int n = 1; n <= Engine::kSlotCount; ++n)
            QObject::connect(&engine->slot(n), &DownloadSlot::downloadStarted,
                             [this, n](const std::string& a, const std::string&) {
                                 recorder.log("slot " + std::to_string(n) + " " + a);
                             });
    }

    QTemporaryDir dir;
    std::string folder = dir.path().toStdString();
    std::int64_t startNumber = 1;
    bool onlyUrls = false;
    bool keepNames = false;
    Recorder recorder;
    PictureServer server;
    Engine::Fields fields;
    std::unique_ptr<Engine> engine;
};

TEST_F(EngineTest, AddressRoadFillsTheListAndStartsTheSlotsInOrder) {
    server.answer("/a.jpg", pictureBytes("A"));
    server.answer("/b.jpg", pictureBytes("B"));
    server.answer("/images/search?p=0", page({server.url("/a.jpg"), server.url("/b.jpg")}));
    engine->searchAddress().setText(server.url("/images/search?p=0"));
    engine->fetchByAddress();
    ASSERT_TRUE(waitUntil([&] { return !engine->pageSource().fetching(); }));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"debug start " + server.url("/images/search?p=0"),
                                        "lamp on", "debug page", "slot 1 " + server.url("/a.jpg"),
                                        "slot 2 " + server.url("/b.jpg"), "lamp off"}));
    ASSERT_TRUE(waitUntil([&] { return engine->allSlotsIdle(); }));
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("A"));
    EXPECT_EQ(readFile(folder + "/02.jpg"), pictureBytes("B"));
}

// The page comes on a thread of its own while this one goes on: a road asked for meanwhile is
// ignored, and the page is handled here once it has come.
TEST_F(EngineTest, PageComesWhileThisThreadGoesOn) {
    server.answer("/a.jpg", pictureBytes("A"));
    const std::string results = page({server.url("/a.jpg")});
    server.answerInTurn("/images/search?p=0",
                        {TestServer::Reply(200, {results, "text/html", {}}, 10, true)});
    engine->searchAddress().setText(server.url("/images/search?p=0"));
    int roadsEnded = 0;
    engine->setPageRoadEndReport([&] { ++roadsEnded; });
    engine->fetchByAddress();
    ASSERT_TRUE(server.waitFor([](const auto& c) { return c.requests == 1; }));
    const std::vector<std::string> started{"debug start " + server.url("/images/search?p=0"),
                                           "lamp on"};
    EXPECT_EQ(recorder.events, started);
    recorder.clipboard = page({server.url("/b.jpg")});
    engine->fetchByAddress();
    engine->takeFromClipboard();
    engine->takePageText(recorder.clipboard);
    EXPECT_EQ(recorder.events, started);
    EXPECT_EQ(roadsEnded, 0);

    server.release();
    ASSERT_TRUE(waitUntil([&] { return roadsEnded == 1; }));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{started[0], started[1], "debug page",
                                        "slot 1 " + server.url("/a.jpg"), "lamp off"}));
    ASSERT_TRUE(waitUntil([&] { return engine->allSlotsIdle(); }));
    EXPECT_EQ(readFile(folder + "/01.jpg"), pictureBytes("A"));
    EXPECT_EQ(server.hits("/b.jpg"), 0);
}

// An engine that goes while its page's server says nothing gives the page up; nothing of the
// fetch is told afterwards.
TEST_F(EngineTest, EngineGoneWhileThePageComes) {
    StallServer silent(true);
    engine->searchAddress().setText(silent.url("/images/search?p=0"));
    int roadsEnded = 0;
    engine->setPageRoadEndReport([&] { ++roadsEnded; });
    engine->fetchByAddress();
    ASSERT_TRUE(silent.waitFor([](const auto& c) { return c.requests == 1; }));
    engine.reset();
    EXPECT_TRUE(silent.waitFor([](const auto& c) { return c.closedByClient == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(roadsEnded, 0);
    EXPECT_EQ(recorder.events.back(), "lamp on");
}

TEST_F(EngineTest, OnlyUrlsAndHaltStartNoSlot) {
    recorder.clipboard = page({"http://127.0.0.1:1/x.jpg"});
    onlyUrls = true;
    engine->takeFromClipboard();
    onlyUrls = false;
    engine->halt();
    engine->takeFromClipboard();
    EXPECT_TRUE(engine->allSlotsIdle());
    EXPECT_EQ(engine->dispatcher().handedOut(), 0);
    EXPECT_EQ(engine->urlList().count(), 3); // "_123" and the address twice
}

TEST_F(EngineTest, HaltedEngineHandsOutNothingToSlotsThatFinish) {
    std::vector<std::string> addresses;
    for (char c = 'a'; c <= 'g'; ++c) {
        const std::string target = std::string("/") + c + ".jpg";
        server.answer(target, pictureBytes(std::string(1, c)));
        addresses.push_back(server.url(target));
    }
    recorder.clipboard = page(addresses);
    engine->urlList().clear();
    engine->takeFromClipboard();
    ASSERT_EQ(engine->dispatcher().handedOut(), 5);
    // Ctrl-C: the five downloads finish (their notices were already on their way), but
    // nothing more is handed out, so no address is recorded as done without its picture.
    engine->halt();
    ASSERT_TRUE(waitUntil([&] { return engine->allSlotsIdle(); }));
    EXPECT_EQ(engine->dispatcher().handedOut(), 5);
    EXPECT_EQ(server.hits("/f.jpg") + server.hits("/g.jpg"), 0);
    EXPECT_EQ(readFile(folder + "/stopurls.txt").find(server.url("/f.jpg")), std::string::npos);
}

TEST_F(EngineTest, FolderIsHeldUntilTheRunsLastDownloadHasEnded) {
    StallServer stall;
    recorder.clipboard = page({stall.url("/big.jpg")});
    engine->urlList().clear();
    engine->takeFromClipboard();
    ASSERT_TRUE(stall.waitFor([](const auto& c) { return c.requests == 1; }));
    EXPECT_TRUE(engine->saveFolder().holdsFolder());
    engine->slot(1).stop(); // the list has nothing more for it
    EXPECT_TRUE(engine->allSlotsIdle());
    // Held until the stopped download has let its file go.
    EXPECT_TRUE(waitUntil([&] { return !engine->saveFolder().holdsFolder(); }));

    // A run that downloads nothing ends with its page; a program that holds its folder until
    // it ends keeps it.
    onlyUrls = true;
    engine->takeFromClipboard();
    EXPECT_FALSE(engine->saveFolder().holdsFolder());
    engine->setFolderHeldUntilExit(true);
    engine->takeFromClipboard();
    EXPECT_TRUE(engine->saveFolder().holdsFolder());
}

TEST_F(EngineTest, FailedListSavesAreToldOncePerRun) {
    std::vector<std::string> told;
    engine->setListSaveFailureReport(
        [&told](const ListSaveFailure& failure) { told.push_back(failure.path); });
    writeFile(folder + "/urls.txt", "");
    ReadOnlyFile readOnly(folder + "/urls.txt");
    if (!readOnly.ok())
        GTEST_SKIP() << "cannot make a file read-only here";
    recorder.clipboard = page({"http://127.0.0.1:1/a.jpg", "http://127.0.0.1:1/b.jpg"});
    onlyUrls = true;
    engine->takeFromClipboard();
    engine->takeFromClipboard();
    EXPECT_EQ(told, (std::vector<std::string>{folder + "/urls.txt", folder + "/urls.txt"}));

    // When both lists fail in a run, each is told once.
    told.clear();
    writeFile(folder + "/stopurls.txt", "");
    ReadOnlyFile readOnlyStopList(folder + "/stopurls.txt");
    ASSERT_TRUE(readOnlyStopList.ok());
    onlyUrls = false;
    engine->takeFromClipboard();
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{folder + "/stopurls.txt", folder + "/urls.txt"}));
}

TEST_F(EngineTest, RunStampsLeaveStopurlsAloneInUrlOnlyMode) {
    engine->setStampsAtRunEdges(true);
    engine->searchAddress().setText("https://yandex.ru/images/search?p=0&text=first");
    recorder.clipboard = page({"http://127.0.0.1:1/a.jpg"});
    onlyUrls = true;
    engine->takeFromClipboard();
    engine->searchAddress().stepPage();
    engine->takeFromClipboard(); // a page's stamp is held
    EXPECT_EQ(readFile(folder + "/urls.txt"),
              "https://yandex.ru/images/search?p=0&text=first\r\n\r\nhttp://127.0.0.1:1/a.jpg\r\n");
    engine->stampListsAtRunEnd();
    EXPECT_EQ(readFile(folder + "/urls.txt"),
              "https://yandex.ru/images/search?p=1&text=first\r\n\r\nhttp://127.0.0.1:1/a.jpg\r\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/stopurls.txt")));
}

TEST_F(EngineTest, FieldsAreReadAsNamesAreBuilt) {
    engine->saveFolder().prepareSaveFolder();
    EXPECT_EQ(engine->dispatcher().takeNextEntry()->targetName, folder + "/01.");
    startNumber = 41;
    engine->saveFolderChanged();
    EXPECT_EQ(engine->counter().value(), 41);
    keepNames = true;
    engine->urlList().add("http://h/sunset.jpg");
    EXPECT_EQ(engine->dispatcher().takeNextEntry()->targetName, folder + "/42. sunset.jpg");
    keepNames = false;
    engine->urlList().add("http://h/moon.png");
    EXPECT_EQ(engine->dispatcher().takeNextEntry()->targetName, folder + "/43.png");
}

// A picture that failed for a reason of this machine is forgotten, in the list it was recorded
// in, so that a later run tries it again; a failure on the server's side stays known.
TEST_F(EngineTest, PicturesThatFailedHereAreForgottenInTheirOwnList) {
    const std::string whole = pictureBytes(std::string(3000, 'h'));
    server.answerInTurn("/here.jpg", {TestServer::Reply(200, {whole, "image/gif", {}}, 1000, true)});
    // A folder is no file for the free-name search, but the picture cannot take its name.
    QDir(dir.path()).mkdir("01.jpg");
    recorder.clipboard = page({server.url("/here.jpg"), server.url("/404.jpg")});
    engine->urlList().clear();
    engine->takeFromClipboard();
    ASSERT_TRUE(waitUntil([&] { return server.totalHits() == 2; }));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return engine->allSlotsIdle(); }));
    const std::string known = readFile(folder + "/stopurls.txt");
    EXPECT_EQ(known.find(server.url("/here.jpg")), std::string::npos);
    EXPECT_NE(known.find(server.url("/404.jpg")), std::string::npos);
    EXPECT_FALSE(QDir(dir.path()).exists(DownloadJournal::kFileName));

    // The same, but the window's next run has opened another folder's list meanwhile: that list
    // is not where the address was recorded, and it keeps its own copy of it.
    server.answerInTurn("/there.jpg", {TestServer::Reply(200, {whole, "image/gif", {}}, 1000, true)});
    recorder.clipboard = page({server.url("/there.jpg")});
    engine->urlList().clear();
    engine->takeFromClipboard();
    ASSERT_TRUE(waitUntil([&] { return server.hits("/there.jpg") == 1; }));
    QTemporaryDir other;
    folder = other.path().toStdString();
    recorder.clipboard = page({server.url("/there.jpg")});
    engine->urlList().clear();
    engine->takeFromClipboard();
    ASSERT_TRUE(waitUntil([&] { return server.hits("/there.jpg") == 2; }));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return engine->allSlotsIdle(); }));
    EXPECT_NE(readFile(dir.path().toStdString() + "/stopurls.txt").find(server.url("/there.jpg")),
              std::string::npos);
    EXPECT_NE(readFile(folder + "/stopurls.txt").find(server.url("/there.jpg")), std::string::npos);
}

} // namespace
} // namespace lovidar::test
