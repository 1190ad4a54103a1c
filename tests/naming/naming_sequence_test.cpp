// From an accepted address to a target name: patterns, the counter, the free-name search.
#include "naming/naming_sequence.h"

#include "naming/file_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace lovidar {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "lovidar-naming-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const std::string& path() const { return m_path; }
    void touch(const std::string& name) const { std::ofstream(m_path + "/" + name) << "x"; }

private:
    std::string m_path;
};

class NamingSequenceTest : public ::testing::Test {
protected:
    NamingSequence::Fields fields() {
        return {[this] { return folder; }, [this] { return prefix; },
                [this] { return digitCount; }};
    }

    TempFolder temp;
    std::string folder = temp.path();
    std::string prefix;
    std::string digitCount = "2";
    FileNumberCounter counter;
    NamingSequence naming{counter, fields()};
};

TEST_F(NamingSequenceTest, BothPatternsForEachSettingChange) {
    struct Row {
        const char* what;
        std::string folderSuffix, prefix, digitCount;
        std::int64_t number;
        std::string address;
        std::string numbered, nameKeeping; // after the folder text
    };
    const Row rows[] = {
        {"base settings", "", "", "2", 7, "https://h/p/sunset.jpg", "/07.jpg", "/07. sunset.jpg"},
        {"prefix cat_", "", "cat_", "2", 7, "https://h/p/sunset.jpg", "/cat_07.jpg",
         "/cat_07. sunset.jpg"},
        {"digit count 4", "", "", "4", 7, "https://h/p/sunset.jpg", "/0007.jpg",
         "/0007. sunset.jpg"},
        {"file number 123", "", "", "2", 123, "https://h/p/sunset.jpg", "/123.jpg",
         "/123. sunset.jpg"},
        // The folder text ends in "/", so the separator is doubled.
        {"folder with separator", "/", "", "2", 7, "https://h/p/sunset.jpg", "/07.jpg",
         "/07. sunset.jpg"},
        {"ext empty", "", "", "2", 7, "https://h/p/sunset.", "/07.", "/07. sunset."},
        // The query and the fragment name nothing.
        {"ext php?id=42", "", "", "2", 7, "https://h/p/sunset.php?id=42", "/07.php",
         "/07. sunset.php"},
        {"query and fragment", "", "", "2", 7, "https://h/p/pic.jpg?w=600&h=400#top", "/07.jpg",
         "/07. pic.jpg"},
        {"no extension", "", "", "2", 7, "https://h/p/26?x=1.png", "/07.", "/07. 26."},
        // An empty source name leaves the number alone, not "07. .jpg".
        {"empty source name", "", "", "2", 7, "https://h/p/.jpg?x", "/07.jpg", "/07.jpg"},
        {"percent-encoded name", "", "", "2", 7, "https://h/p/%D0%BA%D0%BE%D1%82%20a.jpg",
         "/07.jpg", "/07. кот a.jpg"},
        {"escapes that spell no text", "", "", "2", 7, "https://h/p/a%FF%2Fb%41.jpg", "/07.jpg",
         "/07. a%FF%2FbA.jpg"},
        {"prefix %5-", "", "%5-", "2", 7, "https://h/p/sunset.jpg", "/sunset-07.jpg",
         "/sunset-07. sunset.jpg"},
        // The folder text is a path: tokens in it stay as they are.
        {"folder holding tokens", "/a%2b%5%%", "", "2", 7, "https://h/p/sunset.jpg", "/07.jpg",
         "/07. sunset.jpg"},
    };
    for (const Row& row : rows) {
        const std::string base = temp.path() + row.folderSuffix;
        folder = base;
        prefix = row.prefix;
        digitCount = row.digitCount;
        for (bool keepName : {false, true}) {
            if (naming.nameKeeping() != keepName)
                naming.togglePattern();
            counter.reset(row.number - 1);
            EXPECT_EQ(naming.run(row.address), base + (keepName ? row.nameKeeping : row.numbered))
                << row.what;
            EXPECT_EQ(counter.value(), row.number);
        }
    }
}

