// The save folder step: looking the folder up, creating it with its parents, the problems it
// tells and the ready flag, and opening both list files from the folder that is ready.
#include "lists/save_folder.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "lists/list_file_error.h"
#include "lists/stop_list.h"
#include "lists/temp_folder.h"
#include "lists/url_export.h"

namespace lovidar {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

using Kind = FolderProblem::Kind;

// Runs in a folder of its own, so relative names can be tried; the old folder is restored.
class SaveFolderTest : public ::testing::Test {
protected:
    // The initializer saves the old folder before the body moves into m_root; m_root is declared
    // first, so it exists by then. The report stores each problem in m_told, which is complete
    // when the body runs.
    SaveFolderTest() : m_oldCwd(fs::current_path()) {
        fs::current_path(m_root.path());
        m_saveFolder.setProblemReport([this](const FolderProblem& p) { m_told.push_back(p); });
    }
    // A destructor's body runs before the members are destroyed, so the process has left m_root by
    // the time that folder object goes.
    ~SaveFolderTest() override { fs::current_path(m_oldCwd); }

    // One press: prepare, then what the caller reads.
    bool press(const std::string& field) {
        // The field must be set before the call, since m_saveFolder reads it through its callback.
        // m_told is not cleared here: problems add up over several presses unless a test clears
        // them.
        m_field = field;
        m_saveFolder.prepareSaveFolder();
        return m_saveFolder.saveFolderReady();
    }

    TempFolder m_root;
    fs::path m_oldCwd;
    std::string m_field;
    StopList m_stop{[] { return std::string("search"); }};
    UrlExport m_export{[] { return std::string("search"); }};
    // Declared after m_field, m_stop and m_export because it is built on them; members are
    // destroyed in reverse order, so they outlive it.
    SaveFolder m_saveFolder{[this] { return m_field; }, m_stop, m_export};
    std::vector<FolderProblem> m_told;

    // Keeps the order of telling, so an ElementsAre on the result checks the number of problems as
    // well as their kinds.
    std::vector<Kind> toldKinds() const {
        std::vector<Kind> kinds;
        for (const FolderProblem& problem : m_told)
            kinds.push_back(problem.kind);
        return kinds;
    }
};

TEST_F(SaveFolderTest, EmptyFieldTellsNoFolderAndWritesNothing) {
    // Asking for the flag before any press must tell nothing: the single NoFolder below belongs to
    // the press.
    EXPECT_FALSE(m_saveFolder.saveFolderReady());
    EXPECT_FALSE(press(""));
    EXPECT_THAT(toldKinds(), ElementsAre(Kind::NoFolder));
    // m_root is also the current folder, so a list file written under a bare relative name would
    // show up here too.
    EXPECT_TRUE(fs::is_empty(m_root.path()));
    // A list opened in a folder without a file holds two header lines, so a count of 0 shows that
    // it was never opened.
    EXPECT_EQ(m_stop.lines().count(), 0);
}

TEST_F(SaveFolderTest, ExistingFolderOpensBothListsFromIt) {
    const std::string folder = m_root / "pics";
    fs::create_directory(folder);
    // The empty second line marks "s" as a header, so no other header is put above it.
    writeFile(folder + "/stopurls.txt", "s\r\n\r\nhttp://a/A.jpg\r\n");
    writeFile(folder + "/urls.txt", "u\r\n\r\nhttp://a/B.jpg\r\n");
    // The second round opens the same folder again with a trailing separator: the lines must be
    // loaded afresh, not added to those of the first round.
    for (const std::string& field : {folder, folder + "/"}) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(press(field));
        EXPECT_TRUE(m_told.empty());
        EXPECT_THAT(m_stop.lines().lines(), ElementsAre("s", "", "http://a/A.jpg"));
        EXPECT_THAT(m_export.lines().lines(), ElementsAre("u", "", "http://a/B.jpg"));
    }
    // A new address is written to the file at once, here through the folder name that ends in "/".
    EXPECT_EQ(m_stop.checkStopList("http://a/C.jpg"), StopCheck::New);
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), "s\r\n\r\nhttp://a/A.jpg\r\nhttp://a/C.jpg\r\n");
}

