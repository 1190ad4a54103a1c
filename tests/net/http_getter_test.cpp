// The HTTP getter against real servers on 127.0.0.1: notices and their order, file mode,
// broken and hostile servers, abort, TLS, the addresses it refuses, and connection reuse.
#include "net/http_getter.h"

#include <gtest/gtest.h>
#include <httplib.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "net/http_environment.h"
#include "net/httplib_runner.h"
#include "net/picture_bytes.h"
#include "net/raw_server.h"
#include "net/temp_dir.h"
#include "net/test_pictures.h"
#include "net/test_sockets.h"
#include "platform/code_page.h"
#ifndef _WIN32
#include "net/test_certificates.h"
#endif

namespace lovidar {
namespace {

using test::HttplibRunner;
using test::keepAliveHead;
using test::RawServer;
using test::readFile;
using test::readRequestHead;
using test::responseHead;
using test::sendAll;
using test::TempDir;
using test::waitForClose;
using Events = std::vector<std::string>;
using namespace std::chrono_literals;
using namespace std::string_literals;

// The initialiser runs before main, so the environment is registered by the time the tests start.
// The variable exists for that side effect, hence the attribute. Googletest takes ownership of the
// raw pointer and deletes it, so nothing here may.
[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new test::HttpEnvironment);

// One getter whose notices are recorded in the order they come.
struct Fetch {
    // The callbacks capture `this`, so a Fetch has to stay where it was built: a copied or moved
    // one would record into the old object. Leaving out the file name leaves it empty, which is
    // how the tests below choose memory mode.
    explicit Fetch(std::string addressText, std::string fileNameText = {})
        : address(std::move(addressText)), fileName(std::move(fileNameText)) {
        // Reads the member when asked instead of capturing the text, so a test can assign a new
        // address and run the same getter again.
        getter.setAddressSource([this] { return address; });
        getter.setFileNameSource([this] {
            ++fileNameAsked;
            return fileName;
        });
        getter.setNotices({[this](std::uint64_t total) {
                               events.push_back("progress " + std::to_string(total));
                               if (onProgress) {
                                   onProgress(total);
                               }
                           },
                           [this](std::string_view text) {
                               // The text is copied out of the view, so the tests can look at it
                               // after the download has returned.
                               events.push_back("body");
                               body = text;
                           },
                           [this] { events.push_back("end"); }});
    }
    // Runs one download to its end and returns what was recorded. Notices and body start afresh
    // with each run, so a second run can be compared by itself; fileNameAsked keeps counting over
    // the runs.
    Events run() {
        events.clear();
        body.clear();
        getter.download();
        return events;
    }

    std::string address;
    std::string fileName;
    HttpGetter getter;
    Events events;
    std::string body;
    int fileNameAsked = 0;
    std::function<void(std::uint64_t)> onProgress;
};

// Sends its whole answer in one piece, so the getter sees the body in full parts.
RawServer answering(std::string answer) {
    // The answer is captured by value because the handler runs on after this function has
    // returned. The tests that send a body without a length rely on the connection being closed
    // once the handler is done.
    return RawServer([answer](int socket) {
        readRequestHead(socket);
        sendAll(socket, answer);
    });
}

// Letters that repeat every 26 bytes. A part of 1025 bytes is no multiple of 26 (1025 = 39 * 26 +
// 11), so the second part starts with 'l' instead of 'a', and a part that was lost, doubled or
// swapped shows up in the comparison.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

// A whole JPEG picture: file mode keeps nothing else.
std::string picture(std::size_t size) {
    return test::jpegOfSize(size);
}

// Finds a port on which nobody listens. The port in the zeroed address is 0, which lets the system
// choose a free one; getsockname then reads back which one it was. The result is in host byte
// order, ready to be put into an address.
int closedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ::bind(probe, reinterpret_cast<sockaddr*>(&local), length);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length);
    test::closeSocket(probe); // bound, never listened: connecting is refused
    return ntohs(local.sin_port);
}

TEST(HttpGetter, BodyInPartsOf1025WithFinalNoticeInMemoryAndFile) {
    const std::string body = picture(2050);
    RawServer server = answering(responseHead(200, body.size()) + body);
    // 2050 is exactly two parts of 1025. The third progress notice is the final one: it repeats
    // the total after the last part, and the body notice and the end follow it.
    const Events expected{"progress 1025", "progress 2050", "progress 2050", "body", "end"};

    Fetch memory(server.address("/page"));
    EXPECT_EQ(memory.run(), expected);
    EXPECT_EQ(memory.body, body);
    EXPECT_EQ(memory.getter.outcome().failure, HttpOutcome::Failure::None);

    TempDir dir;
    Fetch file(server.address("/picture"), dir.file("picture.jpg"));
    EXPECT_EQ(file.run(), expected);
    // File mode gives the body notice too, as the expected events show, but with an empty text:
    // the bytes are in the file.
    EXPECT_EQ(file.body, "");
    EXPECT_EQ(readFile(dir.file("picture.jpg")), body);
    EXPECT_EQ(file.getter.outcome().failure, HttpOutcome::Failure::None);
    EXPECT_EQ(file.getter.outcome().received, 2050u);
}

TEST(HttpGetter, MemoryModeDeliversEveryBodyAndTellsItsStatus) {
    const std::string page = "<html><body>Not here</body></html>";
    httplib::Server server;
    server.Get("/missing", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(page, "text/html");
    });
    HttplibRunner runner(server);
    Fetch memory(runner.address("/missing"));
    // An error status does not hold the page back in memory mode. The caller gets the text and
    // learns about the 404 from the outcome.
    EXPECT_EQ(memory.run().back(), "end");
    EXPECT_EQ(memory.body, page);
    EXPECT_EQ(memory.getter.outcome().status, 404);
    EXPECT_EQ(describeFailure(memory.getter.outcome()), "HTTP 404");

    RawServer empty = answering(responseHead(200, 0));
    Fetch nothing(empty.address("/"));
    // Without a single part there is still the final progress notice, here with 0, and an empty
    // body is delivered like another.
    EXPECT_EQ(nothing.run(), (Events{"progress 0", "body", "end"}));
    EXPECT_EQ(describeFailure(nothing.getter.outcome()), "");
}

