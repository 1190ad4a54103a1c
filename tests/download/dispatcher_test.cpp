// The dispatcher's cursor, skipping of known addresses, naming and the one stamp per run.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "download/engine_parts.h"
#include "download/event_loop.h"

namespace lovidar::test {
namespace {

class RecordingTaker : public EntryTaker {
public:
    RecordingTaker(int number, std::vector<int>& calls) : m_number(number), m_calls(calls) {}
    void requestStart() override { m_calls.push_back(m_number); }

private:
    int m_number;
    std::vector<int>& m_calls;
};

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApp(); }
    EngineParts parts;
    DownloadDispatcher& dispatcher = parts.dispatcher;
};

// An address without a safe name is passed over, neither recorded nor handed out, and counted.
TEST_F(DispatcherTest, AnAddressWithoutANameIsCountedAndNotRecorded) {
    DownloadDispatcher named(parts.urlList, parts.stopList,
                             [](const std::string& address) -> std::optional<std::string> {
                                 if (address.ends_with("/nameless"))
                                     return std::nullopt;
                                 return "/f/" + address.substr(address.rfind('/') + 1);
                             });
    for (const char* address : {"http://h/a.jpg", "http://h/nameless", "http://h/b.jpg"})
        parts.urlList.add(address);
    named.resetRun();
    EXPECT_EQ(named.takeNextEntry()->targetName, "/f/a.jpg");
    EXPECT_EQ(named.takeNextEntry()->targetName, "/f/b.jpg");
    EXPECT_FALSE(named.takeNextEntry());
    EXPECT_EQ(named.noName(), 1);
    EXPECT_EQ(named.handedOut(), 2);
    EXPECT_EQ(parts.stopFile(),
              parts.searchAddress + "\r\n\r\nhttp://h/a.jpg\r\nhttp://h/b.jpg\r\n");
}

TEST_F(DispatcherTest, SevenNewAddressesThenOneStampAndNoSelection) {
    std::vector<std::string> addresses;
    for (int i = 0; i < 7; ++i)
        addresses.push_back("http://h/p" + std::to_string(i) + ".jpg");
    for (const auto& a : addresses)
        parts.urlList.add(a);
    dispatcher.resetRun();
    for (int i = 0; i < 7; ++i) {
        auto entry = dispatcher.takeNextEntry();
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->address, addresses[i]);
        EXPECT_EQ(entry->targetName, parts.path("0" + std::to_string(i + 1) + ".jpg"));
        EXPECT_EQ(parts.urlList.selectedIndex(), i);
        EXPECT_EQ(parts.stamps, 0);
    }
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_EQ(parts.stamps, 1);
    EXPECT_TRUE(dispatcher.endOfList());
    EXPECT_EQ(parts.urlList.selectedIndex(), -1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(dispatcher.takeNextEntry());
        EXPECT_EQ(dispatcher.cursor(), 8 + i);
    }
    EXPECT_EQ(parts.stamps, 1);
    EXPECT_EQ(parts.urlList.selectedIndex(), -1);

    std::string expected = parts.searchAddress + "\r\n\r\n";
    for (const auto& a : addresses)
        expected += a + "\r\n";
    EXPECT_EQ(parts.stopFile(), expected);
    EXPECT_EQ(parts.counter.value(), 7);
}

TEST_F(DispatcherTest, KnownAddressesAreSkippedInOneRequest) {
    for (const char* a : {"k0", "k1", "k2"})
        ASSERT_EQ(parts.stopList.checkStopList(a), StopCheck::New);
    for (const char* a : {"k0", "k1", "k2", "http://h/new.png", "k1"})
        parts.urlList.add(a);
    dispatcher.resetRun();
    auto entry = dispatcher.takeNextEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->address, "http://h/new.png");
    EXPECT_EQ(entry->targetName, parts.path("01.png"));
    EXPECT_EQ(parts.urlList.selectedIndex(), 3);
    EXPECT_EQ(dispatcher.skippedKnown(), 3);
    EXPECT_FALSE(dispatcher.takeNextEntry()); // the trailing known entry, then the end
    EXPECT_EQ(dispatcher.skippedKnown(), 4);
    EXPECT_EQ(dispatcher.handedOut(), 1);
    EXPECT_EQ(parts.counter.value(), 1); // known addresses never move the counter
}

TEST_F(DispatcherTest, SameAddressTwiceIsHandedOutOnce) {
    parts.urlList.add("http://h/a.jpg");
    parts.urlList.add("http://h/a.jpg");
    dispatcher.resetRun();
    ASSERT_TRUE(dispatcher.takeNextEntry());
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_EQ(dispatcher.handedOut(), 1);
}

