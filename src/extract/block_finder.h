// The block finder: scans a text for blocks between a start marker and an end marker, and
// reports each block (search mode) or replaces it by a settable text (replace mode).
#pragma once

#include "extract/marker_search.h"

#include <functional>
#include <string>
#include <string_view>

namespace lovidar {

class BlockFinder {
public:
    struct Settings {
        std::string startMarker; // an empty start marker finds no block
        std::string endMarker;
        bool includeMarkers = false; // the block runs from the start marker through the end marker
        bool replace = false;        // replace mode: each block gives way to the replacement text
        std::string replacementText;
    };

    // The block view lives until the handler returns.
    using BlockHandler = std::function<void(std::string_view block)>;
    using NotFoundHandler = std::function<void()>;
    // Search mode hands over the input itself; replace mode the rewritten text.
    using FinalTextHandler = std::function<void(std::string_view finalText)>;

    struct Handlers {
        BlockHandler onBlock;
        NotFoundHandler onNotFound;
        FinalTextHandler onFinalText;
    };

    explicit BlockFinder(Settings settings);

    const Settings& settings() const { return m_settings; }

    // May be called at any time, also from the block handler: each replacement uses the text
    // current at that moment.
    void setReplacementText(std::string text) { m_settings.replacementText = std::move(text); }
    const std::string& replacementText() const { return m_settings.replacementText; }

    // One scan: the block handler for every block in text order, then the not-found handler
    // when no block was found or the last start marker had no end marker, then the final text.
    // Empty handlers are not called.
    void run(std::string_view text, const Handlers& handlers) const;

    // The same run, with the final text returned; the natural use of replace mode.
    std::string runToText(std::string_view text, const BlockHandler& onBlock,
                          const NotFoundHandler& onNotFound = {}) const;

private:
    // One scan for both modes: calls the block and not-found handlers; in replace mode
    // (`out` given) builds the final text in `out`.
    void scan(std::string_view text, const Handlers& handlers, std::string* out) const;

    Settings m_settings;
    MarkerSearch m_start; // the markers are fixed for the finder's lifetime
    MarkerSearch m_end;
};

} // namespace lovidar
