// The folder's picture hashes: their lines, the judgement of a newcomer, and the refresh
// against what the folder holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "lists/list_file_error.h"
#include "lists/picture_hashes.h"
#include "lists/temp_folder.h"

namespace lovidar {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

const std::string kShaA(64, 'a');
const std::string kShaB(64, 'b');
const std::string kShaC(64, 'c');
// 32 bits set: no flat picture.
constexpr std::uint64_t kHash = 0x0F0F0F0F0F0F0F0Full;

PictureDigest digest(const std::string& sha, std::optional<std::uint64_t> dhash, int w, int h) {
    return PictureDigest{sha, dhash, w, h, 1000};
}

TEST(PictureHashesLine, ReadsItsOwnLinesAndNoPathThatLeadsElsewhere) {
    const PictureDigest d = digest(kShaA, 0x00ff00ff00ff00ffull, 0, 0);
    const std::string line = PictureHashes::lineOf("my cat 01.jpg", d);
    EXPECT_EQ(line, kShaA + " 00ff00ff00ff00ff my cat 01.jpg");
    auto read = PictureHashes::readLine(line);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, "my cat 01.jpg");
    EXPECT_EQ(read->second.dhash, d.dhash);
    EXPECT_EQ(read->second.sha256, kShaA);

    auto upper = PictureHashes::readLine(std::string(64, 'A') + " - 02.svg");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->second.sha256, kShaA);
    EXPECT_FALSE(upper->second.dhash);

    for (const std::string& bad :
         {kShaA + " - ../outside.jpg", kShaA + " - sub/01.jpg", kShaA + " - stopurls.txt",
          kShaA + " - lovidar-hashes.txt", kShaA + " - .lovidar-journal", kShaA + " - 01.jpg.part",
          kShaA + " - ", kShaA + " 0123 01.jpg", kShaA + " 0123456789abcdeg 01.jpg",
          std::string(63, 'a') + " - 01.jpg", std::string(64, 'x') + " - 01.jpg", kShaA + " -",
          std::string("anything")})
        EXPECT_FALSE(PictureHashes::readLine(bad)) << bad;
}

TEST(PictureHashesJudge, BytesAlwaysNearCopiesOnlyWhenAsked) {
    struct Case {
        const char* what;
        PictureDigest newcomer;
        UniqueMode mode;
        std::string duplicateOf;
        std::vector<std::string> replaced;
    };
    const std::vector<Case> cases{
        {"same bytes", digest(kShaA, std::nullopt, 0, 0), UniqueMode::Bytes, "01.jpg", {}},
        {"same bytes, near", digest(kShaA, kHash, 200, 150), UniqueMode::Near, "01.jpg", {}},
        {"near copy, bytes only", digest(kShaB, kHash ^ 0xF, 100, 75), UniqueMode::Bytes, "", {}},
        {"smaller near copy", digest(kShaB, kHash ^ 0xF, 100, 75), UniqueMode::Near, "01.jpg", {}},
        {"as large: the older stays",
         digest(kShaB, kHash, 200, 150),
         UniqueMode::Near,
         "01.jpg",
         {}},
        {"larger near copy",
         digest(kShaB, kHash ^ 0xF0, 400, 300),
         UniqueMode::Near,
         "",
         {"01.jpg"}},
        {"5 bits apart", digest(kShaB, kHash ^ 0x1F, 100, 75), UniqueMode::Near, "", {}},
        {"aspect 3 % off", digest(kShaB, kHash, 103, 75), UniqueMode::Near, "", {}},
        {"aspect 1.5 % off", digest(kShaB, kHash, 197, 150), UniqueMode::Near, "01.jpg", {}},
        {"not decoded", digest(kShaB, std::nullopt, 0, 0), UniqueMode::Near, "", {}},
    };
    for (const Case& c : cases) {
        PictureHashes hashes;
        hashes.add("01.jpg", digest(kShaA, kHash, 200, 150));
        hashes.add("02.png", digest(kShaC, 0xFFull, 16, 16)); // flat: never near
        const UniqueVerdict verdict = hashes.judge(c.newcomer, c.mode, nullptr);
        EXPECT_EQ(verdict.duplicateOf, c.duplicateOf) << c.what;
        EXPECT_EQ(verdict.replaced, c.replaced) << c.what;
    }
}

TEST(PictureHashesJudge, FlatPicturesAreComparedByBytesOnly) {
    PictureHashes hashes;
    hashes.add("01.png", digest(kShaA, 0x7Full, 16, 16));  // 7 bits set
    hashes.add("02.png", digest(kShaB, ~0x7Full, 16, 16)); // 57 bits set
    EXPECT_EQ(hashes.judge(digest(kShaC, 0x7Full, 16, 16), UniqueMode::Near, nullptr).duplicateOf,
              "");
    EXPECT_EQ(hashes.judge(digest(kShaC, ~0x7Full, 16, 16), UniqueMode::Near, nullptr).duplicateOf,
              "");
    EXPECT_EQ(hashes.judge(digest(kShaB, 0x7Full, 16, 16), UniqueMode::Near, nullptr).duplicateOf,
              "02.png");
    EXPECT_TRUE(flatPicture(0x7Full));
    EXPECT_FALSE(flatPicture(0xFFull));
    EXPECT_FALSE(flatPicture(~0xFFull));
    EXPECT_TRUE(flatPicture(~0x7Full));
}

