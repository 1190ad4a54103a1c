// The line list: its file format both ways, the whole-line lookup, and saving that appends
// or replaces the file but always leaves exactly the list's text on disk.
#include "lists/line_list.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

#include "lists/foreign_link.h"
#include "lists/list_file_error.h"
#include "lists/temp_folder.h"

namespace lovidar {
namespace {

using test::inodeOf;
using test::readFile;
using test::TempFolder;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace std::string_literals;

struct ReadCase {
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(LineListFormat, ReadsLinesFromFileAndText) {
    const std::vector<ReadCase> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"\r\r\n", {"", ""}},
        {"a\rb", {"a", "b"}},
        {"a\r\rb\r\n", {"a", "", "b"}},
        // LF alone ends a line too, as Linux editors and `echo >>` write them.
        {"a\nb\n", {"a", "b"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"\r\n\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},                 // LF then CR: two line ends, only CR LF is one
        {"h\r\n\r\nx\r\ny\n", {"h", "", "x", "y"}}, // a CR LF file appended to with LF
        {"a\0b\r\nc"s, {"a\0b"s, "c"}},             // NUL is an ordinary byte
        {"\0"s, {"\0"s}},
        {"x\r\n\0\r\ny"s, {"x", "\0"s, "y"}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        LineList fromText;
        fromText.setText(c.bytes);
        EXPECT_THAT(fromText.lines(), ElementsAreArray(c.lines));

        writeFile(folder / "list.txt", c.bytes);
        LineList fromFile;
        fromFile.add("stale");
        ASSERT_TRUE(fromFile.loadFile(folder / "list.txt"));
        EXPECT_THAT(fromFile.lines(), ElementsAreArray(c.lines));
    }
}

TEST(LineListFormat, WritesCrLfAfterEveryLine) {
    TempFolder folder;
    const std::string path = folder / "list.txt";
    LineList list;
    ASSERT_TRUE(list.saveFile(path));
    EXPECT_TRUE(test::fileExists(path));
    EXPECT_EQ(readFile(path), "");

    list.setText("<запрос>\r\n\r\n");
    list.add("a\tb");
    list.add("c\0d"s);
    const std::string expected = "<запрос>\r\n\r\na\tb\r\nc\0d\r\n"s;
    EXPECT_EQ(list.text(), expected);
    ASSERT_TRUE(list.saveFile(path));
    EXPECT_EQ(readFile(path), expected);

    LineList again;
    ASSERT_TRUE(again.loadFile(path));
    EXPECT_EQ(again.lines(), list.lines());
}

TEST(LineListLoad, KeepsLinesWhenThereIsNoFile) {
    TempFolder folder;
    LineList list;
    list.add("kept");
    EXPECT_FALSE(list.loadFile(folder / "missing.txt"));
    EXPECT_EQ(list.lastError(), ENOENT);
    EXPECT_FALSE(list.loadFile(folder / "missing/list.txt"));
    EXPECT_EQ(list.lastError(), ENOENT);
    EXPECT_FALSE(list.loadFile(folder.path())); // a folder
    EXPECT_EQ(list.lastError(), EISDIR);
    EXPECT_FALSE(list.loadFile(""));
    EXPECT_THAT(list.lines(), ElementsAre("kept"));
}

#ifndef _WIN32
// Reading fails as it does on a failing disk (EIO): the file layer of the system with a read
// that always fails, since no file of a test can be made unreadable to root.
class FailingReads : public SystemListFiles {
public:
    int read(ListFileHandle, char*, std::size_t, std::size_t&) override { return EIO; }
};

TEST(LineListLoad, FileThatCannotBeReadIsNeverTakenForAnEmptyOne) {
    TempFolder folder;
    const std::string path = folder / "list.txt";
    writeFile(path, "h\r\n\r\na\r\n");
    FailingReads failing;
    LineList list(failing);
    list.add("kept");
    EXPECT_FALSE(list.loadFile(path));
    EXPECT_EQ(list.lastError(), EIO);
    EXPECT_THAT(list.lines(), ElementsAre("kept"));
    // A save must take the file in first: it fails the same way and writes nothing.
    EXPECT_FALSE(list.saveFile(path));
    EXPECT_EQ(list.lastError(), EIO);
    EXPECT_EQ(readFile(path), "h\r\n\r\na\r\n");
}

// What stands at a list file's path decides whether it is used: a regular file, or a symbolic
// link of the user who runs the program (written through in its target's folder, as the
// kernel follows links in shared folders). Another user's link, which would have this program
// overwrite a file of that user's choosing, and anything that is no regular file are refused
// and left as they are.
TEST(LineListFile, OnlyRegularFilesAndTheUsersOwnLinksAreUsed) {
    TempFolder folder;
    const std::string target = folder / "own/target.txt";
    std::filesystem::create_directory(folder / "own");
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        int loadError; // 0: read
        int saveError; // 0: written
        bool needsRoot;
    };
    const Case cases[] = {
        {"own link", [&](const std::string& p) { std::filesystem::create_symlink(target, p); }, 0,
         0, false},
        {"own relative link",
         [](const std::string& p) { std::filesystem::create_symlink("own/target.txt", p); }, 0, 0,
         false},
        {"link of another user",
         [&](const std::string& p) { ASSERT_TRUE(test::plantForeignLink(target, p)); },
         kForeignLink, kForeignLink, true},
        {"own link to another user's link",
         [&](const std::string& p) {
             ASSERT_TRUE(test::plantForeignLink(target, folder / "theirs"));
             std::filesystem::create_symlink(folder / "theirs", p);
         },
         kForeignLink, kForeignLink, true},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
         kNotRegularFile, kNotRegularFile, false},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, EISDIR,
         EISDIR, false},
        {"own link loop", [](const std::string& p) { std::filesystem::create_symlink(p, p); },
         ELOOP, ELOOP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && test::foreignLinkLeftOut(c.what))
            continue;
        writeFile(target, "mine\r\n");
        const std::string path = folder / "list.txt";
        c.make(path);
        LineList list;
        list.setText("h\r\n\r\na\r\n");
        EXPECT_EQ(list.loadFile(path), c.loadError == 0);
        EXPECT_EQ(list.lastError(), c.loadError == 0 ? 0 : c.loadError);
        list.add("b");
        EXPECT_EQ(list.saveFile(path), c.saveError == 0);
        if (c.saveError != 0) {
            EXPECT_EQ(list.lastError(), c.saveError);
            EXPECT_EQ(readFile(target), "mine\r\n");
        } else {
            EXPECT_EQ(readFile(target), "mine\r\nb\r\n");
            EXPECT_TRUE(std::filesystem::is_symlink(path));
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "own"),
                                    std::filesystem::directory_iterator()),
                      1); // replaced in its own folder, no temporary file left
        }
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        std::filesystem::remove(folder / "theirs", ignored);
    }

    // A link of one's own that leads nowhere yet: its target is made.
    std::filesystem::remove(target);
    std::filesystem::create_symlink(target, folder / "list.txt");
    LineList list;
    EXPECT_FALSE(list.loadFile(folder / "list.txt"));
    EXPECT_EQ(list.lastError(), ENOENT);
    list.add("c");
    ASSERT_TRUE(list.saveFile(folder / "list.txt"));
    EXPECT_EQ(readFile(target), "c\r\n");
}
#endif

