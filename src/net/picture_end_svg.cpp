// The end of an SVG picture: the closing tag of its text.
#include "net/picture_end.h"

namespace lovidar {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void PictureEnd::svgTake(std::string_view bytes) {
    constexpr std::size_t kTail = 64;
    std::size_t last = bytes.size();
    while (last > 0 && isSpace(bytes[last - 1])) {
        --last;
    }
    if (last == 0) {
        return; // white space only: the text's last characters stay what they were
    }
    const std::string_view kept = bytes.substr(0, last);
    if (kept.size() >= kTail) {
        m_svgTail.assign(kept.substr(kept.size() - kTail));
        return;
    }
    m_svgTail.append(kept);
    if (m_svgTail.size() > kTail) {
        m_svgTail.erase(0, m_svgTail.size() - kTail);
    }
}

PictureEnd::Verdict PictureEnd::svgVerdict() const {
    // "</svg>", also with white space before its ">".
    std::string_view tail = m_svgTail;
    if (!tail.ends_with('>')) {
        return Verdict::Short;
    }
    tail.remove_suffix(1);
    while (!tail.empty() && isSpace(tail.back())) {
        tail.remove_suffix(1);
    }
    return tail.ends_with("</svg") ? Verdict::Whole : Verdict::Short;
}

} // namespace lovidar
