// The five download downloadSlots against real local servers: hand-out order, stop on a stalled
// download, late notices, a new run over busy downloadSlots, exit with busy downloadSlots, busy
// names.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/engine_parts.h"
#include "download/event_loop.h"
#include "download/test_servers.h"
#include "net/picture_bytes.h"

namespace lovidar::test {
namespace {

std::uintmax_t fileSize(const std::string& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

TEST(DownloadSlotTest, SevenAddressesOverFiveSlots) {
    PictureServer server;
    EngineParts parts;
    std::vector<std::string> addresses;
    for (int i = 0; i < 7; ++i) {
        const std::string target = "/img/p" + std::to_string(i) + ".jpg";
        server.answer(target, pictureBytes("picture " + std::to_string(i)));
        addresses.push_back(server.url(target));
    }
    std::vector<std::pair<int, std::string>> events; // (slot, address); address empty: ended
    for (auto& slot : parts.downloadSlots) {
        DownloadSlot* s = slot.get();
        QObject::connect(s, &DownloadSlot::downloadStarted,
                         [&events, s](const std::string& a, const std::string&) {
                             events.emplace_back(s->number(), a);
                         });
        QObject::connect(s, &DownloadSlot::downloadEnded,
                         [&events, s](const std::string&, const std::string&, const DownloadOutcome&) {
                             events.emplace_back(s->number(), std::string());
                         });
    }

    parts.run(addresses);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(parts.downloadSlots[i]->busy());
        EXPECT_EQ(parts.downloadSlots[i]->currentAddress(), addresses[i]);
        EXPECT_EQ(parts.downloadSlots[i]->addressLabel(), addresses[i]);
        EXPECT_EQ(events[i], std::make_pair(i + 1, addresses[i]));
    }
    ASSERT_TRUE(waitUntil([&] { return parts.allIdle() && parts.dispatcher.endOfList(); }));

    // Entries 5 and 6 went to the first two downloadSlots that finished, each at its finish.
    for (int entry : {5, 6}) {
        auto started = std::find_if(events.begin(), events.end(),
                                    [&](const auto& e) { return e.second == addresses[entry]; });
        ASSERT_NE(started, events.end());
        ASSERT_NE(started, events.begin());
        EXPECT_EQ(std::prev(started)->first, started->first);
        EXPECT_TRUE(std::prev(started)->second.empty());
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(readFile(parts.path("0" + std::to_string(i + 1) + ".jpg")),
                  pictureBytes("picture " + std::to_string(i)));
        EXPECT_EQ(server.hits("/img/p" + std::to_string(i) + ".jpg"), 1);
    }
    EXPECT_EQ(parts.stamps, 1);
    EXPECT_EQ(parts.urlList.selectedIndex(), -1);
    for (auto& slot : parts.downloadSlots) {
        EXPECT_EQ(slot->addressLabel(), "");
        EXPECT_FALSE(slot->clockUnset());
        EXPECT_EQ(slot->elapsedSeconds(), 0);
    }
}

TEST(DownloadSlotTest, KnownAndRepeatedAddressesAreFetchedOnce) {
    PictureServer server;
    EngineParts parts;
    server.answer("/a.jpg", pictureBytes("A"));
    server.answer("/b.jpg", pictureBytes("B"));
    ASSERT_EQ(parts.stopList.checkStopList(server.url("/a.jpg")), StopCheck::New);
    parts.run({server.url("/a.jpg"), server.url("/b.jpg"), server.url("/b.jpg")});
    EXPECT_EQ(parts.downloadSlots[0]->currentAddress(), server.url("/b.jpg"));
    EXPECT_EQ(parts.urlList.selectedIndex(), -1); // slot 2 found nothing after entry 2
    EXPECT_FALSE(parts.downloadSlots[1]->busy());
    ASSERT_TRUE(waitUntil([&] { return parts.allIdle(); }));
    EXPECT_EQ(server.hits("/a.jpg"), 0);
    EXPECT_EQ(server.hits("/b.jpg"), 1);
    EXPECT_EQ(readFile(parts.path("01.jpg")), pictureBytes("B"));
}

TEST(DownloadSlotTest, StopAbandonsAStalledDownloadAndMovesOnAtOnce) {
    StallServer stall;
    PictureServer server;
    EngineParts parts;
    server.answer("/next.jpg", pictureBytes("next"));
    const std::string stalled = stall.url("/stalled.jpg");
    parts.dispatcher.resetRun();
    parts.urlList.add(stalled);
    parts.urlList.add(server.url("/next.jpg"));
    DownloadSlot& slot = *parts.downloadSlots[0];
    slot.requestStart(); // the run hands the slot its first entry
    ASSERT_TRUE(slot.busy());
    const std::uint64_t abandonedTicket = slot.ticket();
    std::map<std::string, DownloadOutcome> ended; // by target name
    QObject::connect(
        &slot, &DownloadSlot::downloadEnded,
        [&](const std::string&, const std::string& target, const DownloadOutcome& outcome) {
            ended[target] = outcome;
        });
    // Until it is whole, a picture has its temporary name only.
    ASSERT_TRUE(waitUntil(
        [&] { return fileSize(parts.path("01.jpg.part")) == StallServer::kFirstPart; }));
    EXPECT_FALSE(std::filesystem::exists(parts.path("01.jpg")));

    slot.stop();
    EXPECT_TRUE(slot.busy());
    EXPECT_EQ(slot.currentAddress(), server.url("/next.jpg"));
    EXPECT_EQ(slot.addressLabel(), server.url("/next.jpg"));
    EXPECT_EQ(slot.currentTargetName(), parts.path("02.jpg"));

    // Whatever the server still sends after the stop is never written.
    stall.sendMore();
    ASSERT_TRUE(stall.waitFor([](const auto& c) { return c.closedByClient == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !slot.busy(); }));
    EXPECT_EQ(readFile(parts.path("02.jpg")), pictureBytes("next"));

    // The abandoned download's own notice arrives late and changes nothing; by then the part
    // it received stands under its name, as a stopped download keeps it.
    ASSERT_TRUE(waitUntil([&] { return slot.ignoredNotices() == 1; }));
    EXPECT_EQ(fileSize(parts.path("01.jpg")), StallServer::kFirstPart);
    EXPECT_FALSE(std::filesystem::exists(parts.path("01.jpg.part")));
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[parts.path("01.jpg")].result, DownloadOutcome::Result::Abandoned);
    EXPECT_TRUE(ended[parts.path("01.jpg")].leftFile);
    EXPECT_EQ(ended[parts.path("02.jpg")].result, DownloadOutcome::Result::Done);
    slot.completionNotice(abandonedTicket);
    EXPECT_EQ(slot.ignoredNotices(), 2);
    EXPECT_FALSE(slot.busy());

