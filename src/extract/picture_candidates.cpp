// Which texts of a page state are addresses a picture can be fetched from, and in which form.
#include "extract/picture_candidates.h"

#include "text/ascii_case.h"

#include <algorithm>

namespace lovidar::serp {

namespace {

// Normalizes and filters the texts offered for one picture, then turns those kept into one image.
// Each offer passes through offerAsItStands, which completes the scheme, drops repeats and appends
// to m_kept and m_sizes, two lists that share their positions. The order of offers is the order of
// preference, so callers offer the best first. take then reports sizes and rejects, moves the
// strings out and empties the state.
constexpr auto npos = std::string_view::npos;

// The page's source wrote "&" as "&amp;" in its HTML, and the service copied that text: a
// browser reading that source would have asked for "&".
std::string ampersandsRead(std::string_view text) {
    constexpr std::string_view kEscaped = "&amp;";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(kEscaped, at);
        if (next == npos) {
            out.append(text.substr(at));
            return out;
        }
        // The + 1 keeps the "&" that opens the escape. Text after it is not read again, so
        // "a&amp;amp;b" gives "a&amp;b".
        out.append(text.substr(at, next - at + 1));
        at = next + kEscaped.size();
    }
}

} // namespace

void Candidates::offer(std::string_view text, const Size& w, const Size& h) {
    if (text.find("&amp;") != npos) {
        offerAsItStands(ampersandsRead(text), w, h);
    }
    offerAsItStands(text, w, h);
}

std::optional<PageImage> Candidates::take(const PageSinks& sinks) {
    PageImage image;
    image.alternates.reserve(m_kept.size());
    for (std::size_t i = 0; i < m_kept.size(); ++i) {
        std::string& address = m_kept[i];
        // Sizes are told here because both branches below may move the address away.
        if (sinks.size && m_sizes[i].first && m_sizes[i].second && !holdsControlBytes(address)) {
            sinks.size(address, *m_sizes[i].first, *m_sizes[i].second);
        }
        if (holdsControlBytes(address)) {
            if (sinks.rejected) {
                // A rejected candidate does not take the address's place: the next clean one
                // becomes the address.
                sinks.rejected(std::move(address));
            }
        } else if (image.address.empty()) {
            image.address = std::move(address);
        } else {
            image.alternates.push_back(std::move(address));
        }
    }
    m_kept.clear();
    m_sizes.clear();
    m_index.reset();
    return image.address.empty() ? std::nullopt : std::optional(std::move(image));
}

void Candidates::offerAsItStands(std::string_view text, const Size& w, const Size& h) {
    if (text.empty()) {
        return;
    }
    const std::string_view prefix = text.starts_with("//") ? "https:" : "";
    if (prefix.empty() && !startsWithNoCase(text, "http://") &&
        !startsWithNoCase(text, "https://")) {
        return;
    }
    std::string address;
    address.reserve(prefix.size() + text.size());
    address.append(prefix).append(text);
    if (repeated(address)) {
        // The result's own address is often one of its sized copies too.
        if (w && h) {
            const auto at = std::find(m_kept.begin(), m_kept.end(), address) - m_kept.begin();
            auto& size = m_sizes[static_cast<std::size_t>(at)];
            // A complete size told earlier stays; a missing or half one is replaced.
            if (!size.first || !size.second) {
                size = {w, h};
            }
        }
        return;
    }
    // m_index holds views into the kept strings, and a reallocation would leave them dangling, so
    // a text beyond the capacity is dropped.
    if (m_kept.size() == m_kept.capacity()) {
        return;
    }
    m_kept.push_back(std::move(address));
    m_sizes.emplace_back(w, h);
    if (m_index) {
        m_index->insert(m_kept.back());
    }
}

bool Candidates::repeated(const std::string& address) {
    constexpr std::size_t kCompared = 16;
    if (!m_index && m_kept.size() < kCompared) {
        return std::find(m_kept.begin(), m_kept.end(), address) != m_kept.end();
    }
    // With 16 kept, the next text builds the index from them all; offerAsItStands adds later ones.
    if (!m_index) {
        m_index.emplace(m_kept.begin(), m_kept.end());
    }
    return m_index->contains(address);
}

} // namespace lovidar::serp