TEST(LineListIndexOf, WholeLinesExactBytes) {
    LineList list;
    list.setText("<запрос>\r\n\r\nhttp://a/1.jpg\r\nhttp://a/1.jpg\r\nHTTP://A/2.JPG\r\n");
    EXPECT_EQ(list.indexOf("<запрос>"), 0);
    EXPECT_EQ(list.indexOf("http://a/1.jpg"), 2); // the first of two equal lines
    EXPECT_EQ(list.indexOf("http://a/2.jpg"), -1);
    EXPECT_EQ(list.indexOf("HTTP://A/2.JPG"), 4);
    EXPECT_EQ(list.indexOf("http://a/1.jp"), -1);
    EXPECT_EQ(list.indexOf("http://a/1.jpg "), -1);
    EXPECT_EQ(list.indexOf(""), -1); // not even the empty line 1
}

TEST(LineListSetLine, MovesLookupToTheRemainingCopy) {
    LineList list;
    for (const char* line : {"x", "y", "x", "z"})
        list.add(line);
    list.setLine(0, "z");
    EXPECT_EQ(list.indexOf("x"), 2);
    EXPECT_EQ(list.indexOf("z"), 0);
    list.setLine(3, "w");
    EXPECT_EQ(list.indexOf("z"), 0);
    list.setLine(0, "q");
    EXPECT_EQ(list.indexOf("z"), -1);
    list.setLine(4, "out");
    list.setLine(-1, "out");
    EXPECT_THAT(list.lines(), ElementsAre("q", "y", "x", "w"));
}