TEST_F(SaveFolderTest, MissingNestedLevelsAreCreated) {
    const std::string folder = m_root / "pics/cats/new";
    // Three levels are missing: pics, cats and new. The trailing separator must not add a fourth
    // or stop the last one from being made.
    ASSERT_TRUE(press(folder + "/"));
    EXPECT_TRUE(m_told.empty());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_THAT(m_stop.lines().lines(), ElementsAre("<запрос>", ""));
    EXPECT_TRUE(fs::is_empty(folder)); // the lists are not written on opening
}

TEST_F(SaveFolderTest, RelativeNameWithoutSeparatorIsUsedButNeverCreated) {
    EXPECT_FALSE(press("pics"));
    EXPECT_THAT(toldKinds(), ElementsAre(Kind::NoFolder));
    EXPECT_FALSE(fs::exists(m_root / "pics"));

    // Once it exists, the bare name is found from the current folder, which the fixture set to
    // m_root.
    fs::create_directory(m_root / "pics");
    EXPECT_TRUE(press("pics"));
    // Still the one problem of the first press; the successful one told nothing.
    EXPECT_EQ(m_told.size(), 1u);

    EXPECT_TRUE(press("./new")); // a relative path with a separator is created
    EXPECT_TRUE(fs::is_directory(m_root / "new"));
}

TEST_F(SaveFolderTest, FailureAfterSuccessClearsTheFlagAndKeepsTheLists) {
    const std::string good = m_root / "good";
    fs::create_directory(good);
    writeFile(good + "/stopurls.txt", "g\r\n");
    ASSERT_TRUE(press(good));

    const std::string file = m_root / "a-file";
    writeFile(file, "x");
    const std::string unmakeable = file + "/sub"; // its parent is a file
    // The fields are a plain file, the same with a separator, a path below that file, and nothing
    // at all.
    for (const std::string& field : {file, file + "/", unmakeable, std::string()}) {
        SCOPED_TRACE(field);
        m_told.clear();
        EXPECT_FALSE(press(field));
        EXPECT_THAT(toldKinds(), ElementsAre(Kind::NoFolder));
        // "g" alone is an address: the header stands above it.
        EXPECT_THAT(m_stop.lines().lines(), ElementsAre("<запрос>", "", "g"));
        // Raises the flag again, so that the next field also fails from a ready state and not from
        // a flag that is already clear.
        EXPECT_TRUE(press(good));
    }
    EXPECT_EQ(readFile(file), "x");
}

TEST_F(SaveFolderTest, FolderInUseByAnotherCopyIsRefusedAndNothingIsWritten) {
    const std::string folder = m_root / "pics";
    fs::create_directory(folder);
    writeFile(folder + "/stopurls.txt", "s\r\n\r\nhttp://a/A.jpg\r\n");
    // A second lock object in this same process plays the other copy, so the lock has to conflict
    // between holders, not only between processes.
    FolderLock otherCopy;
    ASSERT_EQ(otherCopy.lock(folder), FolderLock::Result::Locked);

    EXPECT_FALSE(press(folder));
    EXPECT_THAT(toldKinds(), ElementsAre(Kind::Busy));
    EXPECT_EQ(m_stop.lines().count(), 0); // the lists were not opened
    EXPECT_FALSE(m_saveFolder.holdsFolder());

    otherCopy.release();
    EXPECT_TRUE(press(folder));
    EXPECT_TRUE(m_saveFolder.holdsFolder());
    EXPECT_EQ(otherCopy.lock(folder), FolderLock::Result::Busy);
    // The lock is not taken anew against itself: a second spelling of the held folder succeeds and
    // tells no Busy.
    EXPECT_TRUE(press(folder + "/")); // the folder this copy holds already
    EXPECT_EQ(m_told.size(), 1u);

    // Another folder takes the place of the first one, which no download uses: it is free.
    const std::string second = m_root / "second";
    EXPECT_TRUE(press(second + "/"));
    EXPECT_EQ(otherCopy.lock(folder), FolderLock::Result::Locked);
    EXPECT_EQ(otherCopy.lock(second), FolderLock::Result::Busy);
    // Without an argument even the folder prepared last is let go, as no download uses it.
    m_saveFolder.releaseIdleFolders();
    EXPECT_EQ(otherCopy.lock(second), FolderLock::Result::Locked);
    EXPECT_EQ(readFile(folder + "/stopurls.txt"), "s\r\n\r\nhttp://a/A.jpg\r\n");
}