TEST_F(DispatcherTest, EachEntryComesWithItsOwnAlternates) {
    // The first entry is known, so the cursor and the hand-outs part ways.
    ASSERT_EQ(parts.stopList.checkStopList("http://h/known.jpg"), StopCheck::New);
    for (const char* a : {"http://h/known.jpg", "http://h/a.jpg", "http://h/b.jpg"})
        parts.urlList.add(a);
    parts.urlList.alternates().set(0, {"http://t/known"});
    parts.urlList.alternates().set(1, {"http://d/a.jpg", "https://t/a"});
    dispatcher.resetRun();
    auto a = dispatcher.takeNextEntry();
    auto b = dispatcher.takeNextEntry();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->address, "http://h/a.jpg");
    EXPECT_EQ(a->alternates, (std::vector<std::string>{"http://d/a.jpg", "https://t/a"}));
    EXPECT_EQ(b->address, "http://h/b.jpg");
    EXPECT_TRUE(b->alternates.empty());
}

// A folder that knows an address as its page's source wrote it, with "&amp;" for "&", knows
// the picture; a known copy that is another picture does not count.
TEST_F(DispatcherTest, AddressKnownAsItsSourceWroteItIsKnown) {
    const struct {
        std::string address;
        std::string alternate; // known in the folder
        bool known;
    } cases[] = {
        {"http://h/a?x=1&y=2", "http://h/a?x=1&amp;y=2", true},
        {"http://h/b?x=1&y=2&z", "http://h/b?x=1&amp;y=2&z", true}, // some "&" written so
        {"http://h/c?x&amp;y", "http://h/c?x&amp;amp;y", true},     // read once
        {"http://h/d?x&y", "http://h/d.jpg", false},
        {"http://h/e?x&y", "http://h/e?x&amp;y&amp;", false},
        {"http://h/f?x&amp;y", "http://h/f?x&y", false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(parts.stopList.checkStopList(c.alternate), StopCheck::New);
        parts.urlList.clear();
        parts.urlList.add(c.address);
        parts.urlList.alternates().set(0, {"https://t/other", c.alternate});
        dispatcher.resetRun();
        EXPECT_EQ(dispatcher.takeNextEntry().has_value(), !c.known) << c.address;
        EXPECT_EQ(parts.stopList.knowsStopList(c.address), !c.known) << c.address;
    }
}

TEST_F(DispatcherTest, EntryWithoutASafeNameIsPassedOver) {
    parts.urlList.add("http://h/a.jpg");
    parts.urlList.add("http://h/b.jpg");
    parts.folder.clear(); // emptied during the run: a name would point at the root folder
    dispatcher.resetRun();
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_EQ(dispatcher.handedOut(), 0);
    EXPECT_EQ(parts.stamps, 1);
}

TEST_F(DispatcherTest, EmptyListStampsOnFirstRequest) {
    dispatcher.resetRun();
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_EQ(parts.stamps, 1);
    EXPECT_EQ(parts.stopFile(), parts.searchAddress + "\r\n\r\n");
}

TEST_F(DispatcherTest, NewRunOffersKeptEntriesAgainAndStampsAgain) {
    parts.urlList.add("http://h/a.jpg");
    dispatcher.resetRun();
    ASSERT_TRUE(dispatcher.takeNextEntry());
    EXPECT_FALSE(dispatcher.takeNextEntry());
    // A page from the clipboard: the list is not cleared, the new entry follows the old one.
    parts.urlList.add("http://h/b.jpg");
    dispatcher.resetRun();
    EXPECT_EQ(dispatcher.cursor(), -1);
    EXPECT_FALSE(dispatcher.endOfList());
    auto entry = dispatcher.takeNextEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->address, "http://h/b.jpg");
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_EQ(parts.stamps, 2);
}

TEST_F(DispatcherTest, LimitEndsTheRunAndHoldsAcrossRuns) {
    dispatcher.setLimit(2);
    ASSERT_EQ(parts.stopList.checkStopList("k"), StopCheck::New);
    for (const char* a : {"k", "http://h/a.jpg", "http://h/b.jpg", "k", "http://h/c.jpg"})
        parts.urlList.add(a);
    dispatcher.resetRun();
    ASSERT_TRUE(dispatcher.takeNextEntry());
    ASSERT_TRUE(dispatcher.takeNextEntry());
    // Ended as by the end of the list: one stamp, and what lies beyond is never looked at.
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_EQ(parts.stamps, 1);
    EXPECT_EQ(dispatcher.skippedKnown(), 1);
    EXPECT_EQ(parts.stopFile(),
              parts.searchAddress + "\r\n\r\nk\r\nhttp://h/a.jpg\r\nhttp://h/b.jpg\r\n");
    // The limit counts over every run: the next page hands out nothing.
    dispatcher.resetRun();
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_EQ(dispatcher.handedOut(), 2);
    EXPECT_EQ(parts.stamps, 2);
}

