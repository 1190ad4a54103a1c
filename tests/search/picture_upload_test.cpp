// Sending a picture to a stand-in of the search service on 127.0.0.1 that speaks both upload
// routes: the requests as they arrive, each form of answer, the failures, and the abort.
#include "search/picture_upload.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/http_environment.h"
#include "net/httplib_runner.h"
#include "net/raw_server.h"
#include "search/search_query.h"

namespace lovidar {
namespace {

using namespace std::chrono_literals;
using Failure = PictureUpload::Outcome::Failure;

// GoogleTest takes ownership of an environment registered this way and deletes it, so there is no
// matching delete here. The initializer runs before RUN_ALL_TESTS, which is what registers it in
// time. The pointer itself is not read again, hence the attribute.
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new test::HttpEnvironment);

// Compared as text with the form's "request" field, so member order and spacing count, not just
// the JSON's meaning.
const std::string kRequest = R"({"blocks":[{"block":"b-page_type_search-by-image__link"}]})";
const std::string kFormPath = "/images/search";
const std::string kRawPath = "/images-apphost/image-download";

// The struct is filled by hand, so the bytes need not decode as a picture; the width of 2 is
// looked for again in the outcome.
PictureForUpload pictureOf(std::string jpeg) {
    PictureForUpload picture;
    picture.jpeg = std::move(jpeg);
    picture.width = 2;
    picture.height = 1;
    return picture;
}

// One answer of the stand-in: a status with a body, or a redirect.
struct Reply {
    int status = 200;
    std::string body;
    // Empty means that no Location header is sent. The default lets a reply be written as {200,
    // kToday}.
    std::string location = {};
};

// The service as its upload routes answer: each route's replies in turn (the last one
// repeats), every request kept.
class StandIn {
public:
    // The handlers capture this and read the reply lists at each request, so the object has to
    // stay where it was built.
    StandIn(std::vector<Reply> form, std::vector<Reply> raw) : m_form(form), m_raw(raw) {
        m_server.Post(kFormPath, [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, m_form);
        });
        m_server.Post(kRawPath, [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, m_raw);
        });
        // Where a client that follows the 302 ends up. The route matches the path alone, so the
        // "?retpath=" query does not matter. The GET is kept along with the uploads, so requests()
        // may hold more than POSTs.
        m_server.Get("/showcaptcha", [this](const httplib::Request& req, httplib::Response& res) {
            keep(req);
            res.set_content("<html>robot?</html>", "text/html");
        });
        // Started last, once all routes are registered; the optional is what allows the runner to
        // be built here instead of before the constructor body.
        m_runner.emplace(m_server);
    }
    // Members are destroyed in reverse order of declaration, so without this reset m_requests and
    // m_lock would go before the runner, while a handler could still be inside keep().
    ~StandIn() { m_runner.reset(); }

    std::string base() const { return m_runner->address(""); }
    // Hands out a copy made under the lock, so a test can walk the list while the server's threads
    // may still append to it.
    std::vector<httplib::Request> requests() const {
        std::lock_guard lock(m_lock);
        return m_requests;
    }
    // Takes m_lock through requests(). The mutex is not recursive, so a caller must not hold it
    // already.
    int hits(const std::string& path) const {
        int count = 0;
        for (const httplib::Request& req : requests())
            count += req.path == path ? 1 : 0;
        return count;
    }

private:
    void keep(const httplib::Request& req) {
        std::lock_guard lock(m_lock);
        m_requests.push_back(req);
    }
    void answer(const httplib::Request& req, httplib::Response& res,
                const std::vector<Reply>& replies) {
        // Kept before counting, so the count includes this request and the index below starts at
        // 0. In the busy case the three hits give indexes 0, 1 and 2: 503, 503, then 200.
        keep(req);
        const int hit = hits(req.path) - 1;
        // A hit past the end stays on the last reply. With an empty list size() - 1 wraps to the
        // largest value, so hit 0 remains 0 and at() throws; a case with no replies for a route
        // thus expects no hits there.
        const Reply& reply = replies.at(std::min<std::size_t>(hit, replies.size() - 1));
        res.status = reply.status;
        if (!reply.location.empty())
            res.set_header("Location", reply.location);
        res.set_content(reply.body, "application/json");
    }

    std::vector<Reply> m_form, m_raw;
    httplib::Server m_server;
    std::optional<test::HttplibRunner> m_runner;
    mutable std::mutex m_lock;
    std::vector<httplib::Request> m_requests;
};

