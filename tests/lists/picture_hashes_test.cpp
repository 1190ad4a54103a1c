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

// Runs of one letter that are valid lower-case hex digits, so they pass as SHA-256 texts when a
// line is read back; three different letters stand for three different file contents.
const std::string kShaA(64, 'a');
const std::string kShaB(64, 'b');
const std::string kShaC(64, 'c');
// 32 bits set: no flat picture.
constexpr std::uint64_t kHash = 0x0F0F0F0F0F0F0F0Full;

// Leaves the file stamp unset, so a line made from it holds dashes there until a test sets one. A
// width and height of 0 mean that the size is not known.
PictureDigest digest(const std::string& sha, std::optional<std::uint64_t> dhash, int w, int h) {
    return PictureDigest{sha, dhash, w, h, 1000};
}

// The fields of a line are split by single spaces: the SHA-256, the picture hash as 16 hex digits,
// three stamp fields and the name. The name comes last because it may hold spaces itself, as "my
// cat 01.jpg" does. A dash stands for a value that is not known. Width and height have no field,
// so they do not survive being saved.
TEST(PictureHashesLine, ReadsItsOwnLinesAndNoPathThatLeadsElsewhere) {
    PictureDigest d = digest(kShaA, 0x00ff00ff00ff00ffull, 0, 0);
    const std::string line = PictureHashes::lineOf("my cat 01.jpg", d);
    EXPECT_EQ(line, kShaA + " 00ff00ff00ff00ff - - - my cat 01.jpg");
    auto read = PictureHashes::readLine(line);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, "my cat 01.jpg");
    EXPECT_EQ(read->second.dhash, d.dhash);
    EXPECT_EQ(read->second.sha256, kShaA);
    EXPECT_FALSE(read->second.file);

    // Values at the edges of the stamp's fields: the second may be negative, and the last is the
    // largest unsigned 64-bit number, which a signed parse would refuse or change.
    d.file = FileStamp{1234, -5, 2049, 18446744073709551615ull};
    const std::string stamped = PictureHashes::lineOf("my cat 01.jpg", d);
    EXPECT_EQ(stamped, kShaA + " 00ff00ff00ff00ff 1234 -5 2049:18446744073709551615 my cat 01.jpg");
    read = PictureHashes::readLine(stamped);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, "my cat 01.jpg");
    EXPECT_EQ(read->second.file, d.file);

    // Upper-case digits are folded to lower case on reading, so the same bytes compare equal
    // however the line was written. The older format has no stamp fields: its name follows the
    // picture hash directly.
    auto upper = PictureHashes::readLine(std::string(64, 'A') + " - - - - 02.svg");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->second.sha256, kShaA);
    EXPECT_FALSE(upper->second.dhash);
    auto older = PictureHashes::readOlderLine(std::string(64, 'A') + " - 02.svg");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->first, "02.svg");
    EXPECT_EQ(older->second.sha256, kShaA);

    // The fields before the name are well formed in both formats, so only the name can be the
    // reason for refusal. A name must be that of a picture directly in the folder: one with a path
    // in it, one of the tool's own files, an unfinished download and an empty name are refused.
    for (const std::string bad : {"../outside.jpg", "sub/01.jpg", "stopurls.txt",
                                  "lovidar-hashes.txt", ".lovidar-journal", "01.jpg.part", ""}) {
        EXPECT_FALSE(PictureHashes::readLine(kShaA + " - 1 2 3:4 " + bad)) << bad;
        EXPECT_FALSE(PictureHashes::readOlderLine(kShaA + " - " + bad)) << bad;
    }
    // Lines broken in the hashes or the stamp: a picture hash of 4 digits or with a "g" in it, a
    // SHA-256 of 63 digits or with an "x", and fields that are missing. A stamp is whole or
    // absent, so "12 - -" is refused, as are a negative or "+" signed first field and a last field
    // without its colon or with something other than plain numbers around it.
    for (const std::string& bad :
         {kShaA + " 0123 - - - 01.jpg", kShaA + " 0123456789abcdeg - - - 01.jpg",
          std::string(63, 'a') + " - - - - 01.jpg", std::string(64, 'x') + " - - - - 01.jpg",
          kShaA + " -", kShaA + " - - - -", kShaA + " - 12 - - 01.jpg",
          kShaA + " - -1 2 3:4 01.jpg", kShaA + " - 1 2 34 01.jpg", kShaA + " - 1 2 3:x 01.jpg",
          kShaA + " - 1 2 -3:4 01.jpg", kShaA + " - +1 2 3:4 01.jpg", std::string("anything"),
          std::string(PictureHashes::kVersionLine)})
        EXPECT_FALSE(PictureHashes::readLine(bad)) << bad;
    // An older program takes the version line for no line of its own, and a line of this
    // format for a name that no file has: it drops them, and hashes the pictures again.
    EXPECT_FALSE(PictureHashes::readOlderLine(PictureHashes::kVersionLine));
    EXPECT_EQ(PictureHashes::readOlderLine(stamped)->first,
              "1234 -5 2049:18446744073709551615 my cat 01.jpg");
}

