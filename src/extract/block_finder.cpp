// The block finder's scan in its two modes.
#include "extract/block_finder.h"

#include <utility>

namespace lovidar {

namespace {

constexpr auto npos = std::string_view::npos;

} // namespace

BlockFinder::BlockFinder(Settings settings)
    : m_settings(std::move(settings)), m_start(m_settings.startMarker),
      m_end(m_settings.endMarker) {}

void BlockFinder::run(std::string_view text, const Handlers& handlers) const {
    if (!m_settings.replace) {
        scan(text, handlers, nullptr);
        return;
    }
    std::string finalText;
    scan(text, handlers, &finalText);
    if (handlers.onFinalText) {
        handlers.onFinalText(finalText);
    }
}

std::string BlockFinder::runToText(std::string_view text, const BlockHandler& onBlock,
                                   const NotFoundHandler& onNotFound) const {
    if (!m_settings.replace) {
        scan(text, {onBlock, onNotFound, {}}, nullptr);
        return std::string(text);
    }
    std::string finalText;
    scan(text, {onBlock, onNotFound, {}}, &finalText);
    return finalText;
}

// In replace mode the working text is always `out` followed by the untouched rest of the input
// from `consumed`: the next search starts right after the inserted replacement, so neither the
// replacement nor anything before it is searched again, and each step costs only the text it
// passes.
void BlockFinder::scan(std::string_view text, const Handlers& handlers, std::string* out) const {
    const std::string_view start = m_settings.startMarker;
    const std::string_view end = m_settings.endMarker;
    if (out) {
        out->reserve(text.size());
    }
    std::size_t consumed = 0;
    bool lastBlockClosed = false;
    std::size_t a = start.empty() ? npos : m_start.find(text, 0);
    while (a != npos) {
        const std::size_t b = m_end.find(text, a + start.size());
        if (b == npos) {
            lastBlockClosed = false;
            break;
        }
        if (handlers.onBlock) {
            handlers.onBlock(m_settings.includeMarkers
                                 ? text.substr(a, b + end.size() - a)
                                 : text.substr(a + start.size(), b - a - start.size()));
        }
        lastBlockClosed = true;
        if (!out) {
            a = m_start.find(text, b + end.size());
            continue;
        }
        // The replacement text is read now: the block handler may just have changed it.
        const std::size_t keepUntil = m_settings.includeMarkers ? a : a + start.size();
        out->append(text.substr(consumed, keepUntil - consumed));
        out->append(m_settings.replacementText);
        consumed = m_settings.includeMarkers ? b + end.size() : b;
        a = m_start.find(text, consumed);
    }
    if (out) {
        out->append(text.substr(consumed));
    }
    if (!lastBlockClosed && handlers.onNotFound) {
        handlers.onNotFound();
    }
    if (!out && handlers.onFinalText) {
        handlers.onFinalText(text);
    }
}

} // namespace lovidar