// What file mode keeps: a whole picture under the target name, and for anything else no file.
TEST(HttpGetter, FileModeKeepsOnlyWholePictures) {
    const std::string jpeg = picture(8000);
    const std::string html = "<!DOCTYPE html><html><body>Not found</body></html>";
    // The reason is what describeFailure makes of the outcome. Status comes before content: the
    // 404 page is reported as HTTP 404, while the same page under status 200 has to be recognised
    // as no picture, by its content and type. The cut off case announces 8000 bytes and sends
    // 3000.
    const struct Case {
        const char* name;
        std::string answer;
        HttpOutcome::Failure failure;
        std::string reason;
        bool kept;
    } cases[] = {
        {"picture", responseHead(200, jpeg.size(), "Content-Type: image/jpeg\r\n") + jpeg,
         HttpOutcome::Failure::None, "", true},
        {"404 page", responseHead(404, html.size(), "Content-Type: text/html\r\n") + html,
         HttpOutcome::Failure::HttpStatus, "HTTP 404", false},
        {"soft 404",
         responseHead(200, html.size(), "Content-Type: text/html; charset=utf-8\r\n") + html,
         HttpOutcome::Failure::NotPicture, "not a picture: text/html", false},
        {"empty", responseHead(200, 0, "Content-Type: image/jpeg\r\n"),
         HttpOutcome::Failure::NotPicture, "empty, not a picture", false},
        {"text named .jpg", responseHead(200, 11) + "hello world", HttpOutcome::Failure::NotPicture,
         "not a picture", false},
        {"cut off", responseHead(200, jpeg.size()) + jpeg.substr(0, 3000),
         HttpOutcome::Failure::CutOff, "cut off after 3000 of 8000 bytes", false},
        {"503", responseHead(503, 4, "Retry-After: 7\r\n") + "busy",
         HttpOutcome::Failure::HttpStatus, "HTTP 503", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server = answering(c.answer);
        TempDir dir;
        const std::string path = dir.file("03.jpg");
        Fetch file(server.address("/picture"), path);
        EXPECT_EQ(file.run().back(), "end");
        const HttpOutcome& outcome = file.getter.outcome();
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(describeFailure(outcome), c.reason);
        EXPECT_EQ(std::filesystem::exists(path), c.kept);
        if (c.kept) {
            EXPECT_EQ(readFile(path), jpeg);
        }
        // A busy server is worth another try: the outcome counts as transient and carries the
        // seconds from the Retry-After header.
        if (std::string(c.name) == "503") {
            EXPECT_TRUE(outcome.transient());
            EXPECT_EQ(outcome.retryAfterSeconds, 7);
        }
    }
}

// A minimum size: a picture whose header shows it too small ends as soon as that header has
// arrived (the server stalls after it, and the rest would take a minute), and leaves no file.
TEST(HttpGetter, PictureBelowTheMinimumSizeEndsWithItsHeader) {
    // One side below the minimum is enough to refuse a picture: 4000x100 fails by its height,
    // 100x4000 by its width. 800x600 itself passes, so the minimum is inclusive. A format that
    // does not tell its size in the header is kept, since nothing shows it to be too small.
    const struct Case {
        const char* name;
        std::string picture;
        std::optional<PictureSize> minimum;
        HttpOutcome::Failure failure;
        std::string reason;
    } cases[] = {
        {"too low", test::largeJpeg(4000, 100, 200000), PictureSize{800, 600},
         HttpOutcome::Failure::TooSmall, "too small: 4000x100"},
        {"too narrow", test::png(100, 4000), PictureSize{800, 600}, HttpOutcome::Failure::TooSmall,
         "too small: 100x4000"},
        {"exactly the minimum", test::largeJpeg(800, 600, 200000), PictureSize{800, 600},
         HttpOutcome::Failure::None, ""},
        {"no minimum", test::largeJpeg(4000, 100, 200000), std::nullopt, HttpOutcome::Failure::None,
         ""},
        {"a format whose header does not tell",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><!--"s + pattern(20000) + "--></svg>",
         PictureSize{800, 600}, HttpOutcome::Failure::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The small PNG may be shorter than 4000 bytes, so the piece sent first is bounded by the
        // picture's length; substr with a start beyond the end would throw.
        const std::size_t header = std::min<std::size_t>(c.picture.size(), 4000);
        // Where a refusal is expected, the rest of the picture is withheld. A getter that waited
        // for the whole body before judging the size would hang here until a time limit ended it
        // with another failure.
        const bool whole = c.failure == HttpOutcome::Failure::None;
        RawServer server([&](int socket) {
            readRequestHead(socket);
            sendAll(socket, responseHead(200, c.picture.size()) + c.picture.substr(0, header));
            if (whole) {
                sendAll(socket, c.picture.substr(header));
            }
            // Keeps the connection open, so it is the getter that ends the transfer and not the
            // server's close.
            waitForClose(socket);
        });
        TempDir dir;
        const std::string path = dir.file("01.jpg");
        Fetch fetch(server.address("/picture"), path);
        fetch.getter.setMinimumSize(c.minimum);
        EXPECT_EQ(fetch.run().back(), "end");
        const HttpOutcome& outcome = fetch.getter.outcome();
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(describeFailure(outcome), c.reason);
        EXPECT_LE(outcome.received, whole ? c.picture.size() : header);
        EXPECT_EQ(std::filesystem::exists(path), whole);
    }
}

// Chunked transfer coding of `body`, in pieces of `piece` bytes; `last`: with its last chunk.
std::string chunked(std::string_view body, std::size_t piece, bool last = true) {
    std::string text;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string_view part = body.substr(at, piece);
        // Room for the 16 hexadecimal digits of a 64-bit length, the line end and the terminating
        // zero: 19 characters.
        char size[20];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        text += size + std::string(part) + "\r\n";
    }
    return last ? text + "0\r\n\r\n" : text;
}

// A picture is whole only when its format's end has arrived, and a format without an end of
// its own only when the transport marked the body's end.
TEST(HttpGetter, PictureCountsOnlyWhenItsFormatSaysItIsWhole) {
    using Failure = HttpOutcome::Failure;
    const std::string jpeg = picture(3000);
    const std::string tiff = test::testPicture("picture.tiff");
    const std::string png = test::testPicture("picture.png");
    const std::string svgz = test::testPicture("picture.svgz");
    // Neither a length nor chunks: the body lasts until the connection closes, so the transport
    // alone can't tell an end from a break.
    const std::string closed = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n";
    const std::string inChunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Two questions are asked, whether the transport ended properly and whether the format did. A
    // JPEG has an end mark of its own and may be ended by a close; a TIFF has none and may not.
    // Missing the last chunk counts as cut off even though all 3000 bytes came. With a length of
    // 10 the transport is satisfied but the JPEG is not, so that is Unfinished. The PNG case
    // overwrites bytes 12 to 15, the type of its first chunk, and "BMW" begins with the two
    // letters that mark a BMP.
    const struct Case {
        const char* name;
        std::string answer;
        Failure failure;
        std::string reason;
    } cases[] = {
        {"no length, ended by the close", closed + jpeg, Failure::None, ""},
        {"no length, cut by the close", closed + jpeg.substr(0, 100), Failure::CutOff,
         "cut off after 100 bytes"},
        {"a length of 10 and more bytes", responseHead(200, 10) + jpeg, Failure::Unfinished,
         "incomplete JPEG: no end after 10 bytes"},
        {"chunks with the last one", inChunks + chunked(jpeg, 700), Failure::None, ""},
        {"chunks without the last one", inChunks + chunked(jpeg, 700, false), Failure::CutOff,
         "cut off after 3000 bytes"},
        {"TIFF of its length", responseHead(200, tiff.size()) + tiff, Failure::None, ""},
        {"TIFF in chunks", inChunks + chunked(tiff, 500), Failure::None, ""},
        {"TIFF ended by the close", closed + tiff, Failure::CutOff,
         "cut off after " + std::to_string(tiff.size()) + " bytes"},
        {"PNG with a chunk that is none",
         responseHead(200, png.size()) + png.substr(0, 12) + "1234" + png.substr(16),
         Failure::NotPicture, "not a picture: a broken PNG"},
        {"SVG compressed with gzip (.svgz)",
         responseHead(200, svgz.size(), "Content-Type: image/svg+xml\r\n") + svgz,
         Failure::NotPicture, "not a picture: gzip-compressed, as .svgz files are"},
        {"HTML that starts as BMP",
         responseHead(200, 22, "Content-Type: text/html\r\n") + "BMW page <html></html>",
         Failure::NotPicture, "not a picture: text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server = answering(c.answer);
        TempDir dir;
        Fetch file(server.address("/picture"), dir.file("01.jpg"));
        EXPECT_EQ(file.run().back(), "end");
        EXPECT_EQ(file.getter.outcome().failure, c.failure);
        EXPECT_EQ(describeFailure(file.getter.outcome()), c.reason);
        EXPECT_EQ(std::filesystem::exists(dir.file("01.jpg")), c.failure == Failure::None);
        // A connection that may cut the next answer too; a server that cut the picture short.
        EXPECT_EQ(file.getter.outcome().transient(), c.failure == Failure::CutOff);
    }
}

// The cap works in two ways: an announced length above it is refused at once, and a body without a
// length is counted while it arrives. A picture of exactly 100000 bytes still passes.
TEST(HttpGetter, PictureLargerThanItsCapLeavesNoFile) {
    using Failure = HttpOutcome::Failure;
    const std::string jpeg = picture(100000);
    // The beginning of a real picture is needed so that the transfer gets as far as the cap,
    // instead of ending early as something that is no picture.
    const std::string start = jpeg.substr(0, 6); // a picture's start, then letters for ever
    const struct Case {
        const char* name;
        std::function<void(int)> serve;
        Failure failure;
        std::string reason;
        std::uint64_t received;
    } cases[] = {
        {"announced larger",
         [&](int socket) { sendAll(socket, responseHead(200, 200000) + jpeg + jpeg); },
         Failure::TooLargePicture, "announced 200000 bytes, more than the 100000 bytes allowed", 0},
        {"endless, no length",
         [&](int socket) {
             sendAll(socket, "HTTP/1.1 200 OK\r\n\r\n" + start);
             const std::string block(65536, 'e');
             // Sends until the getter closes the connection and sending fails. That failure is the
             // loop's way out, and with it the handler's.
             while (sendAll(socket, block)) {
             }
         },
         Failure::TooLargePicture, "larger than the 100000 bytes allowed", 0},
        {"exactly the cap", [&](int socket) { sendAll(socket, responseHead(200, 100000) + jpeg); },
         Failure::None, "", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([&](int socket) {
            readRequestHead(socket);
            c.serve(socket);
        });
        TempDir dir;
        Fetch file(server.address("/picture"), dir.file("01.jpg"));
        // Starts from the defaults and changes the cap alone, so the other limits are those a
        // normal transfer has.
        TransferLimits limits;
        limits.maxFileBytes = 100000;
        file.getter.setLimits(limits);
        EXPECT_EQ(file.run().back(), "end");
        const HttpOutcome& outcome = file.getter.outcome();
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(describeFailure(outcome), c.reason);
        EXPECT_EQ(std::filesystem::exists(dir.file("01.jpg")), c.failure == Failure::None);
        if (c.received > 0 || c.failure != Failure::None) {
            // The endless case can't foresee how much was taken when the transfer ended, so just
            // an upper bound is checked: no more than the cap is counted as received.
            EXPECT_LE(outcome.received, c.failure == Failure::None ? c.received : 100000u);
        }
        if (std::string(c.name) == "announced larger") {
            EXPECT_EQ(outcome.received, 0u); // refused before any byte of it was taken
        }
        EXPECT_FALSE(outcome.transient());
    }
    // A picture's default cap is 256 MiB; the page's memory mode keeps its own limit.
    EXPECT_EQ(HttpGetter().limits().maxFileBytes, 256u * 1024 * 1024);
}

// Limits small enough for a test: at least 1000 bytes a second over a fifth of a second.
TransferLimits quickLimits() {
    TransferLimits limits;
    limits.floorBytesPerSecond = 1000;
    limits.floorWindow = 200ms;
    return limits;
}

// A host that answers slowly fails as soon as a window has passed, in any phase of its answer,
// and the connection it held is closed.
TEST(HttpGetter, SlowHostFailsAtItsSpeedFloor) {
    const std::string head = responseHead(200, 100000);
    // `answered` tells whether the headers were complete before the host became too slow. It
    // decides whether a body notice is due: without a finished head there is no answer to deliver.
    const struct Case {
        const char* name;
        std::function<void(int)> serve;
        bool answered;
    } cases[] = {
        {"silent", [](int socket) { waitForClose(socket); }, false},
        {"headers a byte at a time",
         [](int socket) {
             sendAll(socket, "HTTP/1.1 200 OK\r\nX-Slow: ");
             test::trickle(socket, 20ms);
         },
         false},
        {"body a byte at a time",
         [&](int socket) {
             sendAll(socket, head + picture(100).substr(0, 50));
             test::trickle(socket, 20ms);
         },
         true},
    };
    for (const Case& c : cases) {
        for (const bool fileMode : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fileMode ? ", file" : ", memory"));
            RawServer server([&](int socket) {
                readRequestHead(socket);
                c.serve(socket);
            });
            TempDir dir;
            // An empty name selects memory mode, so the same slow server is tried in both modes.
            Fetch fetch(server.address("/slow"), fileMode ? dir.file("01.jpg") : std::string());
            fetch.getter.setLimits(quickLimits());
            const Events events = fetch.run();
            const HttpOutcome& outcome = fetch.getter.outcome();
            EXPECT_EQ(outcome.failure, HttpOutcome::Failure::TooSlow);
            EXPECT_EQ(describeFailure(outcome), "too slow: less than 1000 bytes/s over 200 ms");
            EXPECT_FALSE(outcome.transient());
            EXPECT_FALSE(std::filesystem::exists(dir.file("01.jpg")));
            // Memory mode delivers what arrived, as of any body that broke off.
            EXPECT_EQ(std::count(events.begin(), events.end(), "body"), c.answered ? 1 : 0);
            if (c.answered && !fileMode) {
                // Compared by its start, because some of the trickled bytes may have arrived
                // behind the first 50 before the window ran out.
                EXPECT_TRUE(fetch.body.starts_with(picture(100).substr(0, 50)));
            }
        }
    }
}

TEST(HttpGetter, DeadlineEndsATransferThatKeepsItsPace) {
    RawServer server([](int socket) {
        readRequestHead(socket);
        // The first six bytes make the body look like a picture. Otherwise the transfer could end
        // for its content before the deadline had a chance to.
        sendAll(socket, "HTTP/1.1 200 OK\r\n\r\n" + picture(100).substr(0, 6));
        test::trickle(socket, 10ms, std::string(2000, 'd')); // 200 KB a second, never done
    });
    TempDir dir;
    Fetch fetch(server.address("/endless"), dir.file("01.jpg"));
    TransferLimits limits = quickLimits();
    // The server sends 2000 bytes every 10 ms, about 40000 in a window that needs 200. The speed
    // floor is therefore met by a wide margin, and what ends the transfer is the deadline.
    limits.deadline = 300ms;
    fetch.getter.setLimits(limits);
    fetch.run();
    EXPECT_EQ(fetch.getter.outcome().failure, HttpOutcome::Failure::Overdue);
    EXPECT_EQ(describeFailure(fetch.getter.outcome()), "not finished after 300 ms");
    EXPECT_FALSE(fetch.getter.outcome().transient());
    EXPECT_FALSE(std::filesystem::exists(dir.file("01.jpg")));
}

TEST(HttpGetter, RedirectEndingInAnErrorPageKeepsNoFile) {
    httplib::Server server;
    server.Get("/start",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/gone"); });
    server.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 410;
        res.set_content("<html>gone</html>", "text/html");
    });
    HttplibRunner runner(server);
    TempDir dir;
    Fetch file(runner.address("/start"), dir.file("01.jpg"));
    file.run();
    // The outcome is that of the last answer: the redirect's own status does not show, and the
    // error page behind it is not kept as a picture.
    EXPECT_EQ(describeFailure(file.getter.outcome()), "HTTP 410");
    EXPECT_FALSE(std::filesystem::exists(dir.file("01.jpg")));
}