// Random adds and line replacements over a tiny alphabet, so lines repeat often: the lookup
// must always agree with a plain scan of the lines.
TEST(LineListIndexOf, AgreesWithAScanUnderRandomEdits) {
    std::mt19937 random(20261217);
    const std::vector<std::string> texts = {"", "a", "b", "c", "ab", "A"};
    auto pick = [&] { return texts[random() % texts.size()]; };
    LineList list;
    std::vector<std::string> model;
    for (int step = 0; step < 4000; ++step) {
        const auto op = random() % 10;
        if (op < 4) {
            const auto text = pick();
            list.add(text);
            model.push_back(text);
        } else if (op < 8 && !model.empty()) {
            const auto i = static_cast<int>(random() % (model.size() + 1)) - (op == 7 ? 1 : 0);
            const auto text = pick();
            list.setLine(i, text);
            if (i >= 0 && i < static_cast<int>(model.size()))
                model[static_cast<std::size_t>(i)] = text;
        } else if (op == 8 && random() % 50 == 0) {
            list.clear();
            model.clear();
        }
        for (const auto& text : texts) {
            int expected = -1;
            for (std::size_t i = 0; i < model.size() && !text.empty(); ++i) {
                if (model[i] == text) {
                    expected = static_cast<int>(i);
                    break;
                }
            }
            ASSERT_EQ(list.indexOf(text), expected) << "step " << step << " text " << text;
        }
    }
    EXPECT_EQ(list.lines(), model);
}

TEST(LineListSave, AppendsNewLinesToTheFileItWrote) {
    TempFolder folder;
    const std::string path = folder / "list.txt";
    LineList list;
    list.setText("<запрос>\r\n\r\n");
    ASSERT_TRUE(list.saveFile(path));
    const auto inode = inodeOf(path);
    for (const char* address : {"http://a/1.jpg", "http://a/2.jpg"}) {
        list.add(address);
        ASSERT_TRUE(list.saveFile(path));
        EXPECT_EQ(readFile(path), list.text());
    }
    EXPECT_EQ(inodeOf(path), inode); // appended in place

    // A stamp changes line 1: the file is replaced whole, never patched.
    list.setLine(0, "https://yandex.ru/images/search?p=0&text=cats");
    ASSERT_TRUE(list.saveFile(path));
    EXPECT_EQ(readFile(path), list.text());
    EXPECT_NE(inodeOf(path), inode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
}

TEST(LineListSave, LoadedFileTakesAppendsOnlyWhenItIsExactlyTheText) {
    struct Case {
        std::string bytes;
        bool appended;
    };
    const std::vector<Case> cases = {
        {"a\r\n\r\nb\r\n", true}, {"", true},          {"a\nb\n", false}, // LF-only ends
        {"a\r\nb\n", false}, // a line appended with LF: rewritten whole, never mixed
        {"a\r\nb", false},   // last line without CR LF
        {"a\rb\r\n", false}, // lone CR
        {"a\r\nb\r", false},      {"a\0b\r\n"s, true},
    };
    TempFolder folder;
    const std::string path = folder / "list.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        writeFile(path, c.bytes);
        const auto inode = inodeOf(path);
        LineList list;
        ASSERT_TRUE(list.loadFile(path));
        list.add("new");
        ASSERT_TRUE(list.saveFile(path));
        EXPECT_EQ(readFile(path), list.text());
        EXPECT_EQ(inodeOf(path) == inode, c.appended);
    }
}