TEST_F(NamingSequenceTest, PatternSwitchAppliesFromTheNextBuild) {
    EXPECT_EQ(naming.builder().pattern(), "%1/%4%3.%2");
    EXPECT_EQ(naming.run("https://h/sunset.jpg"), folder + "/01.jpg");
    naming.togglePattern();
    EXPECT_TRUE(naming.nameKeeping());
    EXPECT_EQ(naming.builder().pattern(), "%1/%4%3. %5.%2");
    EXPECT_EQ(naming.builder().lastResult(), folder + "/01.jpg");
    naming.togglePattern();
    EXPECT_FALSE(naming.nameKeeping());
    EXPECT_EQ(naming.builder().pattern(), "%1/%4%3.%2");
    EXPECT_EQ(naming.builder().lastResult(), folder + "/01.jpg");
}

TEST_F(NamingSequenceTest, FreshStartNumbersFromOneInAnEmptyFolder) {
    EXPECT_EQ(naming.run("https://h/a.jpg"), folder + "/01.jpg");
    EXPECT_EQ(naming.run("https://h/b.png"), folder + "/02.png");
    EXPECT_EQ(naming.run("https://h/c.jpg"), folder + "/03.jpg");
    EXPECT_EQ(counter.value(), 3);
}

TEST_F(NamingSequenceTest, ExistingFilesAreSkipped) {
    temp.touch("01.jpg");
    temp.touch("02.jpg");
    EXPECT_EQ(naming.run("https://h/x.jpg"), folder + "/03.jpg");
    EXPECT_EQ(counter.value(), 3);
    EXPECT_EQ(naming.run("https://h/y.png"), folder + "/04.png");
}

TEST_F(NamingSequenceTest, OnlyTheExactPathOfAFileCounts) {
    temp.touch("01.jpg");
    EXPECT_EQ(naming.run("https://h/x.png"), folder + "/01.png");

    counter.reset(0);
    fs::create_directory(folder + "/01.gif");
    EXPECT_EQ(naming.run("https://h/x.gif"), folder + "/01.gif") << "a folder is not a file";
}

// A dangling symbolic link takes its name as a file does (creating the picture there would fail
// or write through it), and so does anything under the name's temporary name.
TEST_F(NamingSequenceTest, LinksAndTemporaryNamesTakeTheirNames) {
    fs::create_symlink(folder + "/gone", folder + "/01.jpg");
    fs::create_symlink(folder + "/sub", folder + "/02.jpg");
    fs::create_directory(folder + "/sub");
    temp.touch("03.jpg.part");
    fs::create_directory(folder + "/04.jpg.part");
    EXPECT_EQ(naming.run("https://h/x.jpg"), folder + "/05.jpg");
    EXPECT_EQ(counter.value(), 5);
}

TEST_F(NamingSequenceTest, NameKeepingSkipsOnlyTheSameName) {
    naming.togglePattern();
    temp.touch("01. sunset.jpg");
    EXPECT_EQ(naming.run("https://h/moon.jpg"), folder + "/01. moon.jpg");
    counter.reset(0);
    EXPECT_EQ(naming.run("https://h/sunset.jpg"), folder + "/02. sunset.jpg");
}

// An address that splits into nothing gets no name: never the previous picture's, which a
// second download would then share.
TEST_F(NamingSequenceTest, EmptyAddressGetsNoNameAndMovesNothing) {
    EXPECT_EQ(naming.run(""), std::nullopt);
    EXPECT_EQ(counter.value(), 0);
    EXPECT_EQ(naming.run("https://h/a.jpg"), folder + "/01.jpg");
    EXPECT_EQ(naming.run(""), std::nullopt);
    EXPECT_EQ(counter.value(), 1);
    EXPECT_EQ(naming.splitter().name(), "a");
}

// A picture whose format asks for another extension takes the next free number with it.
TEST_F(NamingSequenceTest, AnotherExtensionTakesTheNextFreeName) {
    EXPECT_EQ(naming.run("https://h/a.jpg?x=1"), folder + "/01.jpg");
    temp.touch("01.png");
    temp.touch("02.png");
    EXPECT_EQ(naming.runWithExtension("https://h/a.jpg?x=1", "png"), folder + "/03.png");
    naming.togglePattern();
    EXPECT_EQ(naming.runWithExtension("https://h/a.jpg?x=1", "png"), folder + "/04. a.png");
}