TEST(HttpGetter, ExistingFileIsNeverTouched) {
    const std::string body = picture(2050);
    RawServer server = answering(responseHead(200, body.size()) + body);
    TempDir dir;
    // The old file is longer than the picture offered and of other content, so overwriting its
    // beginning, truncating it or replacing it would each show in the comparison.
    test::writeFile(dir.file("old.jpg"), std::string(10000, 'O'));
    Fetch file(server.address("/"), dir.file("old.jpg"));
    file.run();
    EXPECT_EQ(readFile(dir.file("old.jpg")), std::string(10000, 'O'));
    EXPECT_EQ(describeFailure(file.getter.outcome()), "name taken");
}

TEST(HttpGetter, FileThatCannotBeCreatedIsAFailureWithItsReason) {
    const std::string body = picture(2050);
    RawServer server = answering(responseHead(200, body.size()) + body);
    TempDir dir;
    // The getter does not create missing folders. The failure appears in the outcome, and the end
    // notice still comes, so a caller waiting for it is not left hanging.
    const std::string path = dir.file("no-such-folder/picture.jpg");
    Fetch file(server.address("/"), path);
    EXPECT_EQ(file.run().back(), "end");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(describeFailure(file.getter.outcome()), "no such file or directory");

    // 304 characters in one name, more than the 255 that common file systems allow.
    const std::string tooLong = dir.file(std::string(300, 'n') + ".jpg");
    Fetch longName(server.address("/"), tooLong);
    longName.run();
    EXPECT_EQ(describeFailure(longName.getter.outcome()), "file name too long");
}

