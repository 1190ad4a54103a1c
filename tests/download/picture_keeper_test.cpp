// The keeper of a folder that compares pictures: nothing is removed on the word of a line that
// the file under its name no longer bears out.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "download/checked_removal.h"
#include "download/picture_keeper.h"
#include "net/temp_dir.h"

namespace lovidar {
namespace {

using test::readFile;
using test::TempDir;

// 32 bits set: no flat picture.
constexpr std::uint64_t kHash = 0x0F0F0F0F0F0F0F0Full;

std::string sha256Of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A new file under the name, as a copy or a download puts it there.
void putFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path + ".new", std::ios::binary) << bytes;
    std::filesystem::rename(path + ".new", path);
}

// Pictures told by their bytes: the small and the large copy of one picture, and another.
const std::string kSmall = "small copy";
const std::string kLarge = "large copy";
const std::string kOther = "another picture";

PictureDigest digestOf(const std::string& path) {
    const std::string bytes = readFile(path);
    if (!std::filesystem::exists(path))
        return {};
    const std::map<std::string, PictureDigest> known{
        {kSmall, {sha256Of(kSmall), kHash, 100, 75, 10}},
        {kLarge, {sha256Of(kLarge), kHash ^ 1, 400, 300, 10}},
        {kOther, {sha256Of(kOther), ~kHash, 100, 75, 15}},
    };
    const auto it = known.find(bytes);
    return it == known.end() ? PictureDigest{sha256Of(bytes), std::nullopt, 0, 0, 1} : it->second;
}

TEST(PictureKeeperTest, NothingGoesOnTheWordOfALineTheFileNoLongerBearsOut) {
    struct Case {
        const char* what;
        std::string newcomer;
        // What becomes of 01.jpg after the run read the folder ("-": removed).
        std::string meanwhile;
        std::string duplicateOf;
        std::vector<std::string> replaced;
        std::string left; // what 01.jpg holds in the end ("-": nothing)
    };
    const Case cases[] = {
        {"a larger copy replaces it", kLarge, "", "", {"01.jpg"}, "-"},
        {"another picture put in its place", kLarge, kOther, "", {}, kOther},
        {"the same bytes as another file", kLarge, kSmall, "", {"01.jpg"}, "-"},
        {"removed by someone", kLarge, "-", "", {}, "-"},
        {"the same bytes again", kSmall, "", "01.jpg", {}, kSmall},
        {"the same bytes, but it holds another picture now", kSmall, kOther, "", {}, kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string first = folder.file("01.jpg");
        const std::string second = folder.file("02.jpg");
        putFile(first, kSmall);
        PictureKeeper keeper({nullptr, nullptr});
        keeper.setUnique(UniqueMode::Near);
        keeper.setDigester(digestOf);
        ASSERT_FALSE(keeper.folderReady(folder.path().string(), nullptr, nullptr));
        if (c.meanwhile == "-")
            std::filesystem::remove(first);
        else if (!c.meanwhile.empty())
            putFile(first, c.meanwhile);

        putFile(second, c.newcomer);
        DownloadEntry entry;
        entry.address = "http://a/02.jpg";
        entry.targetName = second;
        DownloadOutcome outcome;
        outcome.result = DownloadOutcome::Result::Done;
        outcome.digest = PictureHashes::stampedDigest(digestOf, second);
        keeper.pictureWhole(entry, outcome);

        EXPECT_EQ(outcome.duplicateOf, c.duplicateOf);
        EXPECT_EQ(outcome.replaced, c.replaced);
        EXPECT_EQ(c.left == "-" ? !std::filesystem::exists(first) : readFile(first) == c.left,
                  true);
        EXPECT_EQ(std::filesystem::exists(second), c.duplicateOf.empty());
        // What stays is known as what it holds now, and nothing that is gone.
        const std::string hashes = readFile(folder.file("lovidar-hashes.txt"));
        if (c.left != "-")
            EXPECT_NE(hashes.find(sha256Of(c.left) + " "), std::string::npos) << hashes;
        else
            EXPECT_EQ(hashes.find(" 01.jpg\r\n"), std::string::npos) << hashes;
    }
}

// The records of where pictures came from name no file that is gone, also after a run that
// compared pictures without keeping records.
TEST(PictureKeeperTest, RecordsOfPicturesGoneAreTakenOut) {
    TempDir folder;
    putFile(folder.file("01.jpg"), kSmall);
    const std::string records = folder.file("lovidar-metadata.jsonl");
    const std::string foreign = R"({"note":"by hand"})";
    std::ofstream(records, std::ios::binary) << R"({"file":"01.jpg","bytes":10})"
                                             << "\r\n"
                                             << R"({"file":"gone.jpg","bytes":10})"
                                             << "\r\n"
                                             << foreign << "\r\n";
    PictureKeeper keeper({nullptr, nullptr});
    keeper.setUnique(UniqueMode::Near);
    keeper.setDigester(digestOf);
    ASSERT_FALSE(keeper.folderReady(folder.path().string(), nullptr, nullptr));
    EXPECT_EQ(readFile(records), R"({"file":"01.jpg","bytes":10})"
                                 "\r\n" +
                                     foreign + "\r\n");

    putFile(folder.file("02.jpg"), kLarge);
    DownloadEntry entry;
    entry.targetName = folder.file("02.jpg");
    DownloadOutcome outcome;
    outcome.result = DownloadOutcome::Result::Done;
    outcome.digest = PictureHashes::stampedDigest(digestOf, entry.targetName);
    keeper.pictureWhole(entry, outcome);
    EXPECT_EQ(outcome.replaced, std::vector<std::string>{"01.jpg"});
    EXPECT_EQ(readFile(records), foreign + "\r\n");
}

TEST(CheckedRemovalTest, RemovesOnlyTheBytesItWasToldOf) {
    TempDir folder;
    const std::string path = folder.file("01.jpg");
    putFile(path, kSmall);
    EXPECT_FALSE(removeIfBytesMatch(path, sha256Of(kOther)));
    EXPECT_FALSE(removeIfBytesMatch(path, ""));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(removeIfBytesMatch(path, sha256Of(kSmall)));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(removeIfBytesMatch(path, sha256Of(kSmall))); // nothing there
    // A link is never followed to what it names.
    putFile(path, kSmall);
    std::filesystem::create_symlink(path, folder.file("link.jpg"));
    EXPECT_FALSE(removeIfBytesMatch(folder.file("link.jpg"), sha256Of(kSmall)));
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
} // namespace lovidar