// Another writer changes the file between two saves of the list (as `echo addr >>
// stopurls.txt` or another program would): nothing that anyone wrote is lost, the list's own
// header wins, and from line 3 on the file's lines come first, then the list's.
TEST(LineListSave, FileChangedBehindTheListIsMergedFirst) {
    struct Case {
        const char* what;
        std::string written;                // what the list saved
        std::string other;                  // the file after the other writer
        std::vector<std::string> added;     // then the list adds these
        std::vector<std::string> forgotten; // and takes these out
        std::string expected;
        bool appended; // the list's lines went to the end of the file as it stood
    };
    const Case cases[] = {
        {"appended with echo",
         "h\r\n\r\na\r\n",
         "h\r\n\r\na\r\nx\n",
         {"b"},
         {},
         "h\r\n\r\na\r\nx\r\nb\r\n",
         false},
        {"appended with CR LF",
         "h\r\n\r\na\r\n",
         "h\r\n\r\na\r\nx\r\n",
         {"b"},
         {},
         "h\r\n\r\na\r\nx\r\nb\r\n",
         true},
        {"another header",
         "h\r\n\r\na\r\n",
         "other\r\n\r\na\r\ny\r\n",
         {"b"},
         {},
         "h\r\n\r\na\r\ny\r\nb\r\n",
         false},
        {"replaced by another file",
         "h\r\n\r\na\r\nb\r\n",
         "h\r\n\r\nXY\r\nb\r\n",
         {"c"},
         {},
         "h\r\n\r\nXY\r\nb\r\na\r\nc\r\n",
         true},
        {"emptied", "h\r\n\r\na\r\nb\r\n", "", {"c"}, {}, "h\r\n\r\na\r\nb\r\nc\r\n", false},
        {"forgetting",
         "h\r\n\r\na\r\nb\r\n",
         "h\r\n\r\na\r\nb\r\nx\n",
         {},
         {"b"},
         "h\r\n\r\na\r\nx\r\n",
         false},
        // Repeated lines (empty addresses) count as often as either side holds them.
        {"repeated lines",
         "h\r\n\r\n\r\n",
         "h\r\n\r\n\r\n\r\n",
         {"", ""},
         {},
         "h\r\n\r\n\r\n\r\n\r\n",
         true},
    };
    TempFolder folder;
    const std::string path = folder / "list.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.written);
        LineList list;
        ASSERT_TRUE(list.loadFile(path));
        // Another descriptor, as the shell's `>>` opens one.
        {
            std::ofstream other(path, std::ios::binary | std::ios::trunc);
            other << c.other;
        }
        const auto inode = inodeOf(path);
        for (const auto& line : c.added)
            list.add(line);
        list.remove(c.forgotten, 2);
        ASSERT_TRUE(list.saveFile(path));
        EXPECT_EQ(readFile(path), c.expected);
        EXPECT_EQ(list.text(), c.expected); // what the list holds from now on
        EXPECT_EQ(inodeOf(path) == inode, c.appended);
    }
    // A file gone in the meantime is written anew from the list.
    std::filesystem::remove(path);
    LineList list;
    list.setText("h\r\n\r\na\r\n");
    ASSERT_TRUE(list.saveFile(path));
    std::filesystem::remove(path);
    list.add("d");
    ASSERT_TRUE(list.saveFile(path));
    EXPECT_EQ(readFile(path), "h\r\n\r\na\r\nd\r\n");
}

