// "stopurls.txt" and "urls.txt" in a real folder: opening, recording new addresses, stamping
// line 1 with the search address, and what survives a save that could not be written.
#include "lists/stop_list.h"
#include "lists/url_export.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>

#include "lists/temp_folder.h"

namespace lovidar {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;
using ::testing::ElementsAre;

constexpr const char* kCats = "https://yandex.ru/images/search?p=0&text=cats";

class StopListTest : public ::testing::Test {
protected:
    std::string stopFile() const { return m_folder / "stopurls.txt"; }

    TempFolder m_folder;
    std::string m_search = kCats;
    StopList m_stop{[this] { return m_search; }};
};

TEST_F(StopListTest, FirstRunRecordsEachNewAddressThenStampsLineOne) {
    m_stop.openStopList(m_folder.path());
    EXPECT_FALSE(test::fileExists(stopFile())); // nothing written on opening
    EXPECT_THAT(m_stop.lines().lines(), ElementsAre("<запрос>", ""));

    EXPECT_EQ(m_stop.checkStopList("http://a/A.jpg"), StopCheck::New);
    EXPECT_EQ(readFile(stopFile()), "<запрос>\r\n\r\nhttp://a/A.jpg\r\n");
    EXPECT_EQ(m_stop.checkStopList("http://a/B.jpg"), StopCheck::New);
    EXPECT_EQ(readFile(stopFile()), "<запрос>\r\n\r\nhttp://a/A.jpg\r\nhttp://a/B.jpg\r\n");
    EXPECT_EQ(m_stop.checkStopList("http://a/A.jpg"), StopCheck::Known);

    m_stop.stampStopList();
    EXPECT_EQ(readFile(stopFile()),
              std::string(kCats) + "\r\n\r\nhttp://a/A.jpg\r\nhttp://a/B.jpg\r\n");
}

TEST_F(StopListTest, SecondRunKnowsEveryRecordedLine) {
    writeFile(stopFile(), "http://a/line1.jpg\r\n\r\nhttp://a/A.jpg\r\nhttp://a/B.jpg\r\n");
    m_stop.openStopList(m_folder.path());
    struct Case {
        const char* address;
        StopCheck answer;
    };
    const Case cases[] = {
        {"http://a/A.jpg", StopCheck::Known},
        {"http://a/B.jpg", StopCheck::Known},
        {"http://a/line1.jpg", StopCheck::Known}, // line 1 counts until it is stamped
        {"HTTP://A/A.JPG", StopCheck::New},       // letter case matters
        {"http://a/C.jpg", StopCheck::New},
        {"http://a/C.jpg", StopCheck::Known},
        {"", StopCheck::New}, // the empty address never matches, even an empty line
        {"", StopCheck::New},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_stop.checkStopList(c.address), c.answer) << c.address;
    EXPECT_EQ(readFile(stopFile()), "http://a/line1.jpg\r\n\r\nhttp://a/A.jpg\r\nhttp://a/B.jpg\r\n"
                                    "HTTP://A/A.JPG\r\nhttp://a/C.jpg\r\n\r\n\r\n");

    m_stop.stampStopList();
    EXPECT_EQ(m_stop.checkStopList("http://a/line1.jpg"), StopCheck::New);
}

std::string crLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// Line 1 is the list's header only when line 2 is empty, as the list writes it: a file that
// another program or a person started holds addresses from line 1 on, and the header goes above
// them, so that a stamp overwrites none.
TEST_F(StopListTest, FileWithoutTheHeaderKeepsEveryLineAndGetsTheHeaderAbove) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {"printf '%s\\n' a b",
         "http://a/1.jpg\nhttp://a/2.jpg\n",
         {"http://a/1.jpg", "http://a/2.jpg"}},
        {"one line without its end", "http://a/only.jpg", {"http://a/only.jpg"}},
        {"written with CR LF",
         "http://a/1.jpg\r\nhttp://a/2.jpg\r\n",
         {"http://a/1.jpg", "http://a/2.jpg"}},
        {"a header of ours", "h\r\n\r\nhttp://a/1.jpg\r\n", {"http://a/1.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        writeFile(folder / "stopurls.txt", c.file);
        StopList stop{[this] { return m_search; }};
        stop.openStopList(folder.path());
        for (const std::string& address : c.addresses)
            EXPECT_EQ(stop.checkStopList(address), StopCheck::Known) << address;
        EXPECT_EQ(stop.checkStopList("http://a/new.jpg"), StopCheck::New);
        stop.stampStopList();
        std::vector<std::string> expected{kCats, ""};
        expected.insert(expected.end(), c.addresses.begin(), c.addresses.end());
        expected.push_back("http://a/new.jpg");
        EXPECT_EQ(readFile(folder / "stopurls.txt"), crLfLines(expected));
        for (const std::string& address : c.addresses)
            EXPECT_EQ(stop.checkStopList(address), StopCheck::Known) << address;
    }
}

// Another program creates the file after the list was opened and appends line after line, as
// `echo ADDRESS >> stopurls.txt` does, while the list records and stamps: every line stays.
TEST_F(StopListTest, LinesAnotherProgramAppendsToAFileItCreatedAllStay) {
    m_stop.openStopList(m_folder.path());
    std::vector<std::string> theirs;
    for (int i = 0; i < 400; ++i) {
        theirs.push_back("http://b/" + std::to_string(i) + ".jpg");
        {
            std::ofstream echo(stopFile(), std::ios::binary | std::ios::app);
            echo << theirs.back() << "\n";
        }
        if (i % 7 == 0)
            m_stop.checkStopList("http://a/" + std::to_string(i) + ".jpg");
        if (i % 50 == 0)
            m_stop.stampNow();
    }
    m_stop.stampNow();
    const std::string file = readFile(stopFile());
    EXPECT_TRUE(file.starts_with(std::string(kCats) + "\r\n\r\n")) << file.substr(0, 200);
    for (const std::string& line : theirs)
        EXPECT_NE(file.find("\n" + line + "\r\n"), std::string::npos) << line;
    for (int i = 0; i < 400; i += 7)
        EXPECT_NE(file.find("\nhttp://a/" + std::to_string(i) + ".jpg\r\n"), std::string::npos)
            << i;
}

// The same while the other program really runs beside the list: its appends land between the
// list's looks, reads and replacements of the file. Rounds, since the moments differ each time.
TEST_F(StopListTest, LinesAppendedWhileTheListSavesAllStay) {
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(stopFile());
        std::vector<std::string> theirs;
        for (int i = 0; i < 400; ++i)
            theirs.push_back("http://b/" + std::to_string(i) + ".jpg");
        const auto echo = [&](const std::string& line) {
            std::ofstream out(stopFile(), std::ios::binary | std::ios::app);
            out << line << "\n";
        };
        echo(theirs.front()); // the other program creates the file
        m_stop.openStopList(m_folder.path());
        std::atomic<bool> done{false};
        std::thread other([&] {
            for (std::size_t i = 1; i < theirs.size(); ++i)
                echo(theirs[i]);
            done = true;
        });
        for (int i = 0; !done; ++i) {
            m_stop.checkStopList("http://a/" + std::to_string(round) + "-" + std::to_string(i));
            if (i % 5 == 0)
                m_stop.stampNow();
        }
        other.join();
        m_stop.stampNow();
        std::set<std::string> lines;
        std::istringstream file(readFile(stopFile()));
        for (std::string line; std::getline(file, line);)
            lines.insert(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
        for (const std::string& line : theirs)
            ASSERT_TRUE(lines.contains(line)) << line;
    }
}

TEST_F(StopListTest, LineFeedFileKeepsEveryAddress) {
    // 1 002 lines as a Linux editor writes them: 1 000 remembered addresses.
    std::vector<std::string> lines = {"<запрос>", ""};
    std::string file = "<запрос>\n\n";
    for (int i = 0; i < 1000; ++i) {
        lines.push_back("http://a/" + std::to_string(i) + ".jpg");
        file += lines.back() + "\n";
    }
    writeFile(stopFile(), file);
    m_stop.openStopList(m_folder.path());
    EXPECT_EQ(m_stop.lines().lines(), lines);
    EXPECT_EQ(m_stop.checkStopList("http://a/0.jpg"), StopCheck::Known);
    EXPECT_EQ(m_stop.checkStopList("http://a/999.jpg"), StopCheck::Known);
    m_stop.stampStopList();
    lines[0] = kCats;
    EXPECT_EQ(readFile(stopFile()), crLfLines(lines)); // line 1 stamped, nothing wiped

    EXPECT_EQ(m_stop.checkStopList("http://a/new.jpg"), StopCheck::New);
    lines.push_back("http://a/new.jpg");
    EXPECT_EQ(readFile(stopFile()), crLfLines(lines));
}

TEST_F(StopListTest, AddressAppendedWithEchoIsKnownAndTheFileStaysCrLf) {
    writeFile(stopFile(), "<запрос>\r\n\r\nhttp://a/A.jpg\r\n");
    {
        std::ofstream echo(stopFile(), std::ios::binary | std::ios::app);
        echo << "http://a/B.jpg\n"; // echo http://a/B.jpg >> stopurls.txt
    }
    m_stop.openStopList(m_folder.path());
    EXPECT_EQ(m_stop.checkStopList("http://a/B.jpg"), StopCheck::Known);
    EXPECT_EQ(m_stop.checkStopList("http://a/C.jpg"), StopCheck::New);
    EXPECT_EQ(readFile(stopFile()),
              crLfLines({"<запрос>", "", "http://a/A.jpg", "http://a/B.jpg", "http://a/C.jpg"}));
}

TEST_F(StopListTest, EachOpeningLoadsTheGivenFolder) {
    TempFolder other;
    m_stop.openStopList(m_folder.path());
    m_stop.checkStopList("http://a/A.jpg");
    m_stop.openStopList(other.path() + "/"); // a trailing "/" doubles the separator
    EXPECT_EQ(m_stop.checkStopList("http://a/A.jpg"), StopCheck::New);
    EXPECT_EQ(readFile(other / "stopurls.txt"), "<запрос>\r\n\r\nhttp://a/A.jpg\r\n");
    m_stop.openStopList(m_folder.path());
    EXPECT_EQ(m_stop.checkStopList("http://a/A.jpg"), StopCheck::Known);
}

TEST_F(StopListTest, UnwritableFileKeepsAddressesInMemoryUntilASaveSucceeds) {
    m_stop.openStopList(m_folder.path());
    m_stop.checkStopList("http://a/A.jpg");
    {
        test::ReadOnlyFile readOnly(stopFile());
        if (!readOnly.ok())
            GTEST_SKIP() << "cannot make a file read-only here";
        EXPECT_EQ(m_stop.checkStopList("http://a/B.jpg"), StopCheck::New);
        EXPECT_EQ(m_stop.checkStopList("http://a/B.jpg"), StopCheck::Known);
        m_stop.stampStopList();
        EXPECT_EQ(readFile(stopFile()), "<запрос>\r\n\r\nhttp://a/A.jpg\r\n");
    }
    EXPECT_EQ(m_stop.checkStopList("http://a/C.jpg"), StopCheck::New);
    EXPECT_EQ(readFile(stopFile()),
              std::string(kCats) +
                  "\r\n\r\nhttp://a/A.jpg\r\nhttp://a/B.jpg\r\nhttp://a/C.jpg\r\n");
}

TEST_F(StopListTest, EveryFailedSaveIsToldWithTheFileAndTheReason) {
    std::vector<std::pair<std::string, int>> told;
    m_stop.setSaveFailureReport([&told](const ListSaveFailure& failure) {
        told.emplace_back(failure.path, failure.error);
    });
    m_stop.openStopList(m_folder.path());
    EXPECT_EQ(m_stop.checkStopList("http://a/A.jpg"), StopCheck::New);
    EXPECT_TRUE(told.empty());

    std::filesystem::remove(stopFile());
    std::filesystem::create_directory(stopFile()); // a folder in the file's place
    EXPECT_EQ(m_stop.checkStopList("http://a/B.jpg"), StopCheck::New);
    m_stop.stampStopList();
    const std::pair<std::string, int> failure{stopFile(), EISDIR};
    EXPECT_THAT(told, ElementsAre(failure, failure));
}

TEST_F(StopListTest, RemovedFolderKeepsAddressesInMemory) {
    const std::string folder = m_folder / "pics";
    std::filesystem::create_directory(folder);
    m_stop.openStopList(folder);
    m_stop.checkStopList("http://a/A.jpg");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(m_stop.checkStopList("http://a/B.jpg"), StopCheck::New);
    EXPECT_FALSE(test::fileExists(folder));
    std::filesystem::create_directory(folder);
    m_stop.stampStopList();
    EXPECT_EQ(readFile(folder + "/stopurls.txt"),
              std::string(kCats) + "\r\n\r\nhttp://a/A.jpg\r\nhttp://a/B.jpg\r\n");
}

#ifndef _WIN32
// A disk that fails reads (EIO) while `failing` is set; no file can be made unreadable to root.
class SwitchedReads : public SystemListFiles {
public:
    int read(ListFileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
        return failing ? EIO : SystemListFiles::read(file, buffer, size, got);
    }
    bool failing = false;
};

TEST_F(StopListTest, FileThatCannotBeReadStopsTheListAndStaysAsItIs) {
    SwitchedReads disk;
    StopList stop([this] { return m_search; }, disk);
    const std::string history = "old\r\n\r\nhttp://a/A.jpg\r\n";
    writeFile(stopFile(), history);
    disk.failing = true;
    EXPECT_EQ(stop.openStopList(m_folder.path()), EIO);
    // Nothing is handed out: taken for empty, the file would send its addresses out again
    // and then lose the folder's history.
    EXPECT_EQ(stop.checkStopList("http://a/A.jpg"), StopCheck::Known);
    EXPECT_EQ(stop.checkStopList("http://a/B.jpg"), StopCheck::Known);
    stop.stampStopList();
    stop.forgetStopList({"http://a/A.jpg"});
    EXPECT_EQ(readFile(stopFile()), history);

    // Read at last; a reopening in mid-run that fails keeps what was read before.
    disk.failing = false;
    ASSERT_EQ(stop.openStopList(m_folder.path()), 0);
    EXPECT_EQ(stop.checkStopList("http://a/B.jpg"), StopCheck::New);
    disk.failing = true;
    EXPECT_EQ(stop.openStopList(m_folder.path()), EIO);
    EXPECT_THAT(stop.lines().lines(), ElementsAre("old", "", "http://a/A.jpg", "http://a/B.jpg"));
    EXPECT_EQ(stop.checkStopList("http://a/C.jpg"), StopCheck::Known);
    EXPECT_EQ(readFile(stopFile()), history + "http://a/B.jpg\r\n");
}
#endif

TEST_F(StopListTest, ForgettingKeepsWhatOthersAppendedMeanwhile) {
    m_stop.openStopList(m_folder.path());
    m_stop.checkStopList("http://a/A.jpg");
    m_stop.checkStopList("http://a/B.jpg");
    {
        std::ofstream echo(stopFile(), std::ios::binary | std::ios::app);
        echo << "http://a/X.jpg\n"; // echo http://a/X.jpg >> stopurls.txt
    }
    m_stop.forgetStopList({"http://a/B.jpg"});
    EXPECT_EQ(readFile(stopFile()),
              crLfLines({"<запрос>", "", "http://a/A.jpg", "http://a/X.jpg"}));
    EXPECT_EQ(m_stop.checkStopList("http://a/X.jpg"), StopCheck::Known);
    EXPECT_EQ(m_stop.checkStopList("http://a/B.jpg"), StopCheck::New);
}

// Forgetting an address takes out the list's own line only: the same address written again
// by a person (before the list read the file, or after) stays, and stays known.
TEST_F(StopListTest, ForgettingLeavesTheSameAddressThatAPersonWrote) {
    for (const bool readBefore : {true, false}) {
        SCOPED_TRACE(readBefore);
        std::filesystem::remove(stopFile());
        m_stop.openStopList(m_folder.path());
        m_stop.checkStopList("http://a/A.jpg");
        m_stop.checkStopList("http://a/B.jpg");
        {
            std::ofstream echo(stopFile(), std::ios::binary | std::ios::app);
            echo << "http://a/B.jpg\n";
        }
        if (readBefore)
            m_stop.openStopList(m_folder.path()); // the next run, after a crash
        m_stop.forgetStopList({"http://a/B.jpg"});
        EXPECT_EQ(readFile(stopFile()),
                  crLfLines({"<запрос>", "", "http://a/A.jpg", "http://a/B.jpg"}));
        EXPECT_EQ(m_stop.checkStopList("http://a/B.jpg"), StopCheck::Known);
    }
}

TEST_F(StopListTest, HeldStampsLeaveTheFileToTheRunsOwnStamps) {
    m_stop.holdStamps(true);
    m_stop.openStopList(m_folder.path());
    m_stop.stampNow(); // the run's start
    m_search = "https://yandex.ru/images/search?p=1&text=cats";
    EXPECT_EQ(m_stop.checkStopList("http://a/A.jpg"), StopCheck::New);
    m_stop.stampStopList(); // a page's end: held
    EXPECT_EQ(readFile(stopFile()), crLfLines({kCats, "", "http://a/A.jpg"}));
    m_stop.stampNow(); // the run's end
    EXPECT_EQ(readFile(stopFile()), crLfLines({m_search, "", "http://a/A.jpg"}));
}

class UrlExportTest : public ::testing::Test {
protected:
    std::string exportFile() const { return m_folder / "urls.txt"; }
    // The parser's share of one page in URL-only mode, then the page's stamp.
    void parsePage(const std::vector<std::string>& addresses) {
        for (const auto& address : addresses)
            m_export.exportUrl(address);
        m_export.stampUrlExport();
    }

