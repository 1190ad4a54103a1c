// The block finder's scan in its two modes.
#include "extract/block_find.h"

#include <utility>

namespace lovidar {

namespace {

// Cuts a text into blocks between a start and an end marker, and either reports them or swaps them
// for a replacement text. Both public entries branch on the replace setting: runSearch leaves the
// text as it is, while runReplace builds a new string. Each scan pairs a start marker with the
// next end marker after it, calls the block handler, then searches on. Only runSearch calls the
// final-text handler itself; for replace mode, run does so with the returned string.
constexpr auto npos = std::string_view::npos;

} // namespace

// The searches are built from m_settings because the parameter has been moved from by then; this
// needs m_settings declared before them in the class.
THIBlockFind::THIBlockFind(Settings settings)
    : m_settings(std::move(settings)), m_start(m_settings.startMarker),
      m_end(m_settings.endMarker) {}

void THIBlockFind::run(std::string_view text, const Handlers& handlers) const {
    if (!m_settings.replace) {
        runSearch(text, handlers);
        return;
    }
    const std::string finalText = runReplace(text, handlers);
    if (handlers.onFinalText) {
        handlers.onFinalText(finalText);
    }
}

std::string THIBlockFind::runToText(std::string_view text, const BlockHandler& onBlock,
                                    const NotFoundHandler& onNotFound) const {
    if (m_settings.replace) {
        return runReplace(text, {onBlock, onNotFound, {}});
    }
    // The final-text handler is left empty, as the caller gets that text as the return value.
    runSearch(text, {onBlock, onNotFound, {}});
    return std::string(text);
}

void THIBlockFind::runSearch(std::string_view text, const Handlers& handlers) const {
    const std::string_view start = m_settings.startMarker;
    const std::string_view end = m_settings.endMarker;
    bool lastBlockClosed = false;
    std::size_t a = start.empty() ? npos : m_start.find(text, 0);
    while (a != npos) {
        const std::size_t b = m_end.find(text, a + start.size());
        if (b == npos) {
            // An unclosed last start marker counts as not found even after earlier blocks: with
            // "<" and ">", "<a><b" reports "a" and then calls onNotFound.
            lastBlockClosed = false;
            break;
        }
        if (handlers.onBlock) {
            handlers.onBlock(m_settings.includeMarkers
                                 ? text.substr(a, b + end.size() - a)
                                 : text.substr(a + start.size(), b - a - start.size()));
        }
        lastBlockClosed = true;
        a = m_start.find(text, b + end.size());
    }
    if (!lastBlockClosed && handlers.onNotFound) {
        handlers.onNotFound();
    }
    if (handlers.onFinalText) {
        handlers.onFinalText(text);
    }
}

// The working text is always `out` followed by the untouched rest of the input from `consumed`:
// the next search starts right after the inserted replacement, so neither the replacement nor
// anything before it is searched again, and each step costs only the text it passes.
std::string THIBlockFind::runReplace(std::string_view text, const Handlers& handlers) const {
    const std::string_view start = m_settings.startMarker;
    const std::string_view end = m_settings.endMarker;
    std::string out;
    out.reserve(text.size());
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
        if (m_settings.includeMarkers) {
            out.append(text.substr(consumed, a - consumed));
            // Read after the block handler has returned, so a text changed by the handler applies
            // to this very block.
            out.append(m_settings.replacementText);
            consumed = b + end.size();
        } else {
            // Both markers stay: "a<b>c" with replacement "X" gives "a<X>c", as consumed stops at
            // the end marker; with includeMarkers it gives "aXc".
            out.append(text.substr(consumed, a + start.size() - consumed));
            out.append(m_settings.replacementText);
            consumed = b;
        }
        lastBlockClosed = true;
        a = m_start.find(text, consumed);
    }
    // Copies what follows the last block, or the whole input when there was none; an unclosed
    // start marker is kept too.
    out.append(text.substr(consumed));
    if (!lastBlockClosed && handlers.onNotFound) {
        handlers.onNotFound();
    }
    return out;
}

} // namespace lovidar