TEST(LineListSave, RewriteKeepsPermissionsAndWritesThroughALink) {
    TempFolder folder;
    const std::string path = folder / "list.txt";
    writeFile(path, "a\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0; // root replacing a user's list keeps the user's owner
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 12345, 12346), 0);
    }
    std::filesystem::create_symlink(path, folder / "link.txt");

    LineList list;
    ASSERT_TRUE(list.loadFile(folder / "link.txt"));
    list.add("b");
    ASSERT_TRUE(list.saveFile(folder / "link.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readFile(path), "a\r\nb\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 12345u);
        EXPECT_EQ(st.st_gid, 12346u);
    }
}

TEST(LineListSave, FailedSaveWritesNothingAndKeepsTheLines) {
    TempFolder folder;
    const std::string path = folder / "list.txt";
    LineList list;
    list.setText("h\r\n\r\n");
    ASSERT_TRUE(list.saveFile(path));

    {
        test::ReadOnlyFile readOnly(path);
        if (!readOnly.ok())
            GTEST_SKIP() << "cannot make a file read-only here";
        list.add("a");
        EXPECT_FALSE(list.saveFile(path));
        EXPECT_THAT(list.lastError(), ::testing::AnyOf(EACCES, EPERM));
        list.setLine(0, "stamp");
        EXPECT_FALSE(list.saveFile(path));
        EXPECT_EQ(readFile(path), "h\r\n\r\n");
    }
    EXPECT_THAT(list.lines(), ElementsAre("stamp", "", "a"));
    list.add("b");
    ASSERT_TRUE(list.saveFile(path));
    EXPECT_EQ(readFile(path), "stamp\r\n\r\na\r\nb\r\n");

    // A folder in the file's place cannot be written either.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    list.add("c");
    EXPECT_FALSE(list.saveFile(path));
    EXPECT_EQ(list.lastError(), EISDIR);
    EXPECT_TRUE(std::filesystem::is_empty(path));
    EXPECT_FALSE(list.saveFile(""));
}

TEST(LineListSave, WriteThatRunsOutOfRoomLeavesTheFileAsItWas) {
    TempFolder folder;
    const std::string path = folder / "list.txt";
    LineList list;
    list.setText("h\r\n\r\n");
    ASSERT_TRUE(list.saveFile(path));
    {
        // Room for part of the new line only, as on a disk that fills up during the write.
        test::FileSizeLimit limit(64);
        list.add(std::string(100, 'a'));
        EXPECT_FALSE(list.saveFile(path)); // the append
        EXPECT_EQ(list.lastError(), EFBIG);
        EXPECT_EQ(readFile(path), "h\r\n\r\n");
        list.setLine(0, "stamp");
        EXPECT_FALSE(list.saveFile(path)); // the rewrite
        EXPECT_EQ(list.lastError(), EFBIG);
        EXPECT_EQ(readFile(path), "h\r\n\r\n");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
    ASSERT_TRUE(list.saveFile(path));
    EXPECT_EQ(readFile(path), list.text());
}

TEST(LineListSave, RemovedFolderLosesNothingFromMemory) {
    TempFolder root;
    const std::string folder = root / "pics";
    const std::string path = folder + "/list.txt";
    std::filesystem::create_directory(folder);
    LineList list;
    list.setText("h\r\n\r\na\r\n");
    ASSERT_TRUE(list.saveFile(path));

    std::filesystem::remove_all(folder);
    list.add("b");
    EXPECT_FALSE(list.saveFile(path));
    EXPECT_FALSE(test::fileExists(folder));

    std::filesystem::create_directory(folder);
    list.add("c");
    ASSERT_TRUE(list.saveFile(path));
    EXPECT_EQ(readFile(path), "h\r\n\r\na\r\nb\r\nc\r\n");
}

} // namespace
} // namespace lovidar
