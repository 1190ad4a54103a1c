// "stopurls.txt" and "urls.txt" in a real folder: opening, recording new addresses, stamping
// line 1 with the search address, and what survives a save that could not be written.
#include "lists/stop_list.h"
#include "lists/url_export.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

TEST_F(StopListTest, OneLineFileGetsNoEmptySecondLine) {
    writeFile(stopFile(), "http://a/only.jpg");
    m_stop.openStopList(m_folder.path());
    EXPECT_EQ(m_stop.checkStopList("http://a/A.jpg"), StopCheck::New);
    EXPECT_EQ(readFile(stopFile()), "http://a/only.jpg\r\nhttp://a/A.jpg\r\n");
}

TEST_F(StopListTest, LineFeedOnlyFileIsOneLineAndGetsRewritten) {
    writeFile(stopFile(), "q\n\nhttp://a/A.jpg\n");
    m_stop.openStopList(m_folder.path());
    EXPECT_EQ(m_stop.lines().count(), 1);
    EXPECT_EQ(m_stop.checkStopList("http://a/A.jpg"), StopCheck::New);
    EXPECT_EQ(readFile(stopFile()), "q\n\nhttp://a/A.jpg\n\r\nhttp://a/A.jpg\r\n");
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

TEST_F(UrlExportTest, StampAloneWritesTheFirstLines) {
    m_export.openUrlExport(m_folder.path());
    parsePage({}); // a page without addresses, or "Только url" clear
    EXPECT_EQ(readFile(exportFile()), std::string(kCats) + "\r\n\r\n");
}

} // namespace
} // namespace lovidar
