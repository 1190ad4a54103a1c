// The shell's "open" verb with Qt: web addresses go to the user's browser, nothing else is
// opened, because opening an outside text with the desktop's handlers can start programs.
#pragma once

#include "desktop/desktop.h"

namespace lovidar {

class QtShellOpener : public ShellOpener {
public:
    void open(const std::string& address) override;

    // Whether `open` would hand the address on: "http://" or "https://" (any letter case)
    // with a host, and nothing before the scheme.
    static bool isWebAddress(const std::string& address);
};

} // namespace lovidar