// The Windows build leaves out the cases that need POSIX process limits, /proc or the OpenSSL
// library (its CMake file names them and says why).
#ifndef _WIN32
// A file that cannot grow (a full disk; here the file size limit) leaves nothing half-written.
TEST(HttpGetter, FileThatCannotBeWrittenInFullIsRemoved) {
    const std::string body = picture(200000);
    RawServer server = answering(responseHead(200, body.size()) + body);
    TempDir dir;
    // The limit holds for the whole process, so the old one is kept and put back straight after
    // the transfer, before the expectations and before another test writes a file.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the file size limit raises SIGXFSZ, which by default kills the process. Ignored,
    // it lets the write fail with an error code instead, which is the case to be tested. It has to
    // be ignored before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // The soft limit alone is lowered. An ordinary process may raise it again up to the hard
    // limit, but could not get a lowered hard limit back. 65536 bytes are fewer than the 200000 of
    // the picture, so the writing breaks off midway.
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Fetch file(server.address("/"), dir.file("big.jpg"));
    file.run();
    ::setrlimit(RLIMIT_FSIZE, &before);
    // The old handler returns after the old limit, so there is no moment at which the small limit
    // could kill the process.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(file.getter.outcome().failure, HttpOutcome::Failure::FileError);
    EXPECT_EQ(describeFailure(file.getter.outcome()), "file too large");
    EXPECT_FALSE(std::filesystem::exists(dir.file("big.jpg")));
}
#endif

TEST(HttpGetter, RedirectToAnotherHostDeliversTheFinalBody) {
    httplib::Server server;
    server.Get("/start", [](const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host"); // 127.0.0.1:<port>
        // "localhost" with the same port reaches the same server under another host name. The
        // piece taken from the colon on is ":<port>".
        res.set_redirect("http://localhost" + host.substr(host.find(':')) + "/final");
    });
    server.Get("/final", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("final from " + req.get_header_value("Host"), "text/plain");
    });
    HttplibRunner runner(server);
    Fetch fetch(runner.address("/start"));
    EXPECT_EQ(fetch.run().back(), "end");
    // The body repeats the Host header of the second request, which proves that the new host name
    // was sent and not the first one.
    EXPECT_EQ(fetch.body, "final from localhost:" + std::to_string(runner.port()));
}

TEST(HttpGetter, RedirectLoopEndsAfterTwentyHopsWithoutResponse) {
    std::atomic<int> hits{0};
    httplib::Server server;
    server.Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_redirect("/loop");
    });
    HttplibRunner runner(server);
    TempDir dir;
    Fetch fetch(runner.address("/loop"), dir.file("loop.jpg"));
    // Redirects alone are no answer to deliver: there is neither a progress nor a body notice, and
    // no file appears under the given name.
    EXPECT_EQ(fetch.run(), Events{"end"});
    EXPECT_EQ(hits, 21); // the first request and twenty redirects
    EXPECT_FALSE(std::filesystem::exists(dir.file("loop.jpg")));
    EXPECT_EQ(describeFailure(fetch.getter.outcome()), "too many redirects");
}

TEST(HttpGetter, ConnectionDroppedMidBodyDeliversThePartAndSaysSo) {
    const std::string part = pattern(3000);
    RawServer server = answering(responseHead(200, 5000) + part);
    Fetch memory(server.address("/"));
    const Events events = memory.run();
    // The last notices are looked up from the end, so the test does not depend on how many parts
    // were reported before them. The size is asserted first because the indexes below would
    // otherwise run out of the vector.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[events.size() - 3], "progress 3000");
    EXPECT_EQ(events[events.size() - 2], "body");
    EXPECT_EQ(memory.body, part);
    EXPECT_EQ(describeFailure(memory.getter.outcome()), "cut off after 3000 of 5000 bytes");
}

// An endless body: memory mode stops at its limit and delivers what it has, said as cut off.
TEST(HttpGetter, MemoryModeStopsAtItsLimit) {
    RawServer endless([](int socket) {
        readRequestHead(socket);
        sendAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
        const std::string block(65536, 'z');
        // Ends when the getter hangs up and sending fails.
        while (sendAll(socket, block)) {
        }
    });
    Fetch fetch(endless.address("/"));
    EXPECT_EQ(fetch.run().back(), "end");
    // The limit is 64 * 1024 * 1024 = 67108864 bytes. That is no multiple of 1025, so the last
    // part has to be shortened to hit the limit exactly.
    EXPECT_EQ(fetch.body.size(), kPageLimit);
    EXPECT_EQ(fetch.getter.outcome().failure, HttpOutcome::Failure::TooLarge);
    EXPECT_EQ(describeFailure(fetch.getter.outcome()),
              "cut off after 67108864 bytes: larger than allowed");
}

TEST(HttpGetter, StopFlagEndsTheTransferAfterThePartInProgress) {
    RawServer server([](int socket) {
        readRequestHead(socket);
        sendAll(socket, responseHead(200, 100000) + pattern(5000));
        waitForClose(socket);
    });
    Fetch fetch(server.address("/"));
    // Stops from inside the first notice. 5000 bytes were sent, yet what is delivered is the part
    // that was being reported, 1025 bytes. The final progress notice that an aborted transfer
    // still gives does not come after a stop.
    fetch.onProgress = [&](std::uint64_t) { fetch.getter.stop(); };
    EXPECT_EQ(fetch.run(), (Events{"progress 1025", "body", "end"}));
    EXPECT_EQ(fetch.body, pattern(1025));
}