    // The abandoned address is recorded and is not fetched again in this folder.
    parts.run({stalled});
    EXPECT_TRUE(parts.allIdle());
    EXPECT_EQ(stall.counts().requests, 1);
    EXPECT_NE(parts.stopFile().find(stalled + "\r\n"), std::string::npos);
}

TEST(DownloadSlotTest, LateNoticeOfAnAbandonedDownloadDoesNotStartASecond) {
    StallServer silent(true);
    EngineParts parts;
    parts.run({silent.url("/a.jpg"), silent.url("/b.jpg")});
    DownloadSlot& slot = *parts.downloadSlots[0];
    const std::uint64_t first = slot.ticket();
    ASSERT_TRUE(silent.waitFor([](const auto& c) { return c.requests == 2; }));
    parts.downloadSlots[1]->stop(); // slot 2 abandons b and finds nothing left
    EXPECT_FALSE(parts.downloadSlots[1]->busy());

    slot.stop();
    EXPECT_FALSE(slot.busy());
    slot.completionNotice(first);
    ASSERT_TRUE(waitUntil([&] {
        return slot.ignoredNotices() >= 2 && parts.downloadSlots[1]->ignoredNotices() == 1;
    }));
    EXPECT_FALSE(slot.busy());
    EXPECT_FALSE(parts.downloadSlots[1]->busy());
    EXPECT_EQ(silent.counts().requests, 2);
}

TEST(DownloadSlotTest, NewRunLeavesBusySlotsAlone) {
    StallServer silent(true);
    EngineParts parts;
    parts.run({silent.url("/old1.jpg"), silent.url("/old2.jpg")});
    ASSERT_TRUE(parts.downloadSlots[0]->busy() && parts.downloadSlots[1]->busy());
    EXPECT_FALSE(parts.downloadSlots[2]->busy());

    parts.urlList.clear();
    parts.run({silent.url("/new1.jpg"), silent.url("/new2.jpg"), silent.url("/new3.jpg"),
               silent.url("/new4.jpg")});
    EXPECT_EQ(parts.downloadSlots[0]->currentAddress(), silent.url("/old1.jpg"));
    EXPECT_EQ(parts.downloadSlots[1]->currentAddress(), silent.url("/old2.jpg"));
    EXPECT_EQ(parts.downloadSlots[2]->currentAddress(), silent.url("/new1.jpg"));
    EXPECT_EQ(parts.downloadSlots[3]->currentAddress(), silent.url("/new2.jpg"));
    EXPECT_EQ(parts.downloadSlots[4]->currentAddress(), silent.url("/new3.jpg"));
    EXPECT_EQ(parts.urlList.selectedIndex(), 2);
}

TEST(DownloadSlotTest, ExitWithBusySlotsReturnsAtOnce) {
    StallServer silent(true);
    auto parts = std::make_unique<EngineParts>();
    std::vector<std::string> addresses;
    for (int i = 0; i < 5; ++i)
        addresses.push_back(silent.url("/s" + std::to_string(i) + ".jpg"));
    parts->run(addresses);
    ASSERT_TRUE(silent.waitFor([](const auto& c) { return c.requests == 5; }));
    QElapsedTimer clock;
    clock.start();
    parts.reset();
    // A guard against waiting for the server (which never answers), not a speed figure.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(silent.waitFor([](const auto& c) { return c.closedByClient == 5; }));
}

// Exit and Ctrl-C wait for the slot's downloads to end, and each ends as it really did: one
// that became whole just before (its completion notice not yet handled) is done, not cut.
TEST(DownloadSlotTest, AbandonTellsHowEachDownloadReallyEnded) {
    PictureServer server;
    StallServer stall;
    server.answer("/whole.jpg", pictureBytes("whole"));
    struct Case {
        const char* what;
        bool removeCut;
        std::string address;
        DownloadOutcome::Result result;
        std::optional<std::string> kept; // what stands under the target name afterwards
    };
    const Case cases[] = {
        {"whole before the abandon came", true, server.url("/whole.jpg"),
         DownloadOutcome::Result::Done, pictureBytes("whole")},
        {"cut, and the window keeps what came", false, stall.url("/cut1.jpg"),
         DownloadOutcome::Result::Abandoned, "GIF89a" + std::string(StallServer::kFirstPart - 6, 'p')},
        {"cut, and the command line removes it", true, stall.url("/cut2.jpg"),
         DownloadOutcome::Result::Abandoned, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineParts parts;
        DownloadSlot& slot = *parts.downloadSlots[0];
        slot.setRemoveAbandonedFiles(c.removeCut);
        std::vector<DownloadOutcome> ended;
        QObject::connect(&slot, &DownloadSlot::downloadEnded,
                         [&](const std::string&, const std::string& target,
                             const DownloadOutcome& outcome) {
                             EXPECT_EQ(target, parts.path("01.jpg"));
                             ended.push_back(outcome);
                         });
        parts.dispatcher.resetRun();
        parts.urlList.add(c.address);
        slot.requestStart();
        // No event is handled meanwhile: a completion notice stays in the queue.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline &&
               !std::filesystem::exists(parts.path("01.jpg")) &&
               fileSize(parts.path("01.jpg.part")) != StallServer::kFirstPart)
            std::this_thread::yield();
        slot.abandon();
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].result, c.result);
        EXPECT_FALSE(slot.busy());
        EXPECT_EQ(slot.workerCount(), 0);
        EXPECT_FALSE(std::filesystem::exists(parts.path("01.jpg.part")));
        if (c.kept)
            EXPECT_EQ(readFile(parts.path("01.jpg")), *c.kept);
        else
            EXPECT_FALSE(std::filesystem::exists(parts.path("01.jpg")));
        EXPECT_TRUE(waitUntil([&] { return slot.ignoredNotices() == 1; }));
        EXPECT_EQ(ended.size(), 1u);
    }
}

