// The end of an SVG picture: the root's closing tag, after which only white space, comments
// and processing instructions may follow, as drawing programs write them. Followed byte by
// byte, so the verdict never depends on where the network cut the body.
#include "net/picture_end.h"

#include <algorithm>

namespace lovidar {

namespace {

constexpr std::string_view kClosing = "</svg";
constexpr std::string_view kComment = "<!--";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void PictureEnd::svgTake(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (m_svgPlace == SvgPlace::Content && m_svgMatched == 0) {
            // Most of the text: nothing to follow until the next tag.
            at = bytes.find('<', at);
            if (at == std::string_view::npos) {
                return;
            }
        }
        svgStep(bytes[at]);
    }
}

void PictureEnd::svgStep(char c) {
    switch (m_svgPlace) {
    case SvgPlace::Content:
        svgContent(c);
        return;
    case SvgPlace::AfterRoot:
        if (c == '<') {
            m_svgPlace = SvgPlace::Opening;
            m_svgOpening = "<";
        } else if (!isSpace(c)) {
            m_svgPlace = SvgPlace::Content;
            svgContent(c);
        }
        return;
    case SvgPlace::Opening:
        m_svgOpening += c;
        if (m_svgOpening == "<?") {
            m_svgPlace = SvgPlace::Instruction;
            m_svgEndRun = 0;
        } else if (m_svgOpening == kComment) {
            m_svgPlace = SvgPlace::Comment;
            m_svgEndRun = 0;
        } else if (!kComment.starts_with(m_svgOpening)) {
            // Not a comment nor an instruction: more text, perhaps another closing tag.
            m_svgPlace = SvgPlace::Content;
            for (const char o : m_svgOpening) {
                svgContent(o);
            }
        }
        return;
    case SvgPlace::Comment: // to "-->"
        if (c == '>' && m_svgEndRun >= 2) {
            m_svgPlace = SvgPlace::AfterRoot;
        } else {
            m_svgEndRun = c == '-' ? std::min<std::uint8_t>(m_svgEndRun + 1, 2) : 0;
        }
        return;
    case SvgPlace::Instruction: // to "?>"
        if (c == '>' && m_svgEndRun != 0) {
            m_svgPlace = SvgPlace::AfterRoot;
        } else {
            m_svgEndRun = c == '?' ? 1 : 0;
        }
        return;
    }
}

// Looks for "</svg", white space, ">" in the text.
void PictureEnd::svgContent(char c) {
    if (m_svgMatched == kClosing.size()) {
        if (c == '>') {
            m_svgPlace = SvgPlace::AfterRoot;
            m_svgMatched = 0;
            return;
        }
        if (isSpace(c)) {
            return;
        }
        m_svgMatched = 0;
    }
    if (c == kClosing[m_svgMatched]) {
        ++m_svgMatched;
    } else {
        m_svgMatched = c == '<' ? 1 : 0;
    }
}

PictureEnd::Verdict PictureEnd::svgVerdict() const {
    return m_svgPlace == SvgPlace::AfterRoot ? Verdict::Whole : Verdict::Short;
}

} // namespace lovidar