// An abort that comes once the last byte is in stops nothing: the picture is whole.
TEST(HttpGetter, TransferThatEndedWholeBeforeAnAbortIsDone) {
    const std::string jpeg = picture(3000);
    RawServer server = answering(responseHead(200, jpeg.size()) + jpeg);
    TempDir dir;
    const std::string path = dir.file("01.jpg");
    Fetch fetch(server.address("/"), path);
    fetch.onProgress = [&](std::uint64_t total) {
        // The total reaches 3000 with the last part and is repeated by the final notice, so abort
        // is called from within the transfer after its last byte was counted. The picture must
        // survive that.
        if (total == jpeg.size()) {
            fetch.getter.abort();
        }
    };
    fetch.run();
    EXPECT_EQ(fetch.getter.outcome().failure, HttpOutcome::Failure::None);
    EXPECT_EQ(readFile(path), jpeg);
}

TEST(HttpGetter, AbortEndsAStalledTransferAtOnceAndForGood) {
    const std::string part = picture(1500);
    RawServer server([&](int socket) {
        readRequestHead(socket);
        sendAll(socket, responseHead(200, 100000) + part);
        waitForClose(socket);
    });
    TempDir dir;
    const std::string path = dir.file("stalled.jpg");
    Fetch fetch(server.address("/"), path);
    std::promise<void> partReceived;
    // The final progress notice repeats the total of 1500, and setting a promise twice throws. The
    // flag lets the first one through.
    bool told = false;
    fetch.onProgress = [&](std::uint64_t total) {
        if (total == part.size() && !told) {
            told = true;
            partReceived.set_value();
        }
    };
    std::thread worker([&] { fetch.run(); });
    // Waits until the 1500 bytes have been reported. The abort then meets a transfer that is
    // waiting for a server that sends nothing more.
    partReceived.get_future().wait();
    const auto aborted = std::chrono::steady_clock::now();
    fetch.getter.abort();
    worker.join();
    // Far below the 60 s silence limit: the abort ended the transfer, not a time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - aborted, std::chrono::seconds(10));
    // An abort still ends with the full set of notices: the parts so far, the final total, the
    // body and the end. The events can be read without a lock because the worker has been joined.
    EXPECT_EQ(fetch.events,
              (Events{"progress 1025", "progress 1500", "progress 1500", "body", "end"}));
    // The file holds the 1500 bytes that had arrived, which are by themselves a whole JPEG,
    // although the server had announced 100000.
    EXPECT_EQ(readFile(path), part);

    fetch.onProgress = nullptr;
    // An aborted getter stays aborted: the second run gives the end notice without a transfer, and
    // the file of the first run is left as it was.
    EXPECT_EQ(fetch.run(), Events{"end"});
    EXPECT_EQ(readFile(path), part);
}

TEST(HttpGetter, ClosedPortGivesOnlyTheEndNoticeAndNoFile) {
    TempDir dir;
    Fetch fetch("http://127.0.0.1:" + std::to_string(closedPort()) + "/x", dir.file("x.jpg"));
    EXPECT_EQ(fetch.run(), Events{"end"});
    // The refused connection ends the download before a file name is asked for, so the name source
    // is not troubled for a picture that will not come.
    EXPECT_EQ(fetch.fileNameAsked, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.jpg")));
    EXPECT_EQ(describeFailure(fetch.getter.outcome()), "connection refused");
    EXPECT_TRUE(fetch.getter.outcome().transient());
}

TEST(HttpGetter, SendsTheUserAgentAndKeepsNoCookies) {
    // The handlers run on the server's threads while the test reads the list on its own, so both
    // sides take the lock.
    std::mutex lock;
    Events seen;
    httplib::Server server;
    server.Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=1; Path=/");
        res.set_redirect("/check");
    });
    server.Get("/check", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(lock);
        // With no cookie the text ends in the bar, which is what the test expects twice: once
        // after the redirect within a single transfer, and once for a new request of the same
        // getter.
        seen.push_back(req.get_header_value("User-Agent") + "|" + req.get_header_value("Cookie"));
        res.set_content("ok", "text/plain");
    });
    HttplibRunner runner(server);
    Fetch fetch(runner.address("/set"));
    fetch.run();
    fetch.address = runner.address("/check");
    fetch.run();
    const std::string agent = "Mozilla/5.0 (Windows NT 5.1; rv:52.0) Gecko/20100101 Firefox/52.0";
    std::lock_guard guard(lock);
    EXPECT_EQ(seen, (Events{agent + "|", agent + "|"}));
}

TEST(HttpGetter, TellsWhetherTheAnswerCarriedTheCaptchaHeader) {
    httplib::Server server;
    server.Get("/captcha", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Yandex-Captcha", "captcha");
        res.set_content("<html>robot?</html>", "text/html");
    });
    server.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>pictures</html>", "text/html");
    });
    HttplibRunner runner(server);
    Fetch fetch(runner.address("/captcha"));
    fetch.run();
    EXPECT_TRUE(fetch.getter.captchaHeaderSeen());
    EXPECT_EQ(fetch.body, "<html>robot?</html>");
    // The same getter is used again, so the answer without the header has to clear what the first
    // one set.
    fetch.address = runner.address("/plain");
    fetch.run();
    EXPECT_FALSE(fetch.getter.captchaHeaderSeen());
}

TEST(HttpGetter, TellsTheAddressOfTheFinalAnswer) {
    httplib::Server server;
    server.Get("/first", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/second?x=1");
    });
    server.Get("/second", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/showcaptcha?retpath=%2Fimages");
    });
    server.Get("/showcaptcha", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("robot?", "text/html");
    });
    HttplibRunner runner(server);
    Fetch fetch(runner.address("/first"));
    std::string duringBody;
    // Replaces the notices that Fetch installed, and leaves progress and end empty, which the
    // getter accepts. The address is read inside the body notice because a caller may need it
    // there to judge the page, before the download has returned.
    fetch.getter.setNotices(
        {{}, [&](std::string_view) { duringBody = fetch.getter.finalAddress(); }, {}});
    fetch.run();
    // Two redirects lie between. The servers' relative targets have been resolved to a full
    // address, and the query is kept in its encoded form.
    EXPECT_EQ(duringBody, runner.address("/showcaptcha?retpath=%2Fimages"));
    EXPECT_EQ(fetch.getter.finalAddress(), runner.address("/showcaptcha?retpath=%2Fimages"));

    fetch.address = runner.address("/missing"); // a 404 is an answer too
    fetch.run();
    EXPECT_EQ(fetch.getter.finalAddress(), runner.address("/missing"));

    fetch.address = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x";
    fetch.run();
    // A request without an answer clears the address, so the one of the previous run can't be
    // mistaken for it.
    EXPECT_EQ(fetch.getter.finalAddress(), "");
}