const std::string kId = "1750003/3b0vSxdMM1c35SYVaZVFvw9718";
const std::string kCopy =
    "https://avatars.mds.yandex.net/get-images-cbir/1750003/3b0vSxdMM1c35SYVaZVFvw9718/orig";
// Built from kId and kCopy while the program starts. Such constants are initialized in the order
// they are defined, so this one has to stay below both.
const std::string kToday =
    R"({"blocks":[{"params":{"cbirId":")" + kId + R"(","originalImageUrl":")" + kCopy + R"("}}]})";

TEST(PictureUpload, EachAnswerOfTheService) {
    // 310 bytes: 10 of escape sequence and tag, then 300 letters. The expected answerStart is the
    // first 200, those 10 and 190 letters, with the escape byte unchanged.
    const std::string garbage = "\x1b[2J<html>" + std::string(300, 'g');
    const struct Case {
        const char* name;
        std::vector<Reply> form, raw;
        Failure failure;
        // Exact counts: they show both that the raw route is tried after a form answer without an
        // id, and that it is left alone after a captcha or a 413.
        int formHits, rawHits;
        // Left empty where the case does not check the start of the answer.
        std::string answerStart = {};
    } cases[] = {
        {"today's form", {{200, kToday}}, {}, Failure::None, 1, 0},
        {"the older ready query",
         {{200, R"({"blocks":[{"params":{"url":"cbir_id=)" + percentEncode(kId) +
                    "&rpt=imageview&url=" + percentEncode(kCopy) + R"("}}]})"}},
         {},
         Failure::None,
         1,
         0},
        {"no search id: the raw route",
         {{200, R"({"blocks":[{"params":{}}]})"}},
         {{200, R"({"cbir_id":")" + kId + R"(","sizes":{"orig":{"path":")" + kCopy + R"("}}})"}},
         Failure::None,
         1,
         1},
        {"a captcha in JSON", {{200, R"({"type":"captcha"})"}}, {}, Failure::Captcha, 1, 0},
        {"a redirect to the check",
         {{302, "", "/showcaptcha?retpath=%2Fimages"}},
         {},
         Failure::Captcha,
         1,
         0},
        {"a captcha on the raw route",
         {{200, "{}"}},
         {{200, R"({"type":"captcha"})"}},
         Failure::Captcha,
         1,
         1},
        {"too large",
         {{413, "<html>Request Entity Too Large</html>"}},
         {},
         Failure::TooLarge,
         1,
         0},
        {"garbage on both",
         {{200, "nonsense"}},
         {{200, garbage}},
         Failure::Refused,
         1,
         1,
         garbage.substr(0, 200)},
        {"busy twice, then today's form",
         {{503, "busy"}, {503, "busy"}, {200, kToday}},
         {},
         Failure::None,
         3,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case, so hit counts and reply positions start from zero.
        StandIn service(c.form, c.raw);
        PictureUpload upload(service.base());
        RetryRule quick;
        // Two delays leave room for the three tries of the busy case, and a millisecond each keeps
        // it quick.
        quick.delays = {1ms, 1ms};
        upload.setRetryRule(quick);
        // Bytes that are not valid UTF-8, so any text conversion on the way would show in the
        // comparisons below. The space after \xE0 ends the escape; an "a" directly behind it would
        // be read as one more hex digit.
        const std::string jpeg = "\xFF\xD8\xFF\xE0 a picture \xFF\xD9";
        const PictureUpload::Outcome outcome = upload.send(pictureOf(jpeg));
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(service.hits(kFormPath), c.formHits);
        EXPECT_EQ(service.hits(kRawPath), c.rawHits);
        if (!c.answerStart.empty()) {
            EXPECT_EQ(outcome.answerStart, c.answerStart);
        }
        // Checked for failures too: the picture's details come back whatever the service answered.
        EXPECT_EQ(outcome.picture.width, 2);
        if (c.failure == Failure::None) {
            // The same address is expected from each form of answer, so the older ready query is
            // taken apart and rebuilt, not passed on as it came.
            EXPECT_EQ(outcome.resultsAddress,
                      service.base() + "/images/search?p=0&cbir_id=" + percentEncode(kId) +
                          "&rpt=imageview&url=" + percentEncode(kCopy));
            EXPECT_EQ(outcome.pictureAddress, kCopy);
        } else {
            EXPECT_EQ(outcome.resultsAddress, "");
        }
        for (const httplib::Request& req : service.requests()) {
            if (req.method != "POST")
                continue;
            EXPECT_EQ(req.get_header_value("Accept"), "application/json");
            EXPECT_EQ(req.get_header_value("X-Requested-With"), "XMLHttpRequest");
            EXPECT_TRUE(req.get_header_value("User-Agent").starts_with("Mozilla/5.0"));
            if (req.path == kFormPath) {
                EXPECT_EQ(req.get_param_value("rpt"), "imageview");
                EXPECT_EQ(req.get_param_value("format"), "json");
                EXPECT_EQ(req.get_param_value("request"), kRequest);
                // ASSERT leaves the whole test function, so a missing file part also ends the
                // cases that follow.
                ASSERT_TRUE(req.has_file("upfile"));
                EXPECT_EQ(req.get_file_value("upfile").filename, "image.jpg");
                EXPECT_EQ(req.get_file_value("upfile").content_type, "image/jpeg");
                EXPECT_EQ(req.get_file_value("upfile").content, jpeg);
            } else {
                // The raw route has no form: the parameters travel beside the picture and the JPEG
                // is the entire body.
                EXPECT_EQ(req.get_param_value("cbird"), "37");
                EXPECT_EQ(req.get_param_value("images_avatars_size"), "preview");
                EXPECT_EQ(req.get_param_value("images_avatars_namespace"), "images-cbir");
                EXPECT_EQ(req.get_header_value("Content-Type"), "image/jpeg");
                EXPECT_EQ(req.body, jpeg);
            }
        }
    }
}