TEST(PictureHashesJudge, BytesAlwaysNearCopiesOnlyWhenAsked) {
    struct Case {
        const char* what;
        PictureDigest newcomer;
        UniqueMode mode;
        // Name of the stored picture that makes the newcomer superfluous; empty when the newcomer
        // is to be kept.
        std::string duplicateOf;
        // Names of the stored pictures that a larger newcomer takes the place of.
        std::vector<std::string> replaced;
    };
    // Judged against 01.jpg, which is 200x150 with kHash. The XOR masks set the distance: 0xF and
    // 0xF0 flip 4 bits, which is still near, while 0x1F flips 5, which is not. The aspect ratio
    // must agree too: 200/150 is 1.333, so 103x75 (1.373) is 3 % off and no copy, while 197x150
    // (1.313) is 1.5 % off and is one.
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
        // No size reader is needed, since both stored pictures were added with their sizes.
        const UniqueVerdict verdict = hashes.judge(c.newcomer, c.mode, nullptr);
        EXPECT_EQ(verdict.duplicateOf, c.duplicateOf) << c.what;
        EXPECT_EQ(verdict.replaced, c.replaced) << c.what;
    }
}

// A hash with nearly all bits equal says little about a picture, so unrelated flat pictures would
// match each other. The first two newcomers have exactly the hash and size of a stored picture and
// are still no duplicates; the third is one through its SHA-256 alone, and of 02.png, though its
// hash is that of 01.png.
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
    // The limits on both sides: 7 or 57 set bits are flat, 8 or 56 are not.
    EXPECT_TRUE(flatPicture(0x7Full));
    EXPECT_FALSE(flatPicture(0xFFull));
    EXPECT_FALSE(flatPicture(~0xFFull));
    EXPECT_TRUE(flatPicture(~0x7Full));
}

TEST(PictureHashesJudge, OfSeveralNearCopiesTheLargestDecides) {
    PictureHashes hashes;
    hashes.add("01.jpg", digest(kShaA, kHash, 100, 75));
    hashes.add("02.jpg", digest(kShaB, kHash ^ 1, 40, 30));
    // The newcomer is one bit from 01.jpg and two bits from 02.jpg, thus near both, and larger
    // than both, so it replaces the two of them.
    const UniqueVerdict larger =
        hashes.judge(digest(kShaC, kHash ^ 2, 200, 150), UniqueMode::Near, nullptr);
    EXPECT_EQ(larger.duplicateOf, "");
    EXPECT_EQ(larger.replaced, (std::vector<std::string>{"01.jpg", "02.jpg"}));
    // At 80x60 the newcomer is larger than 02.jpg (40x30) but smaller than 01.jpg (100x75). It is
    // turned away, and so must not replace the smaller one either: otherwise 02.jpg would go with
    // nothing put in its place.
    const UniqueVerdict between =
        hashes.judge(digest(kShaC, kHash ^ 2, 80, 60), UniqueMode::Near, nullptr);
    EXPECT_EQ(between.duplicateOf, "01.jpg");
    EXPECT_TRUE(between.replaced.empty());
}

// Takes the stamp from the file as it is at the moment of the call, so the file must be in its
// final state by then. The digest is a copy, and the caller's stays without a stamp.
std::string stampedLine(const std::string& path, const std::string& name, PictureDigest digest) {
    digest.file = fileStampAt(path);
    return PictureHashes::lineOf(name, digest);
}

