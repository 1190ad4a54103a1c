// Fuzzes the line list file: any bytes loaded, saved and loaded again give the same lines, and
// the saved file is exactly the list's text, whether the save appended or rewrote.
#include "lists/line_list.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using lovidar::LineList;

// A folder on tmpfs where there is one, so the saves' syncs cost nothing.
class FuzzFolder {
public:
    FuzzFolder() {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0)
            base = std::filesystem::temp_directory_path();
        std::string pattern = base / "lovidar-fuzz-lists-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

void check(bool condition) {
    if (!condition)
        std::abort();
}

void writeBytes(const std::string& path, std::string_view bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    check(std::fclose(file) == 0);
}

std::string readBytes(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    check(file != nullptr);
    std::string bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

void checkLookup(const LineList& list) {
    for (int i = 0; i < list.count(); ++i) {
        const int found = list.indexOf(list.line(i));
        if (list.line(i).empty()) {
            check(found == -1);
        } else {
            check(found >= 0 && found <= i && list.line(found) == list.line(i));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFolder folder;
    const std::string path = folder.path() + "/list.txt";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    writeBytes(path, bytes);

    LineList loaded;
    check(loaded.loadFile(path));
    LineList fromText;
    fromText.setText(bytes);
    check(loaded.lines() == fromText.lines());
    for (int i = 0; i < loaded.count(); ++i)
        check(loaded.line(i).find_first_of("\r\n") == std::string::npos);
    checkLookup(loaded);

    // A file already in the list's own form reads back to exactly its bytes.
    const std::string text = loaded.text();
    std::size_t crs = 0;
    for (const char c : bytes)
        crs += c == '\r';
    if (text.size() == bytes.size())
        check(text == bytes);

    // One more line (the input's head without line ends): appended when the file was in the
    // list's form, rewritten otherwise; either way the file must equal the text.
    std::string extra(bytes.substr(0, 16));
    std::erase(extra, '\r');
    std::erase(extra, '\n');
    loaded.add(extra);
    check(loaded.saveFile(path));
    check(readBytes(path) == loaded.text());

    LineList again;
    check(again.loadFile(path));
    check(again.lines() == loaded.lines());
    checkLookup(again);

    if (!again.lines().empty() && crs % 2 == 1) {
        again.setLine(0, extra + "x");
        check(again.saveFile(path));
        check(readBytes(path) == again.text());
        checkLookup(again);
    }
    return 0;
}
