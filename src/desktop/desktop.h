// Desktop services the tool needs from the operating system: the shell's "open" verb and the
// clipboard (the engine's), message boxes (the window's). Plain interfaces, so that tests can
// put recording fakes in place of the Qt implementations in window/. They stand below every
// layer that uses them.
#pragma once

#include <string>

namespace lovidar {

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Modal: returns when the user has closed the box. Texts are local 8-bit (UTF-8).
    virtual void showError(const std::string& text, const std::string& caption) = 0;
    virtual void showInformation(const std::string& text, const std::string& caption) = 0;
};

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // Opens a web address in the user's browser; anything but http:// and https:// is refused.
    virtual void open(const std::string& address) = 0;
};

class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;
    // The clipboard's text as local 8-bit bytes; empty when there is none.
    virtual std::string text() = 0;
};

} // namespace lovidar
