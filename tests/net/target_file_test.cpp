// The calls on a download's files: a name taken only while it is free, the identity of the
// file created, and the look at a file that must be ours.
#include "net/target_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "net/temp_dir.h"

namespace lovidar {
namespace {

namespace fs = std::filesystem;

// Runs the file calls against a real temporary folder, fresh for each test. The first test renames
// a finished part file onto names that are free or taken, the second follows which creations are
// reported to watches, and the third asks which entries count as the user's own. File identities
// tie the last two together: what a watch was told must equal what a later look at the path finds.
void writeBytes(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a test looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TargetFileRename, NeverReplacesWhatHasTheName) {
    test::TempDir dir;
    const std::string part = dir.file("01.jpg.part");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> putAtName; // what stands at the name first
        // What the rename returns: 0 when it succeeded, otherwise an errno value.
        int error;
    };
    const Case cases[] = {
        {"a free name", [](const std::string&) {}, 0},
        {"a file", [](const std::string& name) { writeBytes(name, "theirs"); }, EEXIST},
        {"a folder", [](const std::string& name) { fs::create_directory(name); }, EEXIST},
#ifndef _WIN32 // only administrators make links there
        {"a dangling link",
         [&](const std::string& name) { fs::create_symlink(dir.file("nowhere"), name); }, EEXIST},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dir.file(std::string(c.what) + ".jpg");
        // Written anew for each case, since a successful rename takes the part file away and the
        // other cases remove it at their end.
        writeBytes(part, "GIF89a whole");
        c.putAtName(name);
        // The status of the entry itself: following the dangling link would report that nothing is
        // there, and its loss would go unnoticed.
        const auto before = fs::symlink_status(name).type();
        EXPECT_EQ(TargetFile::renameWithoutReplacing(part, name), c.error);
        if (c.error == 0) {
            EXPECT_EQ(test::readFile(name), "GIF89a whole");
            EXPECT_FALSE(fs::exists(part));
        } else {
            EXPECT_EQ(fs::symlink_status(name).type(), before);
            if (before == fs::file_type::regular) {
                EXPECT_EQ(test::readFile(name), "theirs");
            }
            // A refused rename must leave the download intact, so that it can be tried under
            // another name.
            EXPECT_EQ(test::readFile(part), "GIF89a whole");
            fs::remove(part);
        }
    }
}

TEST(TargetFileCreation, WatchesOfTheThreadAreToldTheFileCreated) {
    test::TempDir dir;
    std::vector<std::pair<std::string, FileIdentity>> told, outer;
    {
        // Two watches are alive at once on this thread; the inner one must not hide creations from
        // the outer.
        TargetFile::CreationWatch outerWatch(
            [&](const std::string& path, const FileIdentity& id) { outer.emplace_back(path, id); });
        TargetFile::CreationWatch watch(
            [&](const std::string& path, const FileIdentity& id) { told.emplace_back(path, id); });
        TargetFile file;
        ASSERT_EQ(file.create(dir.file("a.part")), TargetFile::Created::Yes);
        // The name is taken by the file just created. This failed attempt must not be reported,
        // which the count of one below confirms.
        TargetFile taken;
        EXPECT_EQ(taken.create(dir.file("a.part")), TargetFile::Created::NameTaken);
        // Another thread's files are not this thread's watches' business.
        std::thread([&] {
            // Joined while both watches still exist, so their silence about b.part comes from the
            // thread and not from their having ended.
            TargetFile other;
            other.create(dir.file("b.part"));
        }).join();
    }
    // Both watches have ended with the block above, so this creation must reach neither list.
    TargetFile unwatched;
    ASSERT_EQ(unwatched.create(dir.file("c.part")), TargetFile::Created::Yes);

    // Stops the test if nothing was told, as told[0] is read below.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(outer, told);
    EXPECT_EQ(told[0].first, dir.file("a.part"));
    EXPECT_EQ(told[0].second, TargetFile::ownFileAt(dir.file("a.part")));
    // Two files in the same folder must differ in identity; otherwise the equality above would
    // prove little.
    EXPECT_NE(told[0].second, TargetFile::ownFileAt(dir.file("c.part")));
}

TEST(TargetFileOwnership, OnlyARegularFileOfThisUserIsOurs) {
    test::TempDir dir;
    writeBytes(dir.file("mine"), "12345");
    fs::create_symlink(dir.file("mine"), dir.file("link"));
    fs::create_directory(dir.file("folder"));
    // Filled through the optional second argument, here with the 5 bytes of "12345".
    std::uint64_t size = 0;
    EXPECT_TRUE(TargetFile::ownFileAt(dir.file("mine"), &size));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(TargetFile::ownFileAt(dir.file("link"))) << "a link is not followed";
    EXPECT_FALSE(TargetFile::ownFileAt(dir.file("folder")));
    EXPECT_FALSE(TargetFile::ownFileAt(dir.file("missing")));
#ifndef _WIN32
    // Giving a file to another user takes root's rights, so this part runs only as root.
    if (::geteuid() == 0) {
        writeBytes(dir.file("theirs"), "x");
        ASSERT_EQ(::chown(dir.file("theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(TargetFile::ownFileAt(dir.file("theirs")));
    }
#endif
    EXPECT_TRUE(TargetFile::removeFile(dir.file("link")));
    EXPECT_TRUE(fs::exists(dir.file("mine"))) << "the link goes, not what it points to";
    // Removing a name that does not exist reports false, not success.
    EXPECT_FALSE(TargetFile::removeFile(dir.file("missing")));
}

} // namespace
} // namespace lovidar