TEST_F(SaveFolderTest, FolderStaysLockedUntilItsLastDownloadEnds) {
    const std::string first = m_root / "first";
    const std::string second = m_root / "second";
    fs::create_directory(first);
    fs::create_directory(second);
    ASSERT_TRUE(press(first));
    // Two downloads into one folder, each to be ended with its own number; the lock must outlast
    // the first ending.
    const int intoFirst = m_saveFolder.beginDownload();
    const int alsoIntoFirst = m_saveFolder.beginDownload();
    // A run into another folder while the first one's downloads still write there.
    ASSERT_TRUE(press(second));
    const int intoSecond = m_saveFolder.beginDownload();
    // Both folders have downloads running here, so neither may be released.
    m_saveFolder.releaseIdleFolders(true); // as a run's page ends
    FolderLock otherCopy;
    EXPECT_EQ(otherCopy.lock(first), FolderLock::Result::Busy);
    m_saveFolder.endDownload(intoFirst);
    EXPECT_EQ(otherCopy.lock(first), FolderLock::Result::Busy);
    m_saveFolder.endDownload(alsoIntoFirst);
    EXPECT_TRUE(m_saveFolder.holdsFolder(second));
    // Ending the last download frees the folder by itself, with no call to releaseIdleFolders in
    // between.
    EXPECT_EQ(otherCopy.lock(first), FolderLock::Result::Locked);
    otherCopy.release();
    // The folder prepared last stays until its run is over.
    m_saveFolder.endDownload(intoSecond);
    EXPECT_TRUE(m_saveFolder.holdsFolder(second));
    m_saveFolder.releaseIdleFolders();
    EXPECT_FALSE(m_saveFolder.holdsFolder());
}

TEST_F(SaveFolderTest, ProblemsAreToldWithTheFolderAndTheReason) {
    std::vector<FolderProblem>& told = m_told;
    writeFile(m_root / "file", "x");
    const std::string locked = m_root / "locked";
    fs::create_directory(locked);
    FolderLock otherCopy;
    ASSERT_EQ(otherCopy.lock(locked), FolderLock::Result::Locked);
    struct Case {
        std::string field;
        FolderProblem::Kind kind;
        int error;
    };
    const Case cases[] = {
        {m_root / "file", FolderProblem::Kind::NoFolder, ENOTDIR},
        {m_root / "file/pics", FolderProblem::Kind::NoFolder, ENOTDIR},
        {"pics", FolderProblem::Kind::NoFolder, ENOENT},
        {"", FolderProblem::Kind::NoFolder, ENOENT},
        {locked, FolderProblem::Kind::Busy, EWOULDBLOCK},
        {m_root / "loop", FolderProblem::Kind::NoFolder, ELOOP}, // not "Not a directory"
        {m_root / "dangling", FolderProblem::Kind::NoFolder, ENOENT},
    };
    // A link to itself: following it never reaches a file, which the system reports as ELOOP. The
    // cases above hold only path strings, so making the links after them is fine.
    fs::create_symlink(m_root / "loop", m_root / "loop");
    fs::create_symlink(m_root / "nowhere/pics", m_root / "dangling");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        told.clear();
        EXPECT_FALSE(press(c.field));
        // Stops the test if nothing was told, since told[0] is read next.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].kind, c.kind);
        // The folder is told as it was typed: "pics" stays relative and an empty field stays
        // empty.
        EXPECT_EQ(told[0].folder, c.field);
        EXPECT_EQ(told[0].error, c.error);
    }
}

