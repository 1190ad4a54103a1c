// The JSON pull scanner: the containers and the grammar between values, and passing over what
// the reader does not want; strings and numbers are read in files of their own.
#include "extract/json_scanner.h"

#include "extract/json_syntax.h"

#include <functional>

namespace lovidar {

using namespace json_syntax;

namespace {

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

JsonScanner::JsonScanner(std::string_view text, Form form)
    : m_begin(text.data()), m_at(m_begin), m_end(text.data() + text.size()), m_form(form) {
    // A byte order mark is passed; a first byte that only begins one is an error.
    if (!text.empty() && static_cast<unsigned char>(text.front()) == 0xEF) {
        if (!text.starts_with("\xEF\xBB\xBF")) {
            fail();
        } else {
            m_at += 3;
        }
    }
}

// Only the first error sets the offset, so a caller may fail again on its way out, as readString
// does after scanString, without moving it. Putting m_at at m_end is what stops the scan: the
// calls that follow find no byte left and answer "no more".
void JsonScanner::fail(const char* at) {
    if (!m_failed) {
        m_failed = true;
        m_failedAt = static_cast<std::size_t>(at - m_begin);
    }
    m_at = m_end;
}

void JsonScanner::skipWhitespace() {
    while (m_at != m_end && isWhitespace(*m_at)) {
        ++m_at;
    }
}

// Passes whitespace but consumes nothing of the value, and one byte decides: "tru" counts as a
// Literal here and fails only in scanLiteral.
JsonScanner::Kind JsonScanner::peek() {
    skipWhitespace();
    if (m_at == m_end) {
        return Kind::Invalid;
    }
    switch (*m_at) {
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case '&':
        return quoteLength(m_at) != 0 ? Kind::String : Kind::Invalid;
    case 't':
    case 'f':
    case 'n':
        return Kind::Literal;
    default:
        return *m_at == '-' || isDigit(*m_at) ? Kind::Number : Kind::Invalid;
    }
}

bool JsonScanner::open(char bracket) {
    if (m_at == m_end || *m_at != bracket) {
        fail();
        return false;
    }
    ++m_at;
    // Keeping the closing bracket rather than the opening one lets the next byte be compared with
    // m_open.back() directly.
    m_open.push_back(bracket == '{' ? '}' : ']');
    return true;
}

// Starts after "{" or "," and ends past the colon. A quote is required, so the "}" in {"a":1,}
// fails here. Both uses set m_key: with Check it becomes the undecoded text, so skipping an object
// replaces the name that key() gave before.
void JsonScanner::readKey(StringUse use) {
    skipWhitespace();
    if (m_at == m_end || quoteLength(m_at) == 0) {
        fail();
        return;
    }
    const bool read = use == StringUse::Decode ? scanString<StringUse::Decode>(m_keyBuffer, m_key)
                                               : scanString<StringUse::Check>(m_keyBuffer, m_key);
    if (!read) {
        return;
    }
    skipWhitespace();
    if (m_at == m_end || *m_at != ':') {
        fail();
        return;
    }
    ++m_at;
}

bool JsonScanner::enterObject() {
    skipWhitespace();
    if (!open('{')) {
        return false;
    }
    skipWhitespace();
    if (m_at != m_end && *m_at == '}') {
        ++m_at;
        // An empty object is closed here already, so after false the reader must not call
        // nextMember for it.
        m_open.pop_back();
        return false;
    }
    readKey(StringUse::Decode);
    return !m_failed;
}

bool JsonScanner::nextMember() {
    skipWhitespace();
    // The empty test must come before back(), which is undefined on an empty vector.
    if (m_at == m_end || m_open.empty() || m_open.back() != '}') {
        fail();
        return false;
    }
    if (*m_at == ',') {
        ++m_at;
        readKey(StringUse::Decode);
        return !m_failed;
    }
    if (*m_at == '}') {
        ++m_at;
        m_open.pop_back();
        return false;
    }
    fail();
    return false;
}

bool JsonScanner::enterArray() {
    skipWhitespace();
    if (!open('[')) {
        return false;
    }
    skipWhitespace();
    if (m_at != m_end && *m_at == ']') {
        ++m_at;
        m_open.pop_back();
        return false;
    }
    return true;
}

bool JsonScanner::nextElement() {
    skipWhitespace();
    if (m_at == m_end || m_open.empty() || m_open.back() != ']') {
        fail();
        return false;
    }
    if (*m_at == ',') {
        ++m_at;
        // A closing bracket after the comma is not caught here: in [1,] the reader is told of
        // another element, and reading it fails at "]".
        return true;
    }
    if (*m_at == ']') {
        ++m_at;
        m_open.pop_back();
        return false;
    }
    fail();
    return false;
}

bool JsonScanner::scanLiteral() {
    const std::string_view rest(m_at, static_cast<std::size_t>(m_end - m_at));
    for (const std::string_view literal : {"true", "false", "null"}) {
        if (rest.starts_with(literal)) {
            m_at += literal.size();
            return true;
        }
    }
    fail();
    return false;
}

bool JsonScanner::passScalar(char first) {
    // Asked before `first` is looked at, because a string in an attribute value may begin with
    // "&". The caller makes sure that m_at is not at m_end.
    if (quoteLength(m_at) != 0) {
        std::string_view unused;
        return scanString<StringUse::Check>(m_scratch, unused);
    }
    if (first == '-' || isDigit(first)) {
        return scanNumber(nullptr);
    }
    if (first == 't' || first == 'f' || first == 'n') {
        return scanLiteral();
    }
    fail();
    return false;
}

// Iterative, with the open containers on m_open: hostile nesting costs no stack.
void JsonScanner::skipValue() {
    // Containers the reader itself has open lie below this depth and stay untouched. For [1,[]]
    // from depth 0: "[" gives 1, the inner pair goes to 2 and back to 1, and the last "]" returns
    // to 0, which ends the loop.
    const std::size_t base = m_open.size();
    bool valueNext = true;
    while (!m_failed) {
        // Tested before the end of the text is, so a lone scalar that ends the text is passed
        // without an error.
        if (!valueNext && m_open.size() == base) {
            return;
        }
        skipWhitespace();
        if (m_at == m_end) {
            fail();
            return;
        }
        const char c = *m_at;
        if (valueNext) {
            if (c == '{' || c == '[') {
                if (!open(c)) {
                    return;
                }
                skipWhitespace();
                // A closing bracket in place of a value is accepted only right after the opening
                // one; after a comma it reaches passScalar and fails.
                if (m_at != m_end && *m_at == m_open.back()) {
                    ++m_at;
                    m_open.pop_back();
                    valueNext = false;
                } else if (c == '{') {
                    readKey(StringUse::Check);
                }
            } else {
                valueNext = false;
                if (!passScalar(c)) {
                    return;
                }
            }
        } else if (c == ',') {
            ++m_at;
            // The depth is above base here, so m_open is not empty.
            if (m_open.back() == '}') {
                readKey(StringUse::Check);
            }
            valueNext = true;
        } else if (c == m_open.back()) {
            ++m_at;
            // valueNext stays false, since the closed container was itself a value of the one
            // around it.
            m_open.pop_back();
        } else {
            fail();
        }
    }
}

bool JsonScanner::inText(std::string_view decoded) const {
    // The built-in <= gives no specified result for pointers into different objects, while
    // std::less_equal orders them all.
    const std::less_equal<const char*> notAfter;
    return notAfter(m_begin, decoded.data()) && notAfter(decoded.data() + decoded.size(), m_end);
}

bool JsonScanner::finish() {
    skipWhitespace();
    if (!m_open.empty() || (m_at != m_end && *m_at != '\0')) {
        fail();
    }
    const bool accepted = !m_failed;
    // Ends the scan even on success, so the answer is taken first; a second call returns false.
    fail();
    return accepted;
}

} // namespace lovidar