// A POST carries its body as a multipart form's file field or as it is, with the header lines
// set besides the usual ones, and no "Expect" that would make it wait for the server.
TEST(HttpGetter, PostSendsAFormFieldOrARawBody) {
    std::mutex lock;
    std::vector<httplib::Request> seen;
    httplib::Server server;
    server.Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(lock);
        seen.push_back(req);
        res.set_content(R"({"ok":1})", "application/json");
    });
    HttplibRunner runner(server);
    // The tail has a zero byte, a line end and two dashes, the characters a multipart boundary
    // begins with, so the body must be sent by its length and not be cut at any of them. The 6 is
    // needed here: without it the string would end at its first zero.
    const std::string bytes = picture(300000) + std::string("\0\r\n--x", 6);
    for (const PostBody::Form form : {PostBody::Form::Multipart, PostBody::Form::Raw}) {
        const bool multipart = form == PostBody::Form::Multipart;
        SCOPED_TRACE(multipart ? "multipart" : "raw");
        Fetch fetch(runner.address("/upload?a=1"));
        fetch.getter.setPost(PostBody{form, bytes, "image/jpeg", "upfile", "image.jpg"});
        fetch.getter.setHeaders({"Accept: application/json", "X-Requested-With: XMLHttpRequest"});
        std::uint64_t lastSent = 0, lastTotal = 0;
        fetch.getter.setSendProgress([&](std::uint64_t sent, std::uint64_t total) {
            // The count of bytes sent may stand still but must not go back.
            EXPECT_GE(sent, lastSent);
            lastSent = sent;
            lastTotal = total;
        });
        // Progress notices count what is received. The 8 bytes are those of the small JSON answer;
        // the 300006 bytes sent are reported through the send progress.
        EXPECT_EQ(fetch.run(), (Events{"progress 8", "progress 8", "body", "end"}));
        EXPECT_EQ(fetch.body, R"({"ok":1})");
        EXPECT_EQ(lastSent, lastTotal);
        std::lock_guard guard(lock);
        ASSERT_EQ(seen.size(), 1u);
        const httplib::Request& req = seen.back();
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.get_param_value("a"), "1");
        EXPECT_EQ(req.get_header_value("Accept"), "application/json");
        EXPECT_EQ(req.get_header_value("X-Requested-With"), "XMLHttpRequest");
        EXPECT_FALSE(req.has_header("Expect"));
        if (multipart) {
            EXPECT_TRUE(req.get_header_value("Content-Type").starts_with("multipart/form-data"));
            ASSERT_TRUE(req.has_file("upfile"));
            const httplib::MultipartFormData field = req.get_file_value("upfile");
            EXPECT_EQ(field.filename, "image.jpg");
            EXPECT_EQ(field.content_type, "image/jpeg");
            EXPECT_EQ(field.content, bytes);
            // In a form the total covers the boundaries and the field's headers as well, so it is
            // compared with the Content-Length. A raw body has no such wrapping, and its total is
            // the number of its own bytes.
            EXPECT_EQ(lastTotal, std::stoull(req.get_header_value("Content-Length")));
        } else {
            EXPECT_EQ(req.get_header_value("Content-Type"), "image/jpeg");
            EXPECT_EQ(req.body, bytes);
            EXPECT_EQ(lastTotal, bytes.size());
        }
        // The list is shared by both rounds, and the next one again expects exactly one request.
        seen.clear();
    }
}

// A redirect answered to a POST is asked for with a GET, whatever its status, as a browser
// follows a form's answer; libcurl alone would POST again after 307 and 308.
TEST(HttpGetter, RedirectAfterAPostIsFollowedAsAGet) {
    std::atomic<int> posts{0}, gets{0};
    httplib::Server server;
    server.Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        ++posts;
        // The wanted status travels in the query, so one handler serves the whole row of redirect
        // codes.
        res.status = std::stoi(req.get_param_value("status"));
        res.set_header("Location", "/next?x=1");
        res.set_content("moved", "text/plain");
    });
    // Exists to catch a repeated POST: it would be counted and would change the body, where a
    // missing handler would just give an error page.
    server.Post("/next", [&](const httplib::Request&, httplib::Response& res) {
        ++posts;
        res.set_content("posted again", "text/plain");
    });
    server.Get("/next", [&](const httplib::Request& req, httplib::Response& res) {
        ++gets;
        res.set_content("page " + req.get_param_value("x"), "text/plain");
    });
    HttplibRunner runner(server);
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        posts = 0;
        gets = 0;
        Fetch fetch(runner.address("/form?status=" + std::to_string(status)));
        fetch.getter.setPost(PostBody{PostBody::Form::Raw, "picture", "image/jpeg", {}, {}});
        // The six bytes are "page 1". The text "moved" that came with the redirect is neither
        // counted nor delivered.
        EXPECT_EQ(fetch.run(), (Events{"progress 6", "progress 6", "body", "end"}));
        EXPECT_EQ(fetch.body, "page 1");
        EXPECT_EQ(fetch.getter.outcome().status, 200);
        EXPECT_EQ(fetch.getter.finalAddress(), runner.address("/next?x=1"));
        EXPECT_EQ(posts.load(), 1);
        EXPECT_EQ(gets.load(), 1);
    }
}

// While a body goes out slowly the bytes sent keep the transfer above its floor; a server that
// takes nothing more of it fails it there.
TEST(HttpGetter, SpeedFloorCountsTheBytesSent) {
    // Four times what the sender's buffer holds (4 MiB at most); the server's window is
    // small, so that the rest goes out at the pace the server reads it. The floor's window is
    // longer than the buffer's last bytes take to drain, which no count of bytes sent sees.
    const std::size_t size = 16 * 1024 * 1024;
    for (const bool reads : {true, false}) {
        SCOPED_TRACE(reads ? "the server reads on" : "the server stops reading");
        RawServer server(
            [&](int socket) {
                readRequestHead(socket);
                char buffer[16 * 1024];
                std::size_t got = 0;
                while (got < size) {
                    // After 256 KiB the server stops reading but keeps the connection open. The
                    // buffers on the way fill up, no further bytes leave, and the count of bytes
                    // sent stands still.
                    if (!reads && got >= 256 * 1024) {
                        waitForClose(socket);
                        return;
                    }
                    const long n = test::receiveSome(socket, buffer, sizeof buffer);
                    if (n <= 0)
                        return;
                    got += static_cast<std::size_t>(n);
                    // 16 MiB in pieces of at most 16 KiB take 1024 reads or more, so the pauses
                    // add up to over a second. That is longer than the window of 600 ms, and the
                    // floor is really checked while the body is going out.
                    std::this_thread::sleep_for(1ms); // a slow uplink: a second or more
                }
                sendAll(socket, responseHead(200, 2) + "ok");
            },
            64 * 1024);
        Fetch fetch(server.address("/upload"));
        fetch.getter.setPost(
            PostBody{PostBody::Form::Raw, std::string(size, 'j'), "image/jpeg", {}, {}});
        TransferLimits limits = quickLimits();
        // 100000 bytes a second over 600 ms require 60000 bytes in a window. The reading server
        // takes far more than that; the one that stopped takes none.
        limits.floorBytesPerSecond = 100000;
        limits.floorWindow = 600ms;
        fetch.getter.setLimits(limits);
        fetch.run();
        EXPECT_EQ(fetch.getter.outcome().failure,
                  reads ? HttpOutcome::Failure::None : HttpOutcome::Failure::TooSlow);
        EXPECT_EQ(fetch.body, reads ? "ok" : "");
    }
}