// With a minimum size, what the page says of each copy's size decides before any fetch.
TEST_F(DispatcherTest, CopiesThePageShowsTooSmallAreNeverFetched) {
    dispatcher.setMinimumSize(PictureSize{800, 600});
    const struct {
        const char* name;
        std::vector<std::string> alternates;
        std::vector<std::pair<std::string, ListedSize>> sizes;
        std::vector<std::string> copies; // none: passed over as too small
    } cases[] = {
        {"sizes unknown: every copy, in order", {"http://d/1"}, {}, {"http://h/a", "http://d/1"}},
        {"the own address too small in one dimension, a copy that passes first",
         {"http://d/1", "http://d/2", "http://t/thumb"},
         {{"http://h/a", {4000, 100}}, {"http://d/1", {800, 600}}, {"http://d/2", {1600, 1200}}},
         {"http://d/2", "http://d/1", "http://t/thumb"}},
        {"the largest passing copy first, the unknown ones keep their order",
         {"http://d/1", "http://d/2"},
         {{"http://d/2", {1000, 1000}}},
         {"http://d/2", "http://h/a", "http://d/1"}},
        {"every copy too small",
         {"http://d/1"},
         {{"http://h/a", {799, 600}}, {"http://d/1", {800, 599}}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parts.urlList.clear();
        parts.urlList.sizes().clear();
        parts.urlList.add("http://h/a");
        parts.urlList.alternates().set(0, c.alternates);
        for (const auto& [copy, size] : c.sizes)
            parts.urlList.sizes().set(copy, size);
        parts.stopList.forgetStopList({"http://h/a"});
        const long long counter = parts.counter.value();
        dispatcher.resetRun();
        const auto entry = dispatcher.takeNextEntry();
        EXPECT_EQ(entry.has_value(), !c.copies.empty());
        if (entry) {
            EXPECT_EQ(entry->address, "http://h/a");
            EXPECT_EQ(entry->copies, c.copies);
        } else {
            // Known like any result seen, but no name was spent on it.
            EXPECT_TRUE(parts.stopList.knowsStopList("http://h/a"));
            EXPECT_EQ(parts.counter.value(), counter);
        }
    }
    EXPECT_EQ(dispatcher.tooSmallOnPage(), 1);
}

// Counting pictures kept, the limit hands out no more than it may still need, and a download
// that keeps nothing makes room for the next entry.
TEST_F(DispatcherTest, LimitCountingPicturesKeptWaitsForTheRunningOnes) {
    dispatcher.setLimit(2);
    dispatcher.setLimitCountsKept(true);
    for (const char* a : {"http://h/a.jpg", "http://h/b.jpg", "http://h/c.jpg", "http://h/d.jpg"})
        parts.urlList.add(a);
    dispatcher.resetRun();
    ASSERT_TRUE(dispatcher.takeNextEntry());
    ASSERT_TRUE(dispatcher.takeNextEntry());
    EXPECT_FALSE(dispatcher.takeNextEntry()); // two running: nothing more yet, the run goes on
    EXPECT_FALSE(dispatcher.endOfList());
    dispatcher.downloadEnded(false); // failed, too small or a duplicate
    const auto third = dispatcher.takeNextEntry();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->address, "http://h/c.jpg");
    dispatcher.downloadEnded(true);
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_EQ(parts.stamps, 0);
    dispatcher.downloadEnded(true);
    EXPECT_FALSE(dispatcher.takeNextEntry()); // two kept: the run ends
    EXPECT_TRUE(dispatcher.endOfList());
    EXPECT_EQ(parts.stamps, 1);
    EXPECT_EQ(dispatcher.kept(), 2);
    EXPECT_EQ(dispatcher.handedOut(), 3);
}

// A picture of this run that a later one of this run replaced no longer counts as kept; one of
// an earlier run that a picture replaced takes nothing from the count.
TEST_F(DispatcherTest, KeptCountsThePicturesOfTheRunThatStay) {
    dispatcher.setLimit(2);
    dispatcher.setLimitCountsKept(true);
    for (const char* a : {"http://h/a.jpg", "http://h/b.jpg", "http://h/c.jpg", "http://h/d.jpg"})
        parts.urlList.add(a);
    dispatcher.resetRun();
    const auto first = dispatcher.takeNextEntry();
    ASSERT_TRUE(first);
    dispatcher.downloadEnded(true, first->targetName, {"earlier.jpg"});
    const auto second = dispatcher.takeNextEntry();
    ASSERT_TRUE(second);
    const std::string firstName = first->targetName.substr(first->targetName.rfind('/') + 1);
    dispatcher.downloadEnded(true, second->targetName, {firstName});
    EXPECT_EQ(dispatcher.kept(), 1);
    const auto third = dispatcher.takeNextEntry(); // one still to keep: the run goes on
    ASSERT_TRUE(third);
    dispatcher.downloadEnded(true, third->targetName, {});
    EXPECT_FALSE(dispatcher.takeNextEntry());
    EXPECT_TRUE(dispatcher.endOfList());
    EXPECT_EQ(dispatcher.kept(), 2);
}

TEST_F(DispatcherTest, StartRunAsksEveryTakerInOrder) {
    std::vector<int> calls;
    RecordingTaker t1(1, calls), t2(2, calls), t3(3, calls);
    dispatcher.setTakers({&t1, &t2, &t3});
    dispatcher.startRun();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace lovidar::test
