// Looks at the first results page of a search by a picture sent to the service, as the engine
// shows it, for the page the service gives a picture it could not read.
#pragma once

#include <cstdint>
#include <string>

#include "extract/landing_page.h"
#include "search/page_source.h"

namespace lovidar {

class LandingWatch : public PageDebugView {
public:
    // The next page shown is looked at.
    void arm() {
        m_armed = true;
        m_notLoaded = false;
    }
    // Whether the page looked at says the picture did not load, or shows nothing of it.
    bool pictureNotLoaded() const { return m_notLoaded; }

    void startRun(const std::string&) override {}
    void showByteCount(std::uint64_t) override {}
    void showPageText(const std::string& text) override {
        if (m_armed)
            m_notLoaded = lovidar::pictureNotLoaded(text);
        m_armed = false;
    }

private:
    bool m_armed = false;
    bool m_notLoaded = false;
};

} // namespace lovidar