const std::string kVersion = std::string(PictureHashes::kVersionLine) + "\r\n";

// The folder as a run finds it: a line whose file has gone, a picture the file lacks, the
// tool's own files, a picture still being written and a link someone put there.
TEST(PictureHashesFile, RefreshDropsGoneFilesHashesUnknownOnesAndSaves) {
    TempFolder folder;
    for (const char* name : {"01.jpg", "02.jpg", "stopurls.txt", "urls.txt", ".lovidar-journal",
                             "03.jpg.part", "lovidar-metadata.jsonl"})
        writeFile(folder / name, name);
    // This line carries the true stamp of 01.jpg, which lets the refresh keep it without reading
    // the picture.
    const std::string first = stampedLine(folder / "01.jpg", "01.jpg", digest(kShaA, kHash, 0, 0));
    // Besides the good line: one with a bare LF whose file does not exist, one that is no line at
    // all, and one whose name leads out of the folder.
    writeFile(folder / "lovidar-hashes.txt", kVersion + first + "\r\n" + kShaB +
                                                 " - - - - gone.jpg\n" + "garbage\r\n" + kShaA +
                                                 " - - - - ../../etc/passwd\r\n");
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
    // The callback gets the full path, and only for 02.jpg: 01.jpg is known by its stamp, and the
    // link, the subfolder and the names that are no finished pictures are passed over.
    EXPECT_EQ(digested, std::vector<std::string>{folder / "02.jpg"});
    // Progress is told before a picture is hashed, with the number done so far, so a single
    // picture gives {0, 1} and no closing {1, 1}.
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{0, 1}}));
    // Only gone.jpg counts as dropped. The two unreadable lines were never taken in, and they
    // vanish from the file because it is written anew from what is held.
    EXPECT_EQ(refresh.dropped, 1);
    EXPECT_EQ(refresh.gone, std::vector<std::string>{"gone.jpg"});
    EXPECT_EQ(refresh.hashed, 1);
    EXPECT_TRUE(refresh.saved);
    EXPECT_EQ(readFile(folder / "lovidar-hashes.txt"),
              kVersion + first + "\r\n" +
                  stampedLine(folder / "02.jpg", "02.jpg", digest(kShaC, kHash, 0, 0)) + "\r\n");

    // Read back: a size the file does not hold is read once, when a near copy needs it.
    PictureHashes again;
    ASSERT_TRUE(again.open(folder.path()));
    EXPECT_EQ(again.count(), 2);
    std::vector<std::string> sized;
    const auto sizeOf = [&](const std::string& path) {
        sized.push_back(path);
        return std::pair{300, 200};
    };
    // The saved lines hold no sizes, so both pictures are measured as 300x200 here. The newcomer
    // of 150x100 has the same aspect ratio and is smaller, hence a duplicate; the one of 600x400
    // below is larger and replaces both.
    EXPECT_EQ(again.judge(digest(kShaB, kHash, 150, 100), UniqueMode::Near, sizeOf).duplicateOf,
              "01.jpg");
    EXPECT_EQ(again.judge(digest(kShaB, kHash, 600, 400), UniqueMode::Near, sizeOf).replaced,
              (std::vector<std::string>{"01.jpg", "02.jpg"}));
    // Two judgements, yet one reading for each path: a size once read is remembered. The order of
    // reading does not matter, hence the sort.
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
    // The first picture gets a SHA-256 of 64 "1" digits and the second one of "2" digits, which
    // shows the order of hashing in the saved file. The stop is asked for once two are done, so
    // c.jpg is not read and gets no line.
    const auto refresh = hashes.refresh(
        [&](const std::string&) { return digest(std::string(64, '0' + ++calls), kHash, 3, 2); },
        nullptr, [&] { return calls == 2; });
    EXPECT_EQ(refresh.hashed, 2);
    EXPECT_EQ(
        readFile(folder / "lovidar-hashes.txt"),
        kVersion +
            stampedLine(folder / "a.jpg", "a.jpg", digest(std::string(64, '1'), kHash, 0, 0)) +
            "\r\n" +
            stampedLine(folder / "b.jpg", "b.jpg", digest(std::string(64, '2'), kHash, 0, 0)) +
            "\r\n");

    TempFolder other;
    // A folder under the list's name makes the reading fail even for root, whom file permissions
    // would not stop.
    std::filesystem::create_directory(other / "lovidar-hashes.txt");
    PictureHashes unreadable;
    EXPECT_FALSE(unreadable.open(other.path()));
    EXPECT_EQ(unreadable.lastError(), EISDIR);
    EXPECT_FALSE(unreadable.isOpen());
}