TEST(PictureHashesJudge, OfSeveralNearCopiesTheLargestDecides) {
    PictureHashes hashes;
    hashes.add("01.jpg", digest(kShaA, kHash, 100, 75));
    hashes.add("02.jpg", digest(kShaB, kHash ^ 1, 40, 30));
    const UniqueVerdict larger =
        hashes.judge(digest(kShaC, kHash ^ 2, 200, 150), UniqueMode::Near, nullptr);
    EXPECT_EQ(larger.duplicateOf, "");
    EXPECT_EQ(larger.replaced, (std::vector<std::string>{"01.jpg", "02.jpg"}));
    const UniqueVerdict between =
        hashes.judge(digest(kShaC, kHash ^ 2, 80, 60), UniqueMode::Near, nullptr);
    EXPECT_EQ(between.duplicateOf, "01.jpg");
    EXPECT_TRUE(between.replaced.empty());
}

// The folder as a run finds it: a line whose file has gone, a picture the file lacks, the
// tool's own files, a picture still being written and a link someone put there.
TEST(PictureHashesFile, RefreshDropsGoneFilesHashesUnknownOnesAndSaves) {
    TempFolder folder;
    writeFile(folder / "lovidar-hashes.txt", kShaA + " " + "0f0f0f0f0f0f0f0f" + " 01.jpg\r\n" +
                                                 kShaB + " - gone.jpg\n" + "garbage\r\n" + kShaA +
                                                 " - ../../etc/passwd\r\n");
    for (const char* name : {"01.jpg", "02.jpg", "stopurls.txt", "urls.txt", ".lovidar-journal",
                             "03.jpg.part", "lovidar-metadata.jsonl"})
        writeFile(folder / name, name);
    std::filesystem::create_symlink(folder / "01.jpg", folder / "04.jpg");
    std::filesystem::create_directory(folder / "sub");

    PictureHashes hashes;
    ASSERT_TRUE(hashes.open(folder.path()));
    std::vector<std::string> digested;
    std::vector<std::pair<int, int>> told;
    const PictureHashes::Refresh refresh = hashes.refresh(
        [&](const std::string& path) {
            digested.push_back(path);
            return digest(kShaC, kHash, 30, 20);
        },
        [&](int done, int total) { told.emplace_back(done, total); }, [] { return false; });
    EXPECT_EQ(digested, std::vector<std::string>{folder / "02.jpg"});
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(refresh.dropped, 1);
    EXPECT_EQ(refresh.hashed, 1);
    EXPECT_TRUE(refresh.saved);
    EXPECT_EQ(readFile(folder / "lovidar-hashes.txt"),
              kShaA + " 0f0f0f0f0f0f0f0f 01.jpg\r\n" + kShaC + " 0f0f0f0f0f0f0f0f 02.jpg\r\n");

    // Read back: a size the file does not hold is read once, when a near copy needs it.
    PictureHashes again;
    ASSERT_TRUE(again.open(folder.path()));
    EXPECT_EQ(again.count(), 2);
    std::vector<std::string> sized;
    const auto sizeOf = [&](const std::string& path) {
        sized.push_back(path);
        return std::pair{300, 200};
    };
    EXPECT_EQ(again.judge(digest(kShaB, kHash, 150, 100), UniqueMode::Near, sizeOf).duplicateOf,
              "01.jpg");
    EXPECT_EQ(again.judge(digest(kShaB, kHash, 600, 400), UniqueMode::Near, sizeOf).replaced,
              (std::vector<std::string>{"01.jpg", "02.jpg"}));
    std::sort(sized.begin(), sized.end());
    EXPECT_EQ(sized, (std::vector<std::string>{folder / "01.jpg", folder / "02.jpg"}));
}

TEST(PictureHashesFile, StoppedRefreshKeepsWhatItHashedAndAFileThatCannotBeReadSaysWhy) {
    TempFolder folder;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        writeFile(folder / name, name);
    PictureHashes hashes;
    ASSERT_TRUE(hashes.open(folder.path()));
    int calls = 0;
    const auto refresh = hashes.refresh(
        [&](const std::string&) { return digest(std::string(64, '0' + ++calls), kHash, 3, 2); },
        nullptr, [&] { return calls == 2; });
    EXPECT_EQ(refresh.hashed, 2);
    EXPECT_EQ(readFile(folder / "lovidar-hashes.txt"),
              std::string(64, '1') + " 0f0f0f0f0f0f0f0f a.jpg\r\n" + std::string(64, '2') +
                  " 0f0f0f0f0f0f0f0f b.jpg\r\n");

    TempFolder other;
    std::filesystem::create_directory(other / "lovidar-hashes.txt");
    PictureHashes unreadable;
    EXPECT_FALSE(unreadable.open(other.path()));
    EXPECT_EQ(unreadable.lastError(), EISDIR);
    EXPECT_FALSE(unreadable.isOpen());
}

} // namespace
} // namespace lovidar
