// The desktop services as the command line meets them: message boxes become lines on
// standard error, nothing is opened in a browser, and the page file plays the clipboard.
#pragma once

#include <string>

#include "desktop/desktop.h"

namespace lovidar {

class CliDesktop : public MessageBoxService, public ShellOpener, public ClipboardReader {
public:
    void setPageText(std::string text) { m_pageText = std::move(text); }

    void showError(const std::string& text, const std::string& caption) override;
    void showInformation(const std::string& text, const std::string& caption) override;
    void open(const std::string& address) override;
    std::string text() override { return m_pageText; }

    int errorCount() const { return m_errors; }

private:
    std::string m_pageText;
    int m_errors = 0;
};

} // namespace lovidar