// The address is held in the system's code page (Windows-1251 under Wine); the server sees it
// as a browser sends it, in UTF-8.
TEST(HttpGetter, BytesThatCannotGoOnTheWireArrivePercentEncoded) {
    std::mutex lock;
    std::string requestLine;
    RawServer server([&](int socket) {
        const std::string head = readRequestHead(socket);
        {
            std::lock_guard guard(lock);
            requestLine = head.substr(0, head.find("\r\n"));
        }
        sendAll(socket, responseHead(200, 0));
    });
    const std::optional<std::string> held =
        codePageFromUtf8("/a b/\xD0\xBA\xD0\xBE\xD1\x82.jpg?q=\xD1\x8F&x=%41\t", kSystemCodePage,
                         Unmappable::Refused);
    ASSERT_TRUE(held);
    Fetch fetch(server.address(*held));
    fetch.run();
    std::lock_guard guard(lock);
    // Spaces, the tab and the bytes outside ASCII are encoded, the latter after conversion to
    // UTF-8, two bytes for each Cyrillic letter. An escape already there stays as it is: "%41"
    // becomes neither "A" nor "%2541".
    EXPECT_EQ(requestLine, "GET /a%20b/%D0%BA%D0%BE%D1%82.jpg?q=%D1%8F&x=%41%09 HTTP/1.1");
}

TEST(HttpGetter, RefusesEveryAddressThatIsNotHttpOrHttps) {
    std::atomic<int> hits{0};
    // A live server stands behind the addresses that carry its port, so an attempt to reach it
    // with one of them would be counted in `hits`. A dead port could not tell a refusal from a
    // failed connection.
    RawServer server([&](int socket) {
        ++hits;
        readRequestHead(socket);
        sendAll(socket, responseHead(200, 2) + "hi");
    });
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    TempDir dir;
    // Other schemes, also in capitals, addresses with no scheme, with one slash missing or with
    // slashes escaped as in JSON, and the empty text. The address is not repaired by guessing:
    // what does not start as HTTP or HTTPS is refused.
    const std::string addresses[] = {
        "file:///etc/hostname",
        "FILE:///etc/passwd",
        "ftp://" + hostPort + "/x",
        "gopher://" + hostPort + "/",
        "//" + hostPort + "/x",
        "\\/\\/" + hostPort + "\\/x",
        hostPort + "/x",
        "http:/" + hostPort,
        "https:\\/\\/" + hostPort,
        "",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        Fetch fetch(address, dir.file("refused.jpg"));
        EXPECT_EQ(fetch.run(), Events{"end"});
        EXPECT_FALSE(std::filesystem::exists(dir.file("refused.jpg")));
    }
    EXPECT_EQ(hits, 0);
}

TEST(HttpGetter, RefusesRedirectsToOtherSchemes) {
    httplib::Server server;
    server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/hostname");
    });
    server.Get("/to-ftp", [](const httplib::Request& req, httplib::Response& res) {
        // The target is the same running server under another scheme, so it is the scheme that
        // makes the difference.
        res.set_redirect("ftp://" + req.get_header_value("Host") + "/x");
    });
    HttplibRunner runner(server);
    TempDir dir;
    for (const char* path : {"/to-file", "/to-ftp"}) {
        SCOPED_TRACE(path);
        Fetch fetch(runner.address(path), dir.file("redirected.jpg"));
        // The redirect itself was answered, but it does not count as an answer to deliver: the
        // caller sees the end and nothing else.
        EXPECT_EQ(fetch.run(), Events{"end"});
        EXPECT_FALSE(std::filesystem::exists(dir.file("redirected.jpg")));
    }
}

// Answers every request on a connection with the same body and keeps the connection open.
RawServer keepingAlive(std::string body) {
    return RawServer([body](int socket) {
        // An empty head means that the client has closed the connection. That or a failed send
        // ends the loop, and the handler with it.
        while (!readRequestHead(socket).empty() &&
               sendAll(socket, keepAliveHead(200, body.size()) + body)) {
        }
    });
}

// The notices of a body of 2050 bytes, the same in memory and in file mode, whether its connection
// is new or used before.
const Events kFull2050{"progress 1025", "progress 2050", "progress 2050", "body", "end"};

TEST(HttpGetterConnections, RequestsOneAfterAnotherShareOneConnection) {
    // Built before the getter named `picture` below, which hides the function of that name for the
    // rest of the test.
    const std::string body = picture(2050);
    RawServer server = keepingAlive(body);
    TempDir dir;
    Fetch page(server.address("/page"));
    EXPECT_EQ(page.run(), kFull2050);
    // A new getter, as a slot takes for every picture.
    Fetch picture(server.address("/picture"), dir.file("picture.jpg"));
    EXPECT_EQ(picture.run(), kFull2050);
    EXPECT_EQ(readFile(dir.file("picture.jpg")), body);
    EXPECT_EQ(page.run(), kFull2050);
    EXPECT_EQ(page.body, body);
    // Three requests by two getters over one connection: an idle connection outlives the request
    // and can be lent to another getter, not just to the one that opened it.
    EXPECT_EQ(server.connections(), 1);
}

// The rest of a stalled body is still on the wire of a transfer that ended early: its
// connection is closed, and the next request gets a connection of its own.
TEST(HttpGetterConnections, TransferEndedEarlyLendsItsConnectionToNobody) {
    const std::string body = pattern(2050);
    const std::string part = pattern(1500);
    enum class Ending { Abort, Stop };
    // Each way of ending gets a server of its own, so its count of connections starts at zero.
    for (const Ending ending : {Ending::Abort, Ending::Stop}) {
        SCOPED_TRACE(ending == Ending::Abort ? "abort" : "stop flag");
        std::mutex lock;
        std::condition_variable changed;
        bool stalledClosed = false;
        RawServer server([&](int socket) {
            for (;;) {
                const std::string head = readRequestHead(socket);
                if (head.empty()) {
                    return;
                }
                if (head.starts_with("GET /stall ")) {
                    sendAll(socket, keepAliveHead(200, 100000) + part);
                    // Returns when the client has closed its end, so the flag set below proves
                    // that the getter let go of the connection.
                    waitForClose(socket);
                    std::lock_guard guard(lock);
                    stalledClosed = true;
                    changed.notify_all();
                    return;
                }
                if (!sendAll(socket, keepAliveHead(200, body.size()) + body)) {
                    return;
                }
            }
        });
        Fetch before(server.address("/before"));
        EXPECT_EQ(before.run(), kFull2050);

        TempDir dir;
        Fetch stalled(server.address("/stall"), dir.file("stalled.jpg"));
        if (ending == Ending::Abort) {
            std::promise<void> partReceived;
            bool told = false;
            stalled.onProgress = [&](std::uint64_t total) {
                if (total == part.size() && !told) {
                    told = true;
                    partReceived.set_value();
                }
            };
            std::thread worker([&] { stalled.run(); });
            // The stall must have been reached before the abort; otherwise the request might end
            // before the server has sent its part.
            partReceived.get_future().wait();
            stalled.getter.abort();
            worker.join();
        } else {
            stalled.onProgress = [&](std::uint64_t) { stalled.getter.stop(); };
            EXPECT_EQ(stalled.run(), (Events{"progress 1025", "body", "end"}));
        }
        {
            std::unique_lock guard(lock);
            // The server's thread notices the close a little later than the client makes it, so
            // the test waits for the flag, at most 10 seconds. The flag is tested under the lock,
            // and a close that came before the wait is not missed.
            EXPECT_TRUE(changed.wait_for(guard, 10s, [&] { return stalledClosed; }));
        }

        Fetch after(server.address("/after"));
        EXPECT_EQ(after.run(), kFull2050);
        // Had the stalled connection been used again, what was left of its body could have been
        // taken for this answer.
        EXPECT_EQ(after.body, body);
        EXPECT_EQ(server.connections(), 2); // /before and /stall on one, /after on another
    }
}