TEST_F(NamingSequenceTest, TakenNamesAreSkippedLikeFiles) {
    std::set<std::string> held = {folder + "/01.jpg", folder + "/03.jpg"};
    naming.setTakenTest([&held](const std::string& name) { return held.contains(name); });
    temp.touch("02.jpg");
    EXPECT_EQ(naming.run("https://h/a.jpg"), folder + "/04.jpg");
}

TEST_F(NamingSequenceTest, FieldsAreReadAtEveryBuild) {
    EXPECT_EQ(naming.run("https://h/a.jpg"), folder + "/01.jpg");
    prefix = "p";
    digitCount = "3";
    EXPECT_EQ(naming.run("https://h/b.jpg"), folder + "/p002.jpg");
}

TEST_F(NamingSequenceTest, ANameThatCannotChangeEndsTheSearch) {
    // A prefix past the length limit cuts the number off: every candidate is the same, so a
    // "taken" answer must not keep the search going for ever.
    prefix = std::string(PatternFormatter::kMaxLength, 'p');
    naming.setTakenTest([](const std::string&) { return true; });
    const auto name = naming.run("https://h/a.jpg");
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->starts_with(folder + "/ppp"));
    EXPECT_TRUE(name->find_first_not_of('p', folder.size() + 1) == std::string::npos);
    EXPECT_EQ(counter.value(), 2);
}

// Whatever the prefix, the address or the folder text hold, a name is one file right inside
// the save folder, or there is none (and nothing is downloaded).
TEST_F(NamingSequenceTest, NoNameLeadsOutOfTheSaveFolder) {
    struct Case {
        std::string prefix;
        std::string address;
        bool keepName;
        std::optional<std::string> name; // after the folder text and "/"; none: refused
    };
    const Case cases[] = {
        {"../../PFX", "https://h/a.jpg", false, std::nullopt},
        {"nosub/", "https://h/a.jpg", false, std::nullopt},
        {"/", "https://h/a.jpg", true, std::nullopt},
        {"%5", "https://h/..", false, ".01."},              // the name "." before the number
        {"", "https://h/x/../../y.jpg", true, "01. y.jpg"}, // a decoded "%2F.."
        {"", "..\\..\\z.jpg", true, "01. z.jpg"},           // no "/": backslashes separate
        {"", "https://h/a\\..\\b.jpg", true, "01. a\\..\\b.jpg"},
        {"%5", "https://h/..", true, ".01. .."},
        {"a\\b", "https://h/c.jpg", false, "a\\b01.jpg"}, // not a separator here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + " " + c.address);
        prefix = c.prefix;
        if (naming.nameKeeping() != c.keepName)
            naming.togglePattern();
        counter.reset(0);
        const auto name = naming.run(c.address);
        if (c.name) {
            EXPECT_EQ(name, folder + "/" + *c.name);
        } else {
            EXPECT_EQ(name, std::nullopt);
            EXPECT_EQ(counter.value(), 0) << "no number is spent on no name";
        }
    }

    prefix.clear();
    folder = std::string(PatternFormatter::kMaxLength, 'f'); // the name would be cut off
    EXPECT_EQ(naming.run("https://h/a.jpg"), std::nullopt);
    // An empty field (emptied during a run) would put the pictures at the file system's root.
    folder.clear();
    EXPECT_EQ(naming.run("https://h/a.jpg"), std::nullopt);
    folder = temp.path() + "/../" + fs::path(temp.path()).filename().string();
    counter.reset(0);
    EXPECT_EQ(naming.run("https://h/a.jpg"), folder + "/01.jpg"); // the folder as typed
}