    TempFolder m_folder;
    std::string m_search = kCats;
    UrlExport m_export{[this] { return m_search; }};
};

TEST_F(UrlExportTest, PageAddressesEachOnceInPageOrder) {
    m_export.openUrlExport(m_folder.path());
    EXPECT_FALSE(test::fileExists(exportFile()));
    m_export.exportUrl("http://a/A.jpg");
    EXPECT_EQ(readFile(exportFile()), "<запрос>\r\n\r\nhttp://a/A.jpg\r\n");
    parsePage({"http://a/B.jpg", "http://a/A.jpg"});
    EXPECT_EQ(readFile(exportFile()),
              std::string(kCats) + "\r\n\r\nhttp://a/A.jpg\r\nhttp://a/B.jpg\r\n");

    // The same page again, with the search field edited in between: only line 1 changes.
    m_search = "https://yandex.ru/images/search?p=1&text=cats";
    m_export.openUrlExport(m_folder.path());
    parsePage({"http://a/A.jpg", "http://a/B.jpg", "http://a/A.jpg"});
    EXPECT_EQ(readFile(exportFile()), m_search + "\r\n\r\nhttp://a/A.jpg\r\nhttp://a/B.jpg\r\n");
}

TEST_F(UrlExportTest, LineFeedLinesAreKnownAndFailuresAreTold) {
    writeFile(exportFile(), "<запрос>\n\nhttp://a/A.jpg\n");
    std::vector<std::string> told;
    m_export.setSaveFailureReport(
        [&told](const ListSaveFailure& failure) { told.push_back(failure.path); });
    m_export.openUrlExport(m_folder.path());
    parsePage({"http://a/A.jpg", "http://a/B.jpg"});
    EXPECT_EQ(readFile(exportFile()),
              std::string(kCats) + "\r\n\r\nhttp://a/A.jpg\r\nhttp://a/B.jpg\r\n");

    std::filesystem::remove(exportFile());
    std::filesystem::create_directory(exportFile());
    parsePage({"http://a/C.jpg"});
    EXPECT_THAT(told, ElementsAre(exportFile(), exportFile()));
}

TEST_F(UrlExportTest, StampAloneWritesTheFirstLines) {
    m_export.openUrlExport(m_folder.path());
    parsePage({}); // a page without addresses, or "Только url" clear
    EXPECT_EQ(readFile(exportFile()), std::string(kCats) + "\r\n\r\n");
}

} // namespace
} // namespace lovidar