#ifndef _WIN32
TEST_F(SaveFolderTest, ListThatIsThereButCannotBeReadStopsTheRun) {
    const std::string folder = m_root / "pics";
    fs::create_directory(folder);
    int ready = 0;
    m_saveFolder.setReadyReport([&ready] { ++ready; });
    struct Case {
        std::string file;
        std::function<void(const std::string&)> make;
        int error;
    };
    // The order matters: in the urls.txt case checkStopList records an address and so creates
    // stopurls.txt, after which mkfifo on that name would fail. The pipe has no writer, so a plain
    // blocking open for reading would hang the test.
    const Case cases[] = {
        {"stopurls.txt", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
         kNotRegularFile},
        {"urls.txt", [](const std::string& p) { fs::create_directory(p); }, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        c.make(path);
        m_told.clear();
        EXPECT_FALSE(press(folder));
        ASSERT_THAT(toldKinds(), ElementsAre(Kind::ListUnreadable));
        EXPECT_EQ(m_told[0].folder, folder);
        EXPECT_EQ(m_told[0].file, path);
        EXPECT_EQ(m_told[0].error, c.error);
        // A stop list that could not be read answers Known to everything, so nothing is downloaded
        // twice. With only urls.txt at fault the stop list did open, and the address is new.
        EXPECT_EQ(m_stop.checkStopList("http://a/A.jpg"),
                  c.file == "stopurls.txt" ? StopCheck::Known : StopCheck::New);
        fs::remove(path);
    }
    // Neither failed press may report ready; the press after both obstacles are removed reports it
    // once.
    EXPECT_EQ(ready, 0);
    ASSERT_TRUE(press(folder));
    EXPECT_EQ(ready, 1);
}
#endif

TEST_F(SaveFolderTest, FolderThatCannotBeMadeForLackOfRightsSaysSo) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    const std::string closed = m_root / "closed";
    fs::create_directory(closed);
    // Without the write right the folder can be entered and listed, but nothing can be made in it.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    int error = 0;
    EXPECT_FALSE(createFolders(closed + "/pics", &error));
    EXPECT_EQ(error, EACCES);
    fs::permissions(closed, fs::perms::owner_all);
}

TEST(CreateFolders, ParentRules) {
    TempFolder root;
    struct Case {
        std::string path;
        bool result;
        // Empty where only the result is checked.
        std::string created; // a folder that must exist afterwards
    };
    writeFile(root / "file", "x");
    // Very many levels (a folder given on the command line can be this long): every one is
    // looked at, and the stack must hold out.
    std::string manyLevels;
    // Each "/a" is two characters, so 262,144 characters make 131,072 levels.
    while (manyLevels.size() < 256 * 1024)
        manyLevels += "/a";
    // A true result does not promise a folder: "ab" and "e//" return true with nothing made.
    const std::vector<Case> cases = {
        {"", false, ""},
        {"/", true, ""},
        {"ab", true, ""},   // too short to be created
        {"abc", false, ""}, // no separator: the empty parent cannot be made
        {root.path(), true, root.path()},
        {root / "a/b/c", true, root / "a/b/c"},
        {root / "d/", true, root / "d"},
        {root / "e//", true, ""}, // ends in its own parent: nothing is made
        {root / "file/x", false, ""},
        {root / "file", false, ""},
        {root / "file" + manyLevels, false, ""},
    };
    for (const auto& c : cases) {
        // Cut short, or a failure in the many-levels case would print the whole path.
        SCOPED_TRACE(c.path.substr(0, 200));
        EXPECT_EQ(createFolders(c.path), c.result);
        if (!c.created.empty()) {
            EXPECT_TRUE(fs::is_directory(c.created));
        }
    }
    EXPECT_FALSE(fs::exists(root / "e"));
    // This test has no fixture, so the name is looked up in the folder the test program runs in.
    EXPECT_FALSE(fs::exists("abc"));
}

TEST(PathKind, ZeroOneTwo) {
    TempFolder root;
    writeFile(root / "file", "x");
    EXPECT_EQ(pathKind(""), PathKind::Missing);
    EXPECT_EQ(pathKind(root / "none"), PathKind::Missing);
    // A path below a plain file counts as missing, not as another file.
    EXPECT_EQ(pathKind(root / "file/x"), PathKind::Missing);
    EXPECT_EQ(pathKind(root.path()), PathKind::Folder);
    EXPECT_EQ(pathKind(root.path() + "/"), PathKind::Folder);
    EXPECT_EQ(pathKind(root / "file"), PathKind::OtherFile);
    // Whatever exists and is no folder is OtherFile, a device included.
    EXPECT_EQ(pathKind("/dev/null"), PathKind::OtherFile);
}

} // namespace
} // namespace lovidar
