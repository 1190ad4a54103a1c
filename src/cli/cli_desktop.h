// The desktop services as the command line meets them: nothing is opened in a browser, and
// there is no clipboard (it reads empty).
#pragma once

#include <string>

#include "desktop/desktop.h"

namespace lovidar {

class CliDesktop : public ShellOpener, public ClipboardReader {
public:
    void open(const std::string&) override {}
    std::string text() override { return {}; }
};

} // namespace lovidar