TEST_F(NamingSequenceTest, DirectionControlsInNamePartsBecomeUnderscores) {
    naming.togglePattern();
    struct Case {
        std::string address;
        std::string name; // after the folder text and "/"
    };
    const Case cases[] = {
        // U+202E (right-to-left override) makes "06. <U+202E>gpj.exe" show as "06. exe.jpg".
        {"https://h/\u202Egpj.exe", "01. _gpj.exe"},
        {"https://h/a\u200Eb\u200Fc.jpg", "02. a_b_c.jpg"},
        {"https://h/\u202A\u202B\u202C\u202D.png", "03. ____.png"},
        {"https://h/\u2066\u2067\u2068\u2069x.gif", "04. ____x.gif"},
        {"https://h/\u061Cy.jp\u202Eg", "05. _y.jp_g"},
        // Neighbours of the controls and other text stay as they are.
        {"https://h/\u2010\u202F\u2065\u206A\u200D.jpg", "06. \u2010\u202F\u2065\u206A\u200D.jpg"},
        {"https://h/рыжий кот.jpg", "07. рыжий кот.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(naming.run(c.address), folder + "/" + c.name) << c.address;
}

// A name taken whole from an address may be longer than a file name can be: it is shortened
// so that the picture can be written under its temporary name, cut between characters.
TEST_F(NamingSequenceTest, LongNamesAreShortenedToFitWithTheirTemporaryName) {
    const std::string longName(300, 'n');
    const std::string cyrillic = [] {
        std::string text;
        for (int i = 0; i < 200; ++i)
            text += "ж";
        return text;
    }();
    struct Case {
        bool keepName;
        std::string prefix;
        std::string last; // the address's last segment
        std::string name; // expected, after the folder text and "/"
    };
    const Case cases[] = {
        {true, "", longName + ".jpg", "01. " + std::string(242, 'n') + ".jpg"},
        {true, "", "short." + std::string(20, 'e'), "02. short." + std::string(20, 'e')},
        {true, "", longName + "." + std::string(16, 'e'),
         "03. " + std::string(229, 'n') + "." + std::string(16, 'e')},
        {true, "", longName + "." + std::string(40, 'e'),
         "04. " + std::string(229, 'n') + "." + std::string(16, 'e')},
        // Two-byte letters: never half of one (242 bytes would end inside the 121st).
        {true, "", "a" + cyrillic + ".jpg", "05. a" + cyrillic.substr(0, 240) + ".jpg"},
        {false, "", "a." + std::string(300, 'q'), "06." + std::string(247, 'q')},
        // A prefix that puts the name in twice: both copies shrink.
        {true, "%5-", longName + ".jpg",
         std::string(120, 'n') + "-07. " + std::string(120, 'n') + ".jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 12));
        prefix = c.prefix;
        if (naming.nameKeeping() != c.keepName)
            naming.togglePattern();
        const auto name = naming.run("https://h/" + c.last);
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, folder + "/" + c.name);
        EXPECT_LE(name->size() - folder.size() - 1 + 5, 255u);
        // The system takes it, with the temporary name's suffix.
        std::ofstream part(*name + ".part");
        EXPECT_TRUE(part.good()) << *name;
    }
}

TEST_F(NamingSequenceTest, CounterWrapsPastTheLargestNumber) {
    counter.reset(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(naming.run("https://h/a.jpg"), folder + "/-9223372036854775808.jpg");
}

TEST(FileTools, FileExistsForFilesOnly) {
    TempFolder temp;
    temp.touch("file");
    fs::create_directory(temp.path() + "/folder");
    fs::create_symlink(temp.path() + "/file", temp.path() + "/link");
    fs::create_symlink(temp.path() + "/gone", temp.path() + "/dangling");
    EXPECT_TRUE(FileTools::fileExists(temp.path() + "/file"));
    EXPECT_TRUE(FileTools::fileExists(temp.path() + "/link"));
    EXPECT_TRUE(FileTools::fileExists("/dev/null")) << "anything that is not a folder";
    EXPECT_FALSE(FileTools::fileExists(temp.path() + "/folder"));
    EXPECT_FALSE(FileTools::fileExists(temp.path() + "/missing"));
    // The link itself is looked at, not what it points to.
    EXPECT_TRUE(FileTools::fileExists(temp.path() + "/dangling"));
    fs::create_symlink(temp.path() + "/folder", temp.path() + "/folderLink");
    EXPECT_TRUE(FileTools::fileExists(temp.path() + "/folderLink"));
    EXPECT_TRUE(FileTools::anythingAt(temp.path() + "/folder"));
    EXPECT_TRUE(FileTools::anythingAt(temp.path() + "/dangling"));
    EXPECT_FALSE(FileTools::anythingAt(temp.path() + "/missing"));
    EXPECT_FALSE(FileTools::fileExists(""));
    EXPECT_FALSE(FileTools::fileExists(temp.path() + "/file/below"));
    EXPECT_FALSE(FileTools::fileExists(temp.path() + "/" + std::string(5000, 'n')));
    using namespace std::string_literals;
    EXPECT_FALSE(FileTools::fileExists(temp.path() + "/file\0tail"s));
}

} // namespace
} // namespace lovidar