// Someone put another picture under a known name, or changed one in place: the line is not
// trusted over the file, which is read again; a line of the older format, which holds no stamp,
// is read and then checked the same way.
TEST(PictureHashesFile, ALineWhoseFileChangedIsReadAgainAndOlderLinesAreChecked) {
    struct Case {
        const char* what;
        bool older;           // the file is of the older format
        std::string replaced; // what 01.jpg holds by the refresh ("": as it was)
        bool hashed;          // 01.jpg is read again
    };
    const Case cases[] = {
        {"unchanged", false, "", false},
        {"other bytes", false, "another picture", true},
        {"same size, other file", false, "01.jpg", true},
        {"older line", true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        writeFile(folder / "01.jpg", "01.jpg");
        const std::string line =
            c.older ? kShaA + " 0f0f0f0f0f0f0f0f 01.jpg"
                    : stampedLine(folder / "01.jpg", "01.jpg", digest(kShaA, kHash, 0, 0));
        // An older file has no version line at its start. Its second line names a picture that is
        // not there, so the refresh has something to drop.
        writeFile(folder / "lovidar-hashes.txt", (c.older ? "" : kVersion) + line + "\r\n" +
                                                     (c.older ? kShaB + " - gone.jpg\r\n" : ""));
        if (!c.replaced.empty()) {
            // A new file under the name, as a copy or a download puts it there.
            writeFile(folder / "new", c.replaced);
            // The new file is written beside the old one and then renamed over it. Both exist at
            // once, so they cannot share an inode, and the replacement is noticed even when it
            // holds the same six bytes.
            std::filesystem::rename(folder / "new", folder / "01.jpg");
        }
        PictureHashes hashes;
        ASSERT_TRUE(hashes.open(folder.path()));
        // Opening only reads the lines and does not look at the pictures, so gone.jpg still counts
        // until the refresh.
        EXPECT_EQ(hashes.count(), c.older ? 2 : 1);
        std::vector<std::string> digested;
        const auto refresh = hashes.refresh(
            [&](const std::string& path) {
                digested.push_back(path);
                return digest(kShaC, kHash, 30, 20);
            },
            nullptr, nullptr);
        EXPECT_EQ(digested, c.hashed ? std::vector<std::string>{folder / "01.jpg"}
                                     : std::vector<std::string>{});
        const std::string now = c.hashed ? kShaC : kShaA;
        ASSERT_TRUE(hashes.find("01.jpg"));
        EXPECT_EQ(hashes.find("01.jpg")->sha256, now);
        // The stamp held after the refresh is that of the present file, so a further refresh would
        // find 01.jpg unchanged.
        EXPECT_EQ(hashes.find("01.jpg")->file, fileStampAt(folder / "01.jpg"));
        // What the folder no longer holds is no duplicate of anything.
        EXPECT_EQ(hashes
                      .judge(digest(c.hashed ? kShaA : kShaC, std::nullopt, 0, 0),
                             UniqueMode::Bytes, nullptr)
                      .duplicateOf,
                  "");
        EXPECT_EQ(refresh.gone,
                  c.older ? std::vector<std::string>{"gone.jpg"} : std::vector<std::string>{});
        // Saved in this format whenever anything changed; an older file is written anew.
        const std::string saved = readFile(folder / "lovidar-hashes.txt");
        EXPECT_EQ(saved, c.hashed ? kVersion +
                                        stampedLine(folder / "01.jpg", "01.jpg",
                                                    digest(kShaC, kHash, 0, 0)) +
                                        "\r\n"
                                  : kVersion + line + "\r\n");
    }
}

} // namespace
} // namespace lovidar
