// The JSON pull scanner: strings are passed many bytes at a time up to the next byte that
// needs a look (quote, backslash, control byte, UTF-8), and only kept strings are built.
#include "extract/json_scanner.h"

#include "extract/html_entities.h"
#include "extract/json_string_bytes.h"
#include "extract/utf8_sequence.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <system_error>

namespace lovidar {

namespace {

constexpr std::string_view kQuoteReference = "&quot;";

bool isQuoteReference(const char* at, const char* end) {
    return static_cast<std::size_t>(end - at) >= kQuoteReference.size() &&
           std::memcmp(at, kQuoteReference.data(), kQuoteReference.size()) == 0;
}

// The length of a reference to a quote other than "&quot;" at `at`, 0 for any other.
std::size_t referencedQuoteLength(const char* at, const char* end) {
    const HtmlReference reference = htmlReferenceAt(at, end);
    return reference.size == 1 && reference.bytes[0] == '"'
               ? static_cast<std::size_t>(reference.end - at)
               : 0;
}

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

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

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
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

// For a number text that std::from_chars found out of range: whether it is too large (rather
// than too small) for a double, told by the decimal exponent of its first significant digit.
bool tooLargeForDouble(std::string_view number) {
    if (number.starts_with('-')) {
        number.remove_prefix(1);
    }
    const std::size_t integerDigits = std::min(number.find_first_of(".eE"), number.size());
    const std::size_t firstSignificant = number.find_first_not_of("0.");
    if (firstSignificant == std::string_view::npos || number[firstSignificant] == 'e' ||
        number[firstSignificant] == 'E') {
        return false; // zero
    }
    // Saturated far beyond any exponent a double reaches.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    std::int64_t magnitude = firstSignificant < integerDigits
                                 ? static_cast<std::int64_t>(integerDigits - firstSignificant) - 1
                                 : -static_cast<std::int64_t>(firstSignificant - integerDigits);
    const std::size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::size_t i = e + 1;
        const bool negative = i < number.size() && number[i] == '-';
        i += i < number.size() && (number[i] == '-' || number[i] == '+');
        std::int64_t exponent = 0;
        for (; i < number.size(); ++i) {
            exponent = std::min(kFar, exponent * 10 + (number[i] - '0'));
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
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

// The length of the quote at `at`: a '"', or in an attribute value a reference to one; 0 when
// there is none. Every string of an attribute value begins with one: kept short to be inlined.
inline std::size_t JsonScanner::quoteLength(const char* at) const {
    if (*at == '"') {
        return 1;
    }
    if (m_form != Form::HtmlAttribute || *at != '&') {
        return 0;
    }
    return isQuoteReference(at, m_end) ? kQuoteReference.size() : referencedQuoteLength(at, m_end);
}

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
    m_open.push_back(bracket == '{' ? '}' : ']');
    return true;
}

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
        m_open.pop_back();
        return false;
    }
    readKey(StringUse::Decode);
    return !m_failed;
}

bool JsonScanner::nextMember() {
    skipWhitespace();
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

// On entry m_at is at "-" or a digit. The value is worked out only when asked for.
bool JsonScanner::scanNumber(double* value) {
    const char* const start = m_at;
    const char* p = start;
    const auto digits = [&] {
        const char* first = p;
        while (p != m_end && isDigit(*p)) {
            ++p;
        }
        return p != first;
    };
    const auto malformed = [&] {
        fail(p);
        return false;
    };
    p += *p == '-';
    if (p != m_end && *p == '0') {
        ++p;
    } else if (!digits()) {
        return malformed();
    }
    const std::size_t integerLength = static_cast<std::size_t>(p - start);
    if (p != m_end && *p == '.') {
        ++p;
        if (!digits()) {
            return malformed();
        }
    }
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        p += p != m_end && (*p == '+' || *p == '-');
        if (!digits()) {
            return malformed();
        }
    }
    m_at = p;
    if (value == nullptr) {
        return true;
    }
    // Integers of up to 15 digits are doubles exactly; the usual sizes are read at once.
    constexpr std::size_t kExactDigits = 15;
    const bool negative = *start == '-';
    if (p == start + integerLength && integerLength - negative <= kExactDigits) {
        std::uint64_t integer = 0;
        for (const char* d = start + negative; d != p; ++d) {
            integer = integer * 10 + static_cast<std::uint64_t>(*d - '0');
        }
        *value = negative ? -static_cast<double>(integer) : static_cast<double>(integer);
        return true;
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(start, p, parsed);
    if (error == std::errc::result_out_of_range) {
        const bool huge =
            tooLargeForDouble(std::string_view(start, static_cast<std::size_t>(p - start)));
        const double magnitude = huge ? std::numeric_limits<double>::infinity() : 0.0;
        parsed = negative ? -magnitude : magnitude;
    } else if (error != std::errc() || end != p) {
        return malformed();
    }
    *value = parsed;
    return true;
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

double JsonScanner::readNumber() {
    double value = 0;
    if (peek() != Kind::Number || !scanNumber(&value)) {
        fail();
        return 0;
    }
    return value;
}

// Iterative, with the open containers on m_open: hostile nesting costs no stack.
void JsonScanner::skipValue() {
    const std::size_t base = m_open.size();
    bool valueNext = true;
    while (!m_failed) {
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
            if (m_open.back() == '}') {
                readKey(StringUse::Check);
            }
            valueNext = true;
        } else if (c == m_open.back()) {
            ++m_at;
            m_open.pop_back();
        } else {
            fail();
        }
    }
}

bool JsonScanner::inText(std::string_view decoded) const {
    const std::less_equal<const char*> notAfter;
    return notAfter(m_begin, decoded.data()) && notAfter(decoded.data() + decoded.size(), m_end);
}

bool JsonScanner::finish() {
    skipWhitespace();
    if (!m_open.empty() || (m_at != m_end && *m_at != '\0')) {
        fail();
    }
    const bool accepted = !m_failed;
    fail();
    return accepted;
}

} // namespace lovidar
