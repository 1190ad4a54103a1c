// The save folder's journal of running downloads: there while they run, gone when they have
// ended, and after a crash read back by the next run, which removes exactly the cut files the
// crashed run created and forgets their addresses.
#include "download/download_journal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download/files.h"

namespace lovidar::test {
namespace {

namespace fs = std::filesystem;

class JournalTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return folder + "/" + name; }
    std::string journalPath() const { return path(DownloadJournal::kFileName); }
    // A file created as a download creates its temporary file, told to the journal.
    void create(DownloadJournal& journal, const std::string& name, const std::string& bytes) {
        TargetFile::CreationWatch watch([&](const std::string& created, const FileIdentity& id) {
            journal.created(created, id);
        });
        TargetFile file;
        ASSERT_EQ(file.create(path(name)), TargetFile::Created::Yes);
        ASSERT_TRUE(file.write(bytes));
    }
    std::vector<std::string> recover() {
        std::vector<std::string> forgotten;
        DownloadJournal next;
        next.recover(folder, [&](const std::vector<std::string>& addresses) {
            forgotten.insert(forgotten.end(), addresses.begin(), addresses.end());
        });
        return forgotten;
    }

    QTemporaryDir dir;
    std::string folder = dir.path().toStdString();
};

TEST_F(JournalTest, ThereOnlyWhileDownloadsRun) {
    DownloadJournal journal;
    journal.begin(path("01.jpg.part"), "http://h/a.jpg");
    EXPECT_TRUE(fs::exists(journalPath()));
    journal.begin(path("02.png.part"), "http://h/b\tc\\d\ne.png"); // escaped in the file
    create(journal, "01.jpg.part", "GIF89a");
    journal.end(path("01.jpg.part"));
    EXPECT_TRUE(fs::exists(journalPath()));
    EXPECT_EQ(journal.openCount(), 1u);
    journal.end(path("02.png.part"));
    EXPECT_FALSE(fs::exists(journalPath()));
    EXPECT_EQ(journal.openCount(), 0u);
    EXPECT_EQ(recover(), std::vector<std::string>{}) << "nothing is left to recover";
}

// One run's journal after a crash, with its downloads in every state they can be in.
TEST_F(JournalTest, RecoveryRemovesExactlyTheCutFilesAndForgetsTheirAddresses) {
    {
        DownloadJournal crashed;
        // Cut in the middle: its temporary file is still the one it created.
        crashed.begin(path("01.jpg.part"), "http://h/cut.jpg");
        create(crashed, "01.jpg.part", "GIF89a half");
        // Whole and renamed, but the crash came before its end was noted.
        crashed.begin(path("02.jpg.part"), "http://h/whole.jpg");
        create(crashed, "02.jpg.part", "GIF89a whole");
        fs::rename(path("02.jpg.part"), path("02.jpg"));
        // Created and killed before its identity was noted: empty, so nothing is lost.
        crashed.begin(path("03.jpg.part"), "http://h/empty.jpg");
        writeFile(path("03.jpg.part"), "");
        // Still waiting for its answer: no file at all.
        crashed.begin(path("04.jpg.part"), "http://h/waiting.jpg");
        // Another file was put under its name after the crash.
        crashed.begin(path("05.jpg.part"), "http://h/replaced.jpg");
        create(crashed, "05.jpg.part", "GIF89a mine");
        writeFile(path("other"), "someone else's");
        fs::rename(path("other"), path("05.jpg.part"));
        // Ended as it should: whatever stands under its name now is not the journal's business.
        crashed.begin(path("06.jpg.part"), "http://h/done.jpg");
        crashed.end(path("06.jpg.part"));
        writeFile(path("06.jpg.part"), "GIF89a a later file");
        // A file of the temporary name without its identity noted and with bytes in it.
        crashed.begin(path("07.jpg.part"), "http://h/unknown.jpg");
        writeFile(path("07.jpg.part"), "GIF89a bytes");
        // The journal object ends without closing anything, as a killed program does.
    }
    ASSERT_TRUE(fs::exists(journalPath()));
    writeFile(path("08.jpg.part"), "not in the journal");

    EXPECT_EQ(recover(), (std::vector<std::string>{"http://h/cut.jpg", "http://h/empty.jpg",
                                                   "http://h/waiting.jpg", "http://h/replaced.jpg",
                                                   "http://h/unknown.jpg"}));
    EXPECT_FALSE(fs::exists(path("01.jpg.part")));
    EXPECT_EQ(readFile(path("02.jpg")), "GIF89a whole");
    EXPECT_FALSE(fs::exists(path("03.jpg.part")));
    EXPECT_EQ(readFile(path("05.jpg.part")), "someone else's");
    EXPECT_EQ(readFile(path("06.jpg.part")), "GIF89a a later file");
    EXPECT_EQ(readFile(path("07.jpg.part")), "GIF89a bytes");
    EXPECT_EQ(readFile(path("08.jpg.part")), "not in the journal");
    EXPECT_FALSE(fs::exists(journalPath()));
}