// The name is taken only when the picture is whole, and only if it is still free then: what
// another program put there meanwhile stays, and the picture fails for a reason of this
// machine (its address is then forgotten), not the server's.
TEST(DownloadSlotTest, AWholePictureNeverReplacesAFileThatTookItsName) {
    PictureServer server;
    server.answer("/a.jpg", pictureBytes("a"));
    EngineParts parts;
    DownloadSlot& slot = *parts.downloadSlots[0];
    // Told on the worker as the temporary file is created, before a byte is in it.
    slot.setFileCreationReport([&](const std::string& path, const FileIdentity&) {
        if (path == parts.path("01.jpg.part"))
            writeFile(parts.path("01.jpg"), "theirs");
    });
    std::vector<DownloadOutcome> ended;
    QObject::connect(&slot, &DownloadSlot::downloadEnded,
                     [&](const std::string&, const std::string&, const DownloadOutcome& outcome) {
                         ended.push_back(outcome);
                     });
    parts.dispatcher.resetRun();
    parts.urlList.add(server.url("/a.jpg"));
    parts.urlList.add(server.url("/404.jpg"));
    slot.requestStart();
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(readFile(parts.path("01.jpg")), "theirs");
    EXPECT_FALSE(std::filesystem::exists(parts.path("01.jpg.part")));
    EXPECT_EQ(ended[0].result, DownloadOutcome::Result::Failed);
    EXPECT_EQ(ended[0].reason, "name taken");
    EXPECT_TRUE(ended[0].localFailure);
    EXPECT_EQ(ended[1].result, DownloadOutcome::Result::Failed);
    EXPECT_EQ(ended[1].reason, "HTTP 404");
    EXPECT_FALSE(ended[1].localFailure);
}

