// The Windows side of the system seams, run under the Russian ANSI code page (1251): Cyrillic
// folders through the wide-character API, the folder lock, the list files' replace-rename, and
// a stopurls.txt that an earlier tool wrote in Windows-1251.
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>

#include "lists/folder_lock.h"
#include "lists/line_list.h"
#include "lists/save_folder.h"
#include "lists/stop_list.h"
#include "naming/file_tools.h"
#include "net/target_file.h"
#include "platform/system_files.h"
#include "platform/windows_text.h"
#include "search/utf8_to_ansi.h"

namespace lovidar {
namespace {

namespace fs = std::filesystem;

// "коты" and "новые" in Windows-1251, as the tool holds them.
constexpr const char* kCats = "\xEA\xEE\xF2\xFB";
constexpr const char* kNew = "\xED\xEE\xE2\xFB\xE5";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class WindowsSeams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::GetACP(), 1251u) << "needs the Russian ANSI code page (LANG=ru_RU.UTF-8)";
        static int counter = 0;
        m_root = fs::temp_directory_path() /
                 (L"lovidar-seams-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                  std::to_wstring(++counter));
        fs::create_directories(m_root);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    // The root as the tool's text: ANSI code page bytes.
    std::string root() const { return ansiFromWide(m_root.wstring()).value(); }
    std::size_t entriesIn(const fs::path& folder) const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path m_root;
};

TEST_F(WindowsSeams, PageTextInTheAnsiCodePageNamesACyrillicFolderThatHoldsTheLists) {
    // "коты" as a UTF-8 page has it; a character 1251 lacks becomes one "?", also one beyond
    // the Basic Multilingual Plane.
    const std::string text =
        utf8ToAnsi("\xD0\xBA\xD0\xBE\xD1\x82\xD1\x8B \xE7\x8C\xAB\xF0\x9F\x90\x88");
    ASSERT_EQ(text, std::string(kCats) + " ??");
    const std::string cats = text.substr(0, 4);

    const std::string folder = root() + "\\" + cats + "\\" + kNew;
    ASSERT_TRUE(createFolders(folder));
    const fs::path wide = m_root / L"коты" / L"новые";
    ASSERT_TRUE(fs::is_directory(wide));
    EXPECT_EQ(pathKind(folder), PathKind::Folder);

    StopList stop([] { return std::string("https://yandex.ru/images/search?text=") + kCats; });
    stop.openStopList(folder);
    EXPECT_EQ(stop.checkStopList("http://a/A.jpg"), StopCheck::New);
    stop.stampStopList();
    EXPECT_EQ(readFile(wide / L"stopurls.txt"),
              std::string("https://yandex.ru/images/search?text=") + kCats +
                  "\r\n\r\nhttp://a/A.jpg\r\n");

    const std::string picture = folder + "\\" + kCats + ".jpg";
    TargetFile target;
    ASSERT_EQ(target.create(picture), TargetFile::Created::Yes);
    ASSERT_TRUE(target.write("picture"));
    target.close();
    EXPECT_EQ(readFile(wide / L"коты.jpg"), "picture");
    EXPECT_TRUE(FileTools::fileExists(picture));
    EXPECT_FALSE(FileTools::fileExists(folder));
    TargetFile again;
    EXPECT_EQ(again.create(picture), TargetFile::Created::NameTaken);
    EXPECT_EQ(readFile(wide / L"коты.jpg"), "picture"); // never truncated
}

// Text from the system is never given look-alikes: a character 1251 lacks fails the
// conversion of a name instead of turning "Jörg" into "Jorg", another folder.
TEST_F(WindowsSeams, NamesFromTheSystemAreHeldExactlyOrNotAtAll) {
    EXPECT_EQ(ansiFromWide(L"коты"), std::optional<std::string>(kCats));
    EXPECT_EQ(ansiFromWide(L""), std::optional<std::string>(""));
    EXPECT_EQ(ansiFromWide(L"J\u00f6rg"), std::nullopt);
    EXPECT_EQ(ansiFromWide(L"\U0001F431"), std::nullopt);
    EXPECT_EQ(utf8FromWide(L"J\u00f6rg \U0001F431"), "J\xC3\xB6rg \xF0\x9F\x90\xB1");
    // The file calls take the name as the tool holds it, and the wide name is the same file.
    const std::string name = root() + "\\" + kCats + ".part";
    writeFile(m_root / L"коты.part", "cut");
    EXPECT_EQ(pathKind(name), PathKind::OtherFile);
    EXPECT_TRUE(removeFile(name));
    EXPECT_FALSE(fs::exists(m_root / L"коты.part"));
    EXPECT_FALSE(removeFile(name));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(WindowsSeams, StopListWrittenInWindows1251ByAnEarlierToolIsReadAsItStands) {
    const fs::path wide = m_root / L"коты";
    fs::create_directory(wide);
    const std::string earlier = std::string("https://yandex.ru/images/search?p=0&text=") + kCats +
                                "\r\n\r\nhttp://a/" + kCats + ".jpg\r\nhttp://a/B.jpg\r\n";
    writeFile(wide / L"stopurls.txt", earlier);

    StopList stop([] { return std::string("https://yandex.ru/images/search?p=1&text=") + kNew; });
    stop.openStopList(root() + "\\" + kCats);
    EXPECT_EQ(stop.checkStopList(std::string("http://a/") + kCats + ".jpg"), StopCheck::Known);
    EXPECT_EQ(stop.checkStopList("http://a/B.jpg"), StopCheck::Known);
    EXPECT_EQ(stop.checkStopList(std::string("http://a/") + kNew + ".jpg"), StopCheck::New);
    // Appended to the file as it stood; line 1 then takes the new search address.
    EXPECT_EQ(readFile(wide / L"stopurls.txt"), earlier + "http://a/" + kNew + ".jpg\r\n");
    stop.stampStopList();
    EXPECT_EQ(readFile(wide / L"stopurls.txt"),
              std::string("https://yandex.ru/images/search?p=1&text=") + kNew +
                  "\r\n\r\nhttp://a/" + kCats + ".jpg\r\nhttp://a/B.jpg\r\nhttp://a/" + kNew +
                  ".jpg\r\n");
    EXPECT_EQ(entriesIn(wide), 1u); // no temporary file left behind
}

TEST_F(WindowsSeams, CreateFoldersCutsAtBackslashAndColon) {
    struct Case {
        std::string path;
        bool created;
        const wchar_t* made; // under the root, when created
    };
    const Case cases[] = {
        {root() + "\\a\\b\\c", true, L"a\\b\\c"},
        {root() + "\\d\\", true, L"d"},       // one trailing backslash makes no difference
        {std::string(kCats), false, nullptr}, // relative, with neither "\" nor ":"
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int error = 0;
        EXPECT_EQ(createFolders(c.path, &error), c.created);
        if (c.made != nullptr)
            EXPECT_TRUE(fs::is_directory(m_root / c.made));
        else
            EXPECT_EQ(error, ENOENT);
    }
    // A file in the way of a level.
    writeFile(m_root / L"file", "x");
    int error = 0;
    EXPECT_FALSE(createFolders(root() + "\\file\\sub", &error));
    EXPECT_EQ(error, ENOTDIR);
}

TEST_F(WindowsSeams, FolderLockIsTheFoldersWhateverItsSpelling) {
    const fs::path wide = m_root / L"коты";
    fs::create_directory(wide);
    const std::string folder = root() + "\\" + kCats;

    FolderLock mine;
    ASSERT_EQ(mine.lock(folder), FolderLock::Result::Locked);
    FolderLock other;
    for (const std::string& spelling :
         {folder, folder + "\\", root() + "/" + kCats, root() + "\\.\\" + kCats}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(other.lock(spelling), FolderLock::Result::Busy);
        EXPECT_EQ(mine.lock(spelling), FolderLock::Result::Locked); // its own folder again
    }
    EXPECT_FALSE(other.held());
    EXPECT_EQ(other.lock(root() + "\\missing"), FolderLock::Result::Unavailable);

    mine.release();
    EXPECT_EQ(other.lock(folder), FolderLock::Result::Locked);
    EXPECT_EQ(entriesIn(wide), 0u); // the lock adds no file
}

TEST_F(WindowsSeams, ReplaceRenameTakesTheWholeFileOrNothing) {
    const fs::path file = m_root / L"коты.txt";
    const std::string path = root() + "\\" + kCats + ".txt";
    writeFile(file, "old\r\n");

    LineList list;
    ASSERT_TRUE(list.loadFile(path));
    list.add("new");
    writeFile(file, "changed behind the list\r\n"); // so the next save replaces it whole
    {
        // A reader that does not share deletion keeps the file from being replaced.
        const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(list.saveFile(path));
        EXPECT_EQ(list.lastError(), EBUSY);
        ::CloseHandle(held);
    }
    EXPECT_EQ(readFile(file), "changed behind the list\r\n");
    EXPECT_EQ(entriesIn(m_root), 1u);
    EXPECT_EQ(list.count(), 2);

    // Released: the lines kept in memory replace the file.
    ASSERT_TRUE(list.saveFile(path));
    EXPECT_EQ(readFile(file), "old\r\nnew\r\n");
    EXPECT_EQ(entriesIn(m_root), 1u);

    // A read-only file is not replaced.
    ASSERT_NE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY), 0);
    LineList fresh;
    fresh.add("line");
    EXPECT_FALSE(fresh.saveFile(path));
    EXPECT_EQ(fresh.lastError(), EACCES);
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile(file), "old\r\nnew\r\n");
    EXPECT_EQ(fresh.saveFile(root() + "\\" + kNew + "\\missing.txt"), false);
    EXPECT_EQ(fresh.lastError(), ENOENT);
}

} // namespace
} // namespace lovidar
