// The metadata lines: every field as UTF-8 JSON, and their file appended line by line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "lists/metadata_log.h"
#include "lists/temp_folder.h"

namespace lovidar {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

PictureRecord record(const std::string& file) {
    PictureRecord r;
    r.file = file;
    r.address = "https://img.example/a.jpg?x=1&y=2";
    r.fetchedFrom = "https://img.example/a-copy.jpg";
    r.page = "https://yandex.ru/images/search?p=0&text=cats";
    r.query = "cats";
    r.title = "Cats";
    r.sourcePage = "https://site.example/page";
    r.domain = "site.example";
    r.width = 640;
    r.height = 480;
    r.bytes = 51234;
    r.sha256 = std::string(64, 'e');
    r.time = std::chrono::sys_days{std::chrono::December / 17 / 2026} + std::chrono::hours(18) +
             std::chrono::minutes(55) + std::chrono::seconds(3);
    return r;
}

TEST(MetadataLine, HoldsEveryFieldAndNullForWhatIsNotKnown) {
    EXPECT_EQ(metadataLine(record("01.jpg")),
              R"({"file":"01.jpg","address":"https://img.example/a.jpg?x=1&y=2",)"
              R"("fetched_from":"https://img.example/a-copy.jpg",)"
              R"("page":"https://yandex.ru/images/search?p=0&text=cats","query":"cats",)"
              R"("title":"Cats","source_page":"https://site.example/page",)"
              R"("domain":"site.example","width":640,"height":480,"bytes":51234,)"
              R"("sha256":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee",)"
              R"("time":"2026-12-17T18:55:03Z"})");
    PictureRecord bare = record("02.svg");
    bare.query = bare.title = bare.sourcePage = bare.domain = "";
    bare.width = bare.height = 0;
    const std::string line = metadataLine(bare);
    EXPECT_NE(line.find(R"("query":null,"title":null,"source_page":null,"domain":null,)"
                        R"("width":null,"height":null,"bytes":51234,)"),
              std::string::npos)
        << line;
}

TEST(MetadataLine, TextsAreEscapedForJson) {
    EXPECT_EQ(jsonString("it's \"<b>cats</b>\" \\ dogs\r\n\t\x01\x1f"),
              R"("it's \"<b>cats</b>\" \\ dogs\r\n\t\u0001\u001f")");
}

// On Linux the tool's texts are UTF-8 already: ill-formed bytes (an address percent-decoded
// into them) must not make the line unreadable.
TEST(MetadataLine, IllFormedUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(jsonString("\xD0\xA0\xD1\x8B\xD0\xB6\xD0\xB8\xD0\xB9 \xF0\x9F\x90\xB1"),
              "\"\xD0\xA0\xD1\x8B\xD0\xB6\xD0\xB8\xD0\xB9 \xF0\x9F\x90\xB1\"");
    EXPECT_EQ(jsonString("a\xFF"
                         "b\xE2\x82"
                         "c\xED\xA0\x80"),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

// A title is UTF-8 on every system (the page gave it so); the tool's own texts beside it are in
// its code page, converted on Windows. A title in any script reaches the file whole.
TEST(MetadataLine, TitleIsWrittenAsTheUtf8ItIs) {
    PictureRecord r = record("01.jpg");
    r.title = "\xF0\x9F\x98\xBA \xD9\x82\xD8\xB7\xD8\xA9 "
              "\xD0\xA0\xD1\x8B\xD0\xB6\xD0\xB8\xD0\xB9";
    EXPECT_NE(metadataLine(r).find("\"title\":\"" + r.title + "\","), std::string::npos);
}

TEST(MetadataLogFile, AppendsLinesKeepsOthersAndForgetsRemovedPictures) {
    TempFolder folder;
    const std::string path = folder / "lovidar-metadata.jsonl";
    // A line another run wrote, without its line end (cut by a crash of an editor).
    writeFile(path, R"({"file":"00.jpg"})");
    MetadataLog log;
    ASSERT_TRUE(log.open(folder.path()));
    ASSERT_TRUE(log.append(record("01.jpg")));
    ASSERT_TRUE(log.append(record("010.jpg")));
    const std::string one = metadataLine(record("01.jpg"));
    const std::string ten = metadataLine(record("010.jpg"));
    EXPECT_EQ(readFile(path),
              std::string(R"({"file":"00.jpg"})") + "\r\n" + one + "\r\n" + ten + "\r\n");
    ASSERT_TRUE(log.forget({"01.jpg"}));
    EXPECT_EQ(readFile(path), std::string(R"({"file":"00.jpg"})") + "\r\n" + ten + "\r\n");

    TempFolder other;
    std::filesystem::create_directory(other / "lovidar-metadata.jsonl");
    MetadataLog unreadable;
    EXPECT_FALSE(unreadable.open(other.path()));
    EXPECT_FALSE(unreadable.append(record("01.jpg")));
}

// At a run's start no line may name a file that is gone; lines of another form stay.
TEST(MetadataLogFile, KeepsOnlyTheLinesOfFilesThatAreThere) {
    TempFolder folder;
    const std::string path = folder / "lovidar-metadata.jsonl";
    const std::string foreign = R"({"note":"written by hand"})";
    writeFile(path, foreign + "\n");
    MetadataLog log;
    ASSERT_TRUE(log.open(folder.path()));
    for (const char* file : {"01.jpg", "02.jpg", "my \"cat\".jpg", "01.jpg.bak"})
        ASSERT_TRUE(log.append(record(file)));
    ASSERT_TRUE(log.keepOnly({"01.jpg", "my \"cat\".jpg", "03.jpg"}));
    EXPECT_EQ(readFile(path), foreign + "\r\n" + metadataLine(record("01.jpg")) + "\r\n" +
                                  metadataLine(record("my \"cat\".jpg")) + "\r\n");
}

} // namespace
} // namespace lovidar
