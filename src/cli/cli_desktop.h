// The desktop services as the command line meets them: message boxes become lines on
// standard error, nothing is opened in a browser, and there is no clipboard (it reads empty).
#pragma once

#include <string>

#include "desktop/desktop.h"

namespace lovidar {

class CliDesktop : public MessageBoxService, public ShellOpener, public ClipboardReader {
public:
    void showError(const std::string& text, const std::string& caption) override;
    void showInformation(const std::string& text, const std::string& caption) override;
    void open(const std::string& address) override;
    std::string text() override { return {}; }

    int errorCount() const { return m_errors; }

private:
    int m_errors = 0;
};

} // namespace lovidar
