// JSON strings: strings are passed many bytes at a time up to the next byte that needs a look
// (quote, backslash, control byte, UTF-8, in an attribute value a reference), and only kept
// strings are decoded.
#include "extract/json_scanner.h"

#include "extract/html_entities.h"
#include "extract/json_string_bytes.h"
#include "extract/json_syntax.h"
#include "text/utf8.h"

#include <algorithm>

namespace lovidar {

namespace {

using namespace json_syntax;

bool isSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// The four hex digits at p as a number; -1 when they are not four hex digits.
int hexQuad(const char* p, const char* end) {
    if (end - p < 4) {
        return -1;
    }
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        int digit = -1;
        if (isDigit(c)) {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Reads the escape at p (a backslash) and appends what it stands for to out when out is
// given; the position after it, or nullptr when it is no valid escape.
const char* passEscape(const char* p, const char* end, std::string* out) {
    if (end - p < 2) {
        return nullptr;
    }
    char simple = 0;
    switch (p[1]) {
    case '"':
    case '\\':
    case '/':
        simple = p[1];
        break;
    case 'b':
        simple = '\b';
        break;
    case 'f':
        simple = '\f';
        break;
    case 'n':
        simple = '\n';
        break;
    case 'r':
        simple = '\r';
        break;
    case 't':
        simple = '\t';
        break;
    case 'u': {
        const int first = hexQuad(p + 2, end);
        if (first < 0) {
            return nullptr;
        }
        char32_t cp = static_cast<char32_t>(first);
        const char* next = p + 6;
        if (isSurrogate(first)) {
            // A high surrogate pairs with the low one right after it; a surrogate without its
            // pair stands for U+FFFD, as a browser's text does.
            const int second =
                first <= 0xDBFF && end - next >= 2 && next[0] == '\\' && next[1] == 'u'
                    ? hexQuad(next + 2, end)
                    : -1;
            if (second >= 0xDC00 && second <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<char32_t>(second - 0xDC00);
                next += 6;
            } else {
                cp = kReplacementCharacter;
            }
        }
        if (out) {
            appendUtf8(*out, cp);
        }
        return next;
    }
    default:
        return nullptr;
    }
    if (out) {
        *out += simple;
    }
    return p + 2;
}

} // namespace

// On entry m_at is at the opening quote. Decoding, `value` ends up as the decoded text: a view
// into the JSON text when the string held no escape, no reference and only well-formed UTF-8,
// else into `buffer`, with U+FFFD for each ill-formed part, as a browser decodes a page;
// checking, it is the text between the quotes, whose characters are not looked at.
template <JsonScanner::StringUse use>
bool JsonScanner::scanString(std::string& buffer, std::string_view& value) {
    constexpr bool decode = use == StringUse::Decode;
    const bool html = m_form == Form::HtmlAttribute;
    const char* const start = m_at + quoteLength(m_at);
    const char* p = start;
    const char* copiedTo = start; // decoding: the text before it is in buffer
    const char* closed = nullptr; // after the closing quote
    bool rewritten = false;
    const auto rewrite = [&] {
        if (!rewritten) {
            buffer.clear();
            rewritten = true;
        }
        buffer.append(copiedTo, p);
    };
    for (;;) {
        p = html ? passPlainBytes<decode, true>(p, m_end) : passPlainBytes<decode>(p, m_end);
        if (p == m_end) {
            fail(m_end);
            return false;
        }
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            closed = p + 1;
            break;
        }
        if (html && c == '&') {
            // In an attribute value: a reference to a quote closes the string; one to a
            // backslash or a control byte is left to the reading of the decoded form.
            if (isQuoteReference(p, m_end)) {
                closed = p + kQuoteReference.size();
                break;
            }
            const HtmlReference reference = htmlReferenceAt(p, m_end);
            const auto first = static_cast<unsigned char>(reference.bytes[0]);
            if (reference.size == 0) {
                ++p;
            } else if (reference.size == 1 && first == '"') {
                closed = reference.end;
                break;
            } else if (reference.size == 1 && (first == '\\' || first < 0x20)) {
                fail(p);
                return false;
            } else {
                if constexpr (decode) {
                    rewrite();
                    buffer.append(reference.bytes, reference.size);
                }
                p = copiedTo = reference.end;
            }
        } else if (c == '\\') {
            std::string* out = nullptr;
            if constexpr (decode) {
                rewrite();
                out = &buffer;
            }
            const char* after = nullptr;
            if (html && m_end - p > 1 && p[1] == '&') {
                // An escaped quote written as a reference, as escaped JSON in an attribute has
                // it; any other escaped reference is left to the decoded form.
                const HtmlReference reference =
                    isQuoteReference(p + 1, m_end)
                        ? HtmlReference{{'"'}, 1, p + 1 + kQuoteReference.size()}
                        : htmlReferenceAt(p + 1, m_end);
                if (reference.size == 1 && reference.bytes[0] == '"') {
                    if (out) {
                        *out += '"';
                    }
                    after = reference.end;
                }
            } else {
                after = passEscape(p, m_end, out);
            }
            if (after == nullptr) {
                fail(p);
                return false;
            }
            p = copiedTo = after;
        } else if (c < 0x20) {
            fail(p);
            return false;
        } else if constexpr (decode) {
            std::size_t subpart = 0;
            const std::size_t length =
                utf8SequenceLength(reinterpret_cast<const unsigned char*>(p),
                                   reinterpret_cast<const unsigned char*>(m_end), &subpart);
            if (length != 0) {
                p += length;
            } else {
                rewrite();
                appendUtf8(buffer, kReplacementCharacter);
                p = copiedTo = p + subpart;
            }
        }
    }
    if (decode && rewritten) {
        buffer.append(copiedTo, p);
        value = buffer;
    } else {
        value = std::string_view(start, static_cast<std::size_t>(p - start));
    }
    m_at = closed;
    return true;
}

template bool JsonScanner::scanString<JsonScanner::StringUse::Check>(std::string&,
                                                                     std::string_view&);
template bool JsonScanner::scanString<JsonScanner::StringUse::Decode>(std::string&,
                                                                      std::string_view&);

std::string_view JsonScanner::readString(std::string& buffer) {
    std::string_view value;
    if (peek() != Kind::String || !scanString<StringUse::Decode>(buffer, value)) {
        fail();
        return {};
    }
    return value;
}

std::string_view JsonScanner::readRawString() {
    std::string_view raw;
    if (peek() != Kind::String || !scanString<StringUse::Check>(m_scratch, raw)) {
        fail();
        return {};
    }
    if (m_form == Form::HtmlAttribute && raw.find('&') != std::string_view::npos) {
        return m_rawStrings.keep(decodeHtmlEntities(raw));
    }
    return raw;
}

std::string_view JsonScanner::decodeString(std::string_view raw, std::string& buffer) {
    if (std::none_of(raw.begin(), raw.end(),
                     [](char c) { return c == '\\' || static_cast<unsigned char>(c) >= 0x80; })) {
        return raw;
    }
    // A string is read like the value of a text of its own.
    std::string quoted;
    quoted.reserve(raw.size() + 2);
    quoted.append(1, '"').append(raw).append(1, '"');
    JsonScanner scanner(quoted);
    const std::string_view decoded = scanner.readString(buffer);
    return scanner.inText(decoded) ? raw.substr(0, decoded.size()) : decoded;
}

} // namespace lovidar
