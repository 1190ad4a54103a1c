// The attempts at one picture against a local server with scripted answers: what counts as a
// picture, which failures are tried again and when, the other copies in turn, and what is left
// under the target name afterwards.
#include "download/picture_fetch.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include "download/event_loop.h"
#include "download/files.h"
#include "download/test_servers.h"
#include "net/picture_bytes.h"

namespace lovidar::test {
namespace {

using namespace std::chrono_literals;
using Reply = TestServer::Reply;
using Result = DownloadOutcome::Result;

// Short pauses, so that a test that retries does not wait for the real ones.
constexpr PictureFetch::RetryDelays kQuick{10ms, 30ms};

TestServer::Answer html(std::string body) {
    return {std::move(body), "text/html; charset=utf-8", {}};
}
TestServer::Answer gif(const std::string& tag) {
    return {pictureBytes(tag), "image/gif", {}};
}

class PictureFetchTest : public ::testing::Test {
protected:
    bool appReady = (ensureApp(), true); // the process-wide HTTP set-up
    QTemporaryDir dir;
    std::string target = dir.path().toStdString() + "/03.jpg";
    PictureServer server;

    DownloadOutcome fetch(const std::string& address, std::vector<std::string> alternates = {}) {
        PictureFetch picture(address, std::move(alternates), target, kQuick);
        return picture.run();
    }
    bool kept() const { return std::filesystem::exists(target); }
};

TEST_F(PictureFetchTest, OnlyAWholePictureIsKept) {
    const std::string jpeg = pictureBytes(std::string(8000, 'j'));
    const struct Case {
        const char* name;
        std::vector<Reply> replies;
        Result result;
        std::string reason;
        int requests;
    } cases[] = {
        {"picture", {Reply(200, gif("cat"))}, Result::Done, "", 1},
        {"404 page", {Reply(404, html("<html>gone</html>"))}, Result::Failed, "HTTP 404", 1},
        {"soft 404",
         {Reply(200, html("<html>gone</html>"))},
         Result::Failed,
         "not a picture: text/html",
         1},
        {"empty",
         {Reply(200, TestServer::Answer{"", "image/jpeg", {}})},
         Result::Failed,
         "empty, not a picture",
         1},
        {"text named .jpg",
         {Reply(200, TestServer::Answer{"hello", "image/jpeg", {}})},
         Result::Failed,
         "not a picture: image/jpeg",
         1},
        {"cut off every time",
         {Reply(200, TestServer::Answer{jpeg, "image/gif", {}}, 3000)},
         Result::Failed,
         "cut off after 3000 of " + std::to_string(jpeg.size()) + " bytes",
         3},
        {"503 once", {Reply(503, html("busy")), Reply(200, gif("cat"))}, Result::Done, "", 2},
        {"cut off once",
         {Reply(200, TestServer::Answer{jpeg, "image/gif", {}}, 100), Reply(200, gif("cat"))},
         Result::Done,
         "",
         2},
        {"503 always", {Reply(503, html("busy"))}, Result::Failed, "HTTP 503", 3},
        {"503 for an hour",
         {Reply(503, {"busy", "text/html", {{"Retry-After", "3600"}}})},
         Result::Failed,
         "HTTP 503",
         1},
        {"403", {Reply(403, html("no"))}, Result::Failed, "HTTP 403", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("/") + c.name + ".gif";
        std::replace(path.begin(), path.end(), ' ', '-');
        server.answerInTurn(path, c.replies);
        const DownloadOutcome outcome = fetch(server.url(path));
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(server.hits(path), c.requests);
        EXPECT_EQ(kept(), c.result == Result::Done);
        if (c.result == Result::Done) {
            EXPECT_EQ(readFile(target), pictureBytes("cat"));
            std::filesystem::remove(target);
        }
    }
}

TEST_F(PictureFetchTest, RetryAfterOfTheServerIsHonoured) {
    server.answerInTurn(
        "/busy.gif",
        {Reply(429, {"slow down", "text/plain", {{"Retry-After", "1"}}}), Reply(200, gif("cat"))});
    EXPECT_EQ(fetch(server.url("/busy.gif")).result, Result::Done);
    const auto arrivals = server.arrivals("/busy.gif");
    ASSERT_EQ(arrivals.size(), 2u);
    // Far longer than the 10 ms the test set for its own pauses: the server's second counts.
    EXPECT_GE(arrivals[1] - arrivals[0], 900ms);
}

TEST_F(PictureFetchTest, OtherCopiesAreTriedInTurnIntoTheSameName) {
    server.answerInTurn("/original.gif", {Reply(404, html("<html>404</html>"))});
    server.answerInTurn("/preview.gif", {Reply(200, html("soft 404"))});
    server.answer("/thumb.gif", pictureBytes("thumb"));
    const DownloadOutcome outcome =
        fetch(server.url("/original.gif"), {"ftp://127.0.0.1/never.gif", "file:///etc/passwd",
                                            server.url("/preview.gif"), server.url("/thumb.gif")});
    EXPECT_EQ(outcome.result, Result::Done);
    EXPECT_EQ(outcome.copy, 2); // the copies that cannot be fetched are not counted
    EXPECT_EQ(readFile(target), pictureBytes("thumb"));
    EXPECT_EQ(
        server.hits("/original.gif") + server.hits("/preview.gif") + server.hits("/thumb.gif"), 3);

    std::filesystem::remove(target);
    const DownloadOutcome none =
        fetch(server.url("/original.gif"), {server.url("/preview.gif"), server.url("/gone.gif")});
    EXPECT_EQ(none.result, Result::Failed);
    EXPECT_EQ(none.reason, "HTTP 404; 2 other copies failed too");
    EXPECT_FALSE(kept());

    // The reason is the last copy's, whichever copies the order tried before it.
    const DownloadOutcome last = fetch(server.url("/original.gif"), {server.url("/preview.gif")});
    EXPECT_EQ(last.result, Result::Failed);
    EXPECT_EQ(last.reason, "not a picture: text/html; 1 other copy failed too");
}

// A result with a thousand copies that all fail: eight are tried, each as often as a passing
// failure allows, and the run goes on.
TEST_F(PictureFetchTest, AtMostEightCopiesAreTried) {
    std::vector<std::string> copies{server.url("/own.gif"), "ftp://127.0.0.1/x.gif"};
    for (int i = 0; i < 1000; ++i) {
        const std::string path = "/copy" + std::to_string(i) + ".gif";
        server.answerInTurn(path, {Reply(503, html("busy"))});
        copies.push_back(server.url(path));
    }
    server.answerInTurn("/own.gif", {Reply(503, html("busy"))});
    const DownloadOutcome outcome = fetch(server.url("/own.gif"), copies);
    EXPECT_EQ(outcome.result, Result::Failed);
    EXPECT_EQ(outcome.reason, "HTTP 503; 7 other copies failed too, 993 more not tried");
    EXPECT_EQ(server.hits("/own.gif"), 3);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(server.hits("/copy" + std::to_string(i) + ".gif"), 3) << i;
    }
    EXPECT_EQ(server.totalHits(), 8 * 3);
}

// A copy that trickles or is larger than the cap fails at once, is not asked again and leaves
// no file: the next copy is taken.
TEST_F(PictureFetchTest, SlowOrOversizedCopyGoesOnToTheNextAtOnce) {
    StallServer slow;
    server.answer("/big.gif", pictureBytes(std::string(5000, 'b')));
    server.answer("/thumb.gif", pictureBytes("thumb"));
    const struct {
        const char* what;
        std::string first;
    } cases[] = {
        {"trickling", slow.url("/big.gif")},
        {"over the cap", server.url("/big.gif")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(target);
        PictureFetch picture(c.first, {server.url("/thumb.gif")}, target, kQuick);
        TransferLimits limits;
        limits.floorBytesPerSecond = 1000;
        limits.floorWindow = 200ms;
        limits.maxFileBytes = 1000;
        picture.getter().setLimits(limits);
        const DownloadOutcome outcome = picture.run();
        EXPECT_EQ(outcome.result, Result::Done);
        EXPECT_EQ(outcome.copy, 1);
        EXPECT_EQ(readFile(target), pictureBytes("thumb"));
        EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    }
    EXPECT_EQ(slow.totalHits(), 1);
    EXPECT_EQ(server.hits("/big.gif"), 1);
}

// A failure here on this machine ends the attempts: no other copy would fare better.
TEST_F(PictureFetchTest, AFileOfTheTargetNameIsNeverOverwritten) {
    server.answer("/cat.gif", pictureBytes("cat"));
    server.answer("/copy.gif", pictureBytes("copy"));
    struct Case {
        const char* what;
        std::string target;
        std::string reason;
    };
    const Case cases[] = {
        {"the name taken", target, "name taken"},
        {"the folder gone", dir.path().toStdString() + "/gone/03.gif", "no such file or directory"},
    };
    writeFile(target, "someone else's");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureFetch picture(server.url("/cat.gif"), {server.url("/copy.gif")}, c.target, kQuick);
        const DownloadOutcome outcome = picture.run();
        EXPECT_EQ(outcome.result, Result::Failed);
        EXPECT_TRUE(outcome.localFailure);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_FALSE(std::filesystem::exists(c.target + ".part"));
    }
    EXPECT_EQ(readFile(target), "someone else's");
    EXPECT_EQ(server.hits("/copy.gif"), 0);
}

// The name follows the format that arrived: the number stays, the extension is the format's
// unless the target's is a spelling of it, and a name taken sends the picture, still under
// its temporary name, to the main thread for the next free number.
TEST_F(PictureFetchTest, TheExtensionFollowsTheFormatThatArrived) {
    const std::string pngBytes = png(2, 2);
    server.answer("/pic.jpg", {pngBytes, "image/jpeg", {}});
    server.answer("/photo.jpg", {pictureBytes("photo"), "image/jpeg", {}});
    const std::string folder = dir.path().toStdString() + "/";
    const struct {
        std::string path, target, savedAs;
    } cases[] = {
        {"/pic.jpg", "10.jpg", "10.png"},       {"/photo.jpg", "11.JPEG", "11.JPEG"},
        {"/photo.jpg", "12.", "12.jpg"},        {"/photo.jpg", "13. a.b.php", "13. a.b.jpg"},
        {"/pic.jpg", "14. x.PNG", "14. x.PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        PictureFetch picture(server.url(c.path), {}, folder + c.target, kQuick);
        const DownloadOutcome outcome = picture.run();
        EXPECT_EQ(outcome.result, Result::Done);
        EXPECT_EQ(outcome.savedAs, folder + c.savedAs);
        EXPECT_FALSE(std::filesystem::exists(folder + c.target + ".part"));
        EXPECT_EQ(readFile(folder + c.savedAs),
                  c.path == "/pic.jpg" ? pngBytes : pictureBytes("photo"));
    }

    writeFile(folder + "15.png", "theirs");
    PictureFetch taken(server.url("/pic.jpg"), {}, folder + "15.jpg", kQuick);
    const DownloadOutcome outcome = taken.run();
    EXPECT_EQ(outcome.result, Result::Done);
    EXPECT_EQ(outcome.savedAs, "");
    EXPECT_EQ(outcome.extension, "png");
    EXPECT_EQ(readFile(folder + "15.jpg.part"), pngBytes);
    EXPECT_EQ(readFile(folder + "15.png"), "theirs");
}

TEST_F(PictureFetchTest, CancelEndsAPauseAtOnce) {
    server.answerInTurn("/busy.gif", {Reply(503, html("busy"))});
    PictureFetch picture(server.url("/busy.gif"), {server.url("/never.gif")}, target, {60s, 60s});
    auto running = std::async(std::launch::async, [&] { return picture.run(); });
    ASSERT_TRUE(server.waitFor([](const auto& c) { return c.requests == 1; }));
    picture.cancel();
    // A pause of a minute that cancel did not end would run into the test's time-out.
    EXPECT_EQ(running.get().result, Result::Abandoned);
    EXPECT_EQ(server.hits("/never.gif"), 0);
    EXPECT_FALSE(kept());
}

} // namespace
} // namespace lovidar::test
