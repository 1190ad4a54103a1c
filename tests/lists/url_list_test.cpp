// The URL list's data side: entries, the selection, what its view is told and what it asks
// the shell to open.
#include "lists/url_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/desktop.h"

namespace lovidar {
namespace {

using ::testing::ElementsAre;

// The tests drive a UrlList wired to two recording doubles and compare both its state and the
// calls it made. Calls to the view become strings in one vector, so a single comparison covers
// their order, indexes and texts. Requests to open an address are logged apart from them.
// GoogleTest builds a new fixture for each test, so neither entries nor logs carry over.
class RecordingView : public UrlListView {
public:
    void entryAdded(int index, const std::string& text) override {
        events.push_back("add " + std::to_string(index) + " " + text);
    }
    void cleared() override { events.push_back("clear"); }
    void selectionChanged(int index) override {
        events.push_back("select " + std::to_string(index));
    }
    std::vector<std::string> events;
};

// Logs the empty address like any other, so a test can tell a call with no text from no call at
// all.
class RecordingShell : public ShellOpener {
public:
    void open(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

class UrlListTest : public ::testing::Test {
protected:
    // Connecting the view replays nothing: the entry a new list already holds is not announced to
    // it.
    UrlListTest() {
        m_list.setView(&m_view);
        m_list.setShell(&m_shell);
    }
    // The dereference relies on the loop staying below count(), since entryAt() gives nullopt
    // outside the entries.
    std::vector<std::string> entries() const {
        std::vector<std::string> all;
        for (int i = 0; i < m_list.count(); ++i)
            all.push_back(*m_list.entryAt(i));
        return all;
    }

    // Declared before the list, which is given pointers to both doubles: members are destroyed in
    // reverse order, so the doubles outlive it.
    RecordingView m_view;
    RecordingShell m_shell;
    UrlList m_list;
};

TEST_F(UrlListTest, StartsWithOneUnselectedEntry) {
    EXPECT_EQ(m_list.count(), 1);
    EXPECT_EQ(m_list.lastIndex(), 0);
    EXPECT_EQ(m_list.entryAt(0), "_123");
    EXPECT_EQ(m_list.selectedIndex(), -1);
    EXPECT_EQ(m_list.selectedText(), "");
    EXPECT_TRUE(m_view.events.empty());
}

TEST_F(UrlListTest, AddAppendsEverythingAsItIs) {
    m_list.select(0);
    // A clipboard page without a clear: the old entries keep their indexes.
    for (const char* text : {"http://a/1.jpg", "http://a/1.jpg", "", " x "})
        m_list.add(text);
    // Duplicates, the empty text and surrounding spaces all stay, each as an entry of its own.
    EXPECT_THAT(entries(), ElementsAre("_123", "http://a/1.jpg", "http://a/1.jpg", "", " x "));
    EXPECT_EQ(m_list.lastIndex(), 4);
    EXPECT_EQ(m_list.selectedIndex(), 0);
    EXPECT_EQ(m_list.selectedText(), "_123");
    // "add 3 " ends in the separator because its text is empty; "add 4  x " has the separator
    // followed by the text's own space.
    EXPECT_THAT(m_view.events, ElementsAre("select 0", "add 1 http://a/1.jpg",
                                           "add 2 http://a/1.jpg", "add 3 ", "add 4  x "));
}

TEST_F(UrlListTest, ClearRemovesEntriesAndSelection) {
    m_list.select(0);
    m_list.clear();
    // Clearing leaves no entries at all, not the single "_123" of a new list.
    EXPECT_EQ(m_list.count(), 0);
    EXPECT_EQ(m_list.lastIndex(), -1);
    EXPECT_EQ(m_list.entryAt(0), std::nullopt);
    EXPECT_EQ(m_list.selectedIndex(), -1);
    EXPECT_EQ(m_list.selectedText(), "");
    // The lost selection is not announced separately: "clear" alone tells the view.
    EXPECT_THAT(m_view.events, ElementsAre("select 0", "clear"));
}

TEST_F(UrlListTest, AlternatesStayWithTheirEntryUntilTheListIsCleared) {
    m_list.add("http://a/1.jpg");
    m_list.alternates().set(1, {"http://b/1.jpg", "https://t/1"});
    m_list.add("http://a/2.jpg");
    EXPECT_THAT(m_list.alternates().at(1), ElementsAre("http://b/1.jpg", "https://t/1"));
    // Entries 0 and 2 exist but have no alternates, while -1 and 3 lie just outside the three
    // entries; both kinds give an empty result.
    for (int index : {-1, 0, 2, 3})
        EXPECT_TRUE(m_list.alternates().at(index).empty()) << index;
    m_list.alternates().set(1, {});
    EXPECT_TRUE(m_list.alternates().at(1).empty());

    m_list.alternates().set(1, {"http://b/1.jpg"});
    m_list.clear();
    // Two entries are needed to bring index 1 back, as the cleared list numbers from 0.
    m_list.add("http://c/1.jpg");
    m_list.add("http://c/2.jpg");
    EXPECT_TRUE(m_list.alternates().at(1).empty()); // no other page's copies under index 1
}

TEST_F(UrlListTest, SelectAndEntryAtOutsideTheEntries) {
    m_list.clear();
    for (const char* text : {"a", "b", "c"})
        m_list.add(text);
    struct Case {
        int index;
        int selected;
        std::optional<std::string> entry;
    };
    // The order matters: 3 follows a selected 2, which shows that an index outside the entries
    // drops the selection instead of keeping the old one.
    const Case cases[] = {
        {2, 2, "c"}, {3, -1, std::nullopt}, {1, 1, "b"},           {-1, -1, std::nullopt},
        {0, 0, "a"}, {0, 0, "a"},           {4, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        m_view.events.clear();
        m_list.select(c.index);
        EXPECT_EQ(m_list.selectedIndex(), c.selected);
        EXPECT_EQ(m_list.selectedText(), c.entry.value_or(""));
        EXPECT_EQ(m_list.entryAt(c.index), c.entry);
        // Also a repeated selection: the view scrolls the line into sight again.
        EXPECT_THAT(m_view.events, ElementsAre("select " + std::to_string(c.selected)));
    }
}

TEST_F(UrlListTest, OpenSelectedAsksTheShellWithTheSelectedText) {
    m_list.openSelected(); // nothing selected: the empty text, which the opener refuses
    m_list.add("http://a/1.jpg");
    // Index 1, because "_123" still holds 0.
    m_list.select(1);
    m_list.openSelected();
    m_list.clear();
    m_list.openSelected();
    EXPECT_THAT(m_shell.opened, ElementsAre("", "http://a/1.jpg", ""));

    UrlList noShell;
    noShell.select(0);
    noShell.openSelected(); // no opener connected: nothing happens
    EXPECT_EQ(noShell.count(), 1);
}

} // namespace
} // namespace lovidar