// A PNG behind a ".jpg" address takes its number with ".png"; when someone has that name, the
// main thread gives it the counter's next free number, and whoever is told of it sees that name.
TEST(DownloadSlotTest, APictureWhoseNameForItsFormatIsTakenTakesTheNextFreeNumber) {
    PictureServer server;
    const std::string pngBytes = png(3, 2);
    server.answer("/a.jpg", {pngBytes, "image/jpeg", {}});
    server.answer("/b.jpg", pictureBytes("b"));
    EngineParts parts;
    DownloadSlot& slot = *parts.downloadSlots[0];
    slot.setFileCreationReport([&](const std::string& path, const FileIdentity&) {
        if (path == parts.path("01.jpg.part"))
            writeFile(parts.path("01.png"), "theirs");
    });
    std::vector<std::pair<std::string, DownloadOutcome>> ended;
    QObject::connect(&slot, &DownloadSlot::downloadEnded,
                     [&](const std::string&, const std::string& target,
                         const DownloadOutcome& outcome) { ended.emplace_back(target, outcome); });
    std::vector<std::string> told;
    slot.setWholePicture(
        [&](const DownloadEntry& entry, DownloadOutcome&) { told.push_back(entry.targetName); });
    parts.dispatcher.resetRun();
    parts.urlList.add(server.url("/a.jpg"));
    parts.urlList.add(server.url("/b.jpg"));
    slot.requestStart();
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(readFile(parts.path("01.png")), "theirs");
    EXPECT_EQ(readFile(parts.path("02.png")), pngBytes);
    EXPECT_FALSE(std::filesystem::exists(parts.path("01.jpg.part")));
    EXPECT_EQ(ended[0].first, parts.path("01.jpg")) << "the name it was handed out with";
    EXPECT_EQ(ended[0].second.result, DownloadOutcome::Result::Done);
    EXPECT_EQ(ended[0].second.savedAs, parts.path("02.png"));
    EXPECT_EQ(ended[1].second.savedAs, parts.path("03.jpg"));
    EXPECT_EQ(told, (std::vector<std::string>{parts.path("02.png"), parts.path("03.jpg")}));
}

TEST(DownloadSlotTest, NameHeldByABusySlotCountsAsTaken) {
    StallServer silent(true);
    EngineParts parts;
    parts.dispatcher.resetRun();
    parts.urlList.add(silent.url("/a.jpg"));
    parts.urlList.add(silent.url("/b.jpg"));
    parts.downloadSlots[0]->requestStart();
    ASSERT_EQ(parts.downloadSlots[0]->currentTargetName(), parts.path("01.jpg"));
    // The save folder field changed: the counter goes back while 01.jpg is not yet on disk.
    parts.counter.reset(0);
    parts.downloadSlots[1]->requestStart();
    EXPECT_EQ(parts.downloadSlots[1]->currentTargetName(), parts.path("02.jpg"));
}

TEST(DownloadSlotTest, ClockAndLabel) {
    StallServer silent(true);
    EngineParts parts;
    DownloadSlot& slot = *parts.downloadSlots[2];
    std::vector<int> clock; // the seconds at each change
    std::vector<std::string> labels;
    QObject::connect(&slot, &DownloadSlot::clockChanged,
                     [&] { clock.push_back(slot.elapsedSeconds()); });
    QObject::connect(&slot, &DownloadSlot::addressLabelChanged,
                     [&](const std::string& l) { labels.push_back(l); });
    EXPECT_TRUE(slot.clockUnset());
    EXPECT_FALSE(slot.timerActive());

    parts.dispatcher.resetRun();
    parts.urlList.add(silent.url("/a.jpg"));
    slot.requestStart();
    EXPECT_TRUE(slot.timerActive());
    EXPECT_TRUE(slot.clockUnset()); // unchanged until the first tick
    slot.tick();
    slot.tick();
    EXPECT_FALSE(slot.clockUnset());
    EXPECT_EQ(slot.elapsedSeconds(), 2);

    slot.stop(); // the list is exhausted: only the clock and the label change
    EXPECT_FALSE(slot.busy());
    EXPECT_FALSE(slot.timerActive());
    EXPECT_EQ(slot.elapsedSeconds(), 0);
    EXPECT_EQ(clock, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(labels, (std::vector<std::string>{silent.url("/a.jpg"), ""}));
}

} // namespace
} // namespace lovidar::test