// A picture renamed for its format, or given the next free number, is still the file its
// download created: after a crash it is found by that file's identity, and its address stays
// known.
TEST_F(JournalTest, APictureUnderAnotherNameIsFoundByItsIdentity) {
    {
        DownloadJournal crashed;
        crashed.begin(path("01.jpg.part"), "http://h/png-behind-jpg.jpg");
        create(crashed, "01.jpg.part", "\x89PNG whole");
        fs::rename(path("01.jpg.part"), path("01.png"));
        crashed.begin(path("02.jpg.part"), "http://h/next-free.jpg");
        create(crashed, "02.jpg.part", "\x89PNG whole too");
        fs::rename(path("02.jpg.part"), path("05.png"));
        crashed.begin(path("03.jpg.part"), "http://h/cut.jpg");
        create(crashed, "03.jpg.part", "\xFF\xD8 half");
    }
    EXPECT_EQ(recover(), std::vector<std::string>{"http://h/cut.jpg"});
    EXPECT_EQ(readFile(path("01.png")), "\x89PNG whole");
    EXPECT_EQ(readFile(path("05.png")), "\x89PNG whole too");
    EXPECT_FALSE(fs::exists(path("03.jpg.part")));
}

TEST_F(JournalTest, ACutLastLineBeganNothing) {
    writeFile(journalPath(), "lovidar download journal 1\n"
                             "+\t01.jpg.part\thttp://h/a.jpg\n"
                             "+\t02.jpg.part\thttp://h/b.j");
    writeFile(path("02.jpg.part"), "");
    EXPECT_EQ(recover(), std::vector<std::string>{"http://h/a.jpg"});
    EXPECT_TRUE(fs::exists(path("02.jpg.part")));
}

TEST_F(JournalTest, AJournalOfARunStillGoingIsLeftAlone) {
    DownloadJournal running;
    running.begin(path("01.jpg.part"), "http://h/a.jpg");
    create(running, "01.jpg.part", "GIF89a");
    EXPECT_EQ(recover(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(path("01.jpg.part")));
    running.end(path("01.jpg.part"));
    EXPECT_FALSE(fs::exists(journalPath()));
}

// In a folder others can write, a journal is read only when it is this user's own regular
// file in our format, and it removes nothing but temporary files right in the folder.
TEST_F(JournalTest, AHostileJournalRemovesNothing) {
    fs::create_directory(path("elsewhere"));
    writeFile(path("elsewhere/precious.part"), "keep");
    writeFile(path("precious.doc"), "keep");
    const std::string planted = "lovidar download journal 1\n"
                                "+\tprecious.doc\thttp://h/a.jpg\n"
                                "+\t../" + fs::path(folder).filename().string() +
                                "/elsewhere/precious.part\thttp://h/b.jpg\n";
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::vector<std::string> forgotten;
    };
    std::vector<Case> cases = {
        {"names that are no temporary file of the folder",
         [&] { writeFile(journalPath(), planted); }, {}},
        {"a link to a journal elsewhere",
         [&] {
             writeFile(path("elsewhere/j"), planted + "+\t01.jpg.part\thttp://h/c.jpg\n");
             fs::create_symlink(path("elsewhere/j"), journalPath());
         },
         {}},
        {"not our format",
         [&] { writeFile(journalPath(), "+\t01.jpg.part\thttp://h/c.jpg\n"); }, {}},
    };
#ifndef _WIN32
    if (::geteuid() == 0) // only root can give a file away
        cases.push_back({"another user's",
                         [&] {
                             writeFile(journalPath(), planted + "+\t01.jpg.part\thttp://h/c.jpg\n");
                             ASSERT_EQ(::chown(journalPath().c_str(), 65534, 65534), 0);
                         },
                         {}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        writeFile(path("01.jpg.part"), "");
        EXPECT_EQ(recover(), c.forgotten);
        EXPECT_EQ(readFile(path("precious.doc")), "keep");
        EXPECT_EQ(readFile(path("elsewhere/precious.part")), "keep");
        EXPECT_TRUE(fs::exists(path("01.jpg.part")));
        fs::remove(journalPath());
    }
}

} // namespace
} // namespace lovidar::test