// An answer that trickles fails at the speed floor, and an abort from another thread ends a
// call that waits for its answer at once, and every later one.
TEST(PictureUpload, SlowAnswerFailsAtItsFloorAndAnAbortEndsAWaitAtOnce) {
    test::RawServer trickling([](int socket) {
        test::readRequestHead(socket);
        test::sendAll(socket, test::responseHead(200, 1000) + "{");
        // One space every 20 ms is about 50 bytes a second, a twentieth of the floor set below.
        test::trickle(socket, 20ms, " ");
    });
    PictureUpload slow(trickling.address(""));
    TransferLimits limits = TransferLimits::page();
    limits.floorBytesPerSecond = 1000;
    // At the floor this window would bring 200 bytes; the trickle brings about 10.
    limits.floorWindow = 200ms;
    slow.setLimits(limits);
    const PictureUpload::Outcome tooSlow = slow.send(pictureOf("jpeg"));
    EXPECT_EQ(tooSlow.failure, Failure::NoAnswer);
    EXPECT_EQ(tooSlow.http.failure, HttpOutcome::Failure::TooSlow);
    EXPECT_EQ(trickling.connections(), 1); // no second route after a failed call

    // Declared before the server whose handler uses it, so it outlives that server. A second
    // set_value() would throw, so the handler counts on a single connection.
    std::promise<void> arrived;
    test::RawServer holding([&](int socket) {
        test::readRequestHead(socket);
        arrived.set_value();
        test::waitForClose(socket);
    });
    PictureUpload held(holding.address(""));
    PictureUpload::Outcome outcome;
    std::thread sender([&] { outcome = held.send(pictureOf("jpeg")); });
    // Without this wait the abort could come before the request was sent, and the test would not
    // cover a call already waiting for its answer.
    arrived.get_future().wait();
    const auto aborted = std::chrono::steady_clock::now();
    held.abort();
    sender.join();
    // The server sends no answer, so the abort has to end the call. Five seconds is a loose bound
    // that a busy machine can keep.
    EXPECT_LT(std::chrono::steady_clock::now() - aborted, 5s);
    // Written by the sender thread and read after join(), so it needs no lock.
    EXPECT_EQ(outcome.failure, Failure::Stopped);
    // The abort outlasts the call it ended: this send stops without opening a connection, as the
    // count below shows.
    EXPECT_EQ(held.send(pictureOf("jpeg")).failure, Failure::Stopped);
    EXPECT_EQ(holding.connections(), 1);
}

TEST(PictureUpload, FileThatGivesNoPictureSendsNothing) {
    // The service would answer with success, so the failure can come from the file alone.
    StandIn service({{200, kToday}}, {});
    PictureUpload upload(service.base());
    const PictureUpload::Outcome outcome = upload.sendFile("/nonexistent/cat.jpg");
    EXPECT_EQ(outcome.failure, Failure::Picture);
    EXPECT_EQ(outcome.picture.problem, PictureForUpload::Problem::Missing);
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
} // namespace lovidar