TEST(HttpGetterConnections, ConnectionTheServerClosedWhileIdleCostsNoAnswer) {
    const std::string body = pattern(2050);
    // Keep-alive promised, and the connection closed after one answer all the same.
    RawServer server([&](int socket) {
        if (!readRequestHead(socket).empty()) {
            sendAll(socket, keepAliveHead(200, body.size()) + body);
        }
    });
    for (int i = 0; i < 3; ++i) {
        Fetch fetch(server.address("/"));
        EXPECT_EQ(fetch.run(), kFull2050);
        EXPECT_EQ(fetch.body, body);
    }
    // One connection for each request. The second and the third come after a connection that
    // looked reusable and was not, and still get their full answer with no sign of failure in the
    // notices.
    EXPECT_EQ(server.connections(), 3);
}

TEST(HttpGetterConnections, GettersOnSixThreadsNeedNoMoreThanSixConnections) {
    const std::string body = picture(10240);
    RawServer server = keepingAlive(body);
    TempDir dir;
    constexpr int kThreads = 6;
    constexpr int kEach = 20;
    std::atomic<int> complete{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Thread and round make the name unique. It has to be, since a file that exists
                // already is not overwritten and the download would fail.
                const std::string path =
                    dir.file(std::to_string(t) + "-" + std::to_string(i) + ".jpg");
                Fetch fetch(server.address("/picture"), path);
                if (fetch.run().back() == "end" && readFile(path) == body) {
                    ++complete;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(complete, kThreads * kEach);
    // An upper bound and not an exact number: a thread may find a connection that another one has
    // just finished with, so fewer than six can be enough.
    EXPECT_LE(server.connections(), kThreads);
}

#ifndef _WIN32
TEST(HttpGetterConnections, IdleConnectionIsNotInheritedByProgramsStartedLater) {
    RawServer server = keepingAlive("picture");
    Fetch fetch(server.address("/picture"));
    fetch.run();
    ASSERT_EQ(fetch.body, "picture");
    int idle = 0;
    // Lists the open descriptors of this process. Files and the listing's own directory are among
    // them; getpeername fails on those, and they are skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // The server runs in the same process, so both ends of the connection are in the list. Its
        // end has the client's port as its peer; comparing the peer's port with the server's picks
        // out the client's end.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != server.port()) {
            continue;
        }
        ++idle;
        // With this flag the system closes the descriptor when the process executes another
        // program.
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
    // Makes sure that the loop found the connection. With none left open the check above would not
    // have run at all.
    EXPECT_EQ(idle, 1);
}
#endif

TEST(HttpGetterConnections, TwelveRequestsAtOnceLeaveEightConnectionsOpen) {
    constexpr int kAtOnce = 12;
    constexpr int kKept = 8;
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    int closed = 0;
    RawServer server([&](int socket) {
        if (readRequestHead(socket).empty()) {
            return;
        }
        {
            // Every request waits for all the others, so that all of them run at once.
            std::unique_lock guard(lock);
            ++arrived;
            changed.notify_all();
            // Waiting releases the lock, so the other handlers can count themselves in. The time
            // limit keeps a missing request from blocking the test for good.
            changed.wait_for(guard, 10s, [&] { return arrived >= kAtOnce; });
        }
        sendAll(socket, keepAliveHead(200, 2) + "ok");
        readRequestHead(socket); // returns when the client closes the connection
        std::lock_guard guard(lock);
        ++closed;
        changed.notify_all();
    });
    std::atomic<int> complete{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
        threads.emplace_back([&] {
            Fetch fetch(server.address("/"));
            fetch.run();
            if (fetch.body == "ok") {
                ++complete;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(complete, kAtOnce);
    std::unique_lock guard(lock);
    // Twelve connections were needed at once and eight may stay idle, so four are closed. The
    // server's threads see that with some delay, hence the wait; the handlers of the kept ones are
    // still reading.
    EXPECT_TRUE(changed.wait_for(guard, 10s, [&] { return closed >= kAtOnce - kKept; }));
    EXPECT_EQ(closed, kAtOnce - kKept);
}

#ifndef _WIN32
class HttpsGetter : public ::testing::Test {
protected:
    void SetUp() override {
        m_files = test::makeTestCertificates(m_dir.path());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its certificates.
        ASSERT_TRUE(m_files.ok) << "the openssl command could not make the test certificates";
    }
    TempDir m_dir;
    test::TestCertificates m_files;
};

TEST_F(HttpsGetter, TrustedThroughTheTestAuthority) {
    httplib::SSLServer server(m_files.certFile.c_str(), m_files.keyFile.c_str());
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret page", "text/html");
    });
    HttplibRunner runner(server, "https");
    // The certificate has to match the host in the address, so it is tried by number and by name.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        Fetch fetch(runner.address("/page", host));
        // Names the authority that signed the server's certificate. Without this line the same
        // request ends as in the next test.
        fetch.getter.setCaFile(m_files.caFile);
        EXPECT_EQ(fetch.run().back(), "end");
        EXPECT_EQ(fetch.body, "secret page");
    }
}

TEST_F(HttpsGetter, UntrustedCertificateGivesNoResponse) {
    httplib::SSLServer server(m_files.certFile.c_str(), m_files.keyFile.c_str());
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret page", "text/html");
    });
    HttplibRunner runner(server, "https");
    Fetch fetch(runner.address("/page"), m_dir.file("page.html"));
    // No authority file is set here, so the check of the certificate fails before a request is
    // sent. The caller gets the end notice alone, and no file is made.
    EXPECT_EQ(fetch.run(), Events{"end"});
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("page.html")));
}

TEST_F(HttpsGetter, ConnectionOfATrustingGetterIsNotLentToOneThatDoesNotTrust) {
    std::mutex lock;
    std::vector<int> clientPorts;
    httplib::SSLServer server(m_files.certFile.c_str(), m_files.keyFile.c_str());
    server.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(lock);
        // The client's port identifies the connection: two requests from the same port came over
        // the same one.
        clientPorts.push_back(req.remote_port);
        res.set_content("secret page", "text/html");
    });
    // The server must hold its connections open, or there would be no idle one left for the last
    // getter and the test would prove nothing.
    HttplibRunner runner(server, "https", HttplibRunner::KeepAlive::Yes);
    for (int i = 0; i < 2; ++i) {
        Fetch trusting(runner.address("/page"));
        trusting.getter.setCaFile(m_files.caFile);
        trusting.run();
        EXPECT_EQ(trusting.body, "secret page");
    }
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(clientPorts.size(), 2u);
        EXPECT_EQ(clientPorts[0], clientPorts[1]); // the idle connection is there to be lent
    }

    // This getter has no authority file. Over the idle connection it would receive the page
    // without checking the certificate itself, so it must open its own connection, and fails
    // there.
    Fetch doubting(runner.address("/page"), m_dir.file("page.html"));
    EXPECT_EQ(doubting.run(), Events{"end"});
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("page.html")));
}

#endif

} // namespace
} // namespace lovidar
