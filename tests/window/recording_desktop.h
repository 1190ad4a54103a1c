// Recording stand-ins for the desktop services: what would have been shown or opened.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "desktop/desktop.h"

namespace lovidar::test {

// Keeps what the code under test asked of the desktop in public lists, without showing or opening
// anything. Calls return at once, and a test reads their order and number afterwards. The
// clipboard works the other way round: the test fills in the content, and each read returns it.
class RecordingMessages : public MessageBoxService {
public:
    struct Box {
        std::string kind; // "error" or "information"
        std::string text;
        std::string caption;
    };
    void showError(const std::string& text, const std::string& caption) override {
        boxes.push_back({"error", text, caption});
    }
    void showInformation(const std::string& text, const std::string& caption) override {
        boxes.push_back({"information", text, caption});
    }
    std::vector<Box> boxes;
};

// Repeated addresses are kept, so opening one twice gives two entries.
class RecordingShell : public ShellOpener {
public:
    void open(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

class FixedClipboard : public ClipboardReader {
public:
    std::string text() override { return content; }
    std::string content;
};

} // namespace lovidar::test
