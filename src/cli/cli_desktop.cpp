// The command line's desktop services.
#include "cli/cli_desktop.h"

#include <cstdio>

namespace lovidar {

// Writes error and information texts to standard error without their second argument, counts the
// errors, and ignores requests to open something.
void CliDesktop::showError(const std::string& text, const std::string&) {
    ++m_errors;
    std::fprintf(stderr, "%s\n", text.c_str());
}

void CliDesktop::showInformation(const std::string& text, const std::string&) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

void CliDesktop::open(const std::string&) {}

} // namespace lovidar
