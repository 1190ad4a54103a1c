// The clipboard's text with Qt, as local 8-bit bytes (UTF-8 on Linux).
#pragma once

#include "desktop/desktop.h"

namespace lovidar {

class QtClipboardReader : public ClipboardReader {
public:
    // At most one byte past the page limit: enough to tell a page that is too long.
    std::string text() override;
};

} // namespace lovidar
