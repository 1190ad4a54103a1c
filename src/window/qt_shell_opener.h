// The shell's "open" verb: web addresses go to the user's browser, nothing else is opened,
// because opening an outside text with the desktop's handlers can start programs.
#pragma once

#include <QString>
#include <QUrl>

#include "desktop/desktop.h"

namespace lovidar {

class QtShellOpener : public ShellOpener {
public:
    // program: what is started with the address; empty: xdg-open, else the browser that
    // DEFAULT_BROWSER or BROWSER names, else a well-known browser (as Qt's desktop services do).
    explicit QtShellOpener(QString program = {});

    // Starts the program detached, with nothing open but standard input, output and error.
    void open(const std::string& address) override;

    // The address as it is handed on; empty unless it is "http://" or "https://" (any letter
    // case) with a host, and nothing before the scheme.
    static QUrl webAddress(const std::string& address);
    static bool isWebAddress(const std::string& address) { return !webAddress(address).isEmpty(); }

private:
    QString m_program;
};

} // namespace lovidar
