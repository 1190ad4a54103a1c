// A pull scanner for JSON text: a reader takes the values it wants and skips the others
// without building them, while the whole text is still checked against the JSON grammar.
#pragma once

#include "extract/text_arena.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lovidar {

// The text is accepted as the grammar of RFC 8259 has it (no raw control bytes in strings, no
// comments, nothing but whitespace after the value), with what a browser reads past as well:
// bytes that are no UTF-8 stand for U+FFFD as in a page the browser decodes, an escaped
// surrogate without its pair stands for U+FFFD as JSON.parse's text gives it, a number beyond
// a double's range reads as infinite, and containers nest without bound (they are passed over
// with the open ones on the heap, not on the stack). Like common JSON libraries it also takes
// a leading UTF-8 byte order mark, and a NUL byte after the value ends the text.
//
// Every call after an error does nothing and answers "no more", so a reader's loops end; the
// reader asks `finish()` once at the end whether the text was JSON.
class JsonScanner {
public:
    enum class Kind : std::uint8_t { Object, Array, String, Number, Literal, Invalid };

    // How the text holds the JSON: as it is, or HTML-escaped as an attribute value carries it.
    // An attribute value is read as its decoded form (decodeHtmlEntities) would be, the
    // references decoded on the way. Only quotes may be references outside strings, and
    // inside them no reference may stand for a backslash or a control byte: any other fails
    // the scan whether or not the decoded form is JSON, and the caller reads that form.
    enum class Form : std::uint8_t { Json, HtmlAttribute };

    explicit JsonScanner(std::string_view text, Form form = Form::Json);

    // The kind of the value that comes next, told by its first byte.
    Kind peek();

    // Consumes "{"; true when a member follows: its name is then `key()` and its value is next.
    bool enterObject();
    // After a member's value: true when another member follows, false after the closing "}".
    bool nextMember();
    // The current member's name, decoded: a view into the text, or into a buffer of the
    // scanner that the next member name overwrites when the name held escapes.
    std::string_view key() const { return m_key; }

    // Consumes "["; true when an element follows.
    bool enterArray();
    // After an element: true when another element follows, false after the closing "]".
    bool nextElement();

    // Reads the string value that comes next, decoded: a view into the text, or, when the
    // string holds escapes or bytes that are no UTF-8, into `buffer`, where it is decoded.
    std::string_view readString(std::string& buffer);
    // Reads the string value that comes next without decoding it: the text between its
    // quotes (of an attribute value: with its references decoded, kept by the scanner), for
    // `decodeString` once it turns out to be wanted.
    std::string_view readRawString();
    // The raw text of a string as `readRawString` gave it, decoded: the text itself when it
    // holds no escape, else `buffer`.
    static std::string_view decodeString(std::string_view raw, std::string& buffer);
    // Reads the number value that comes next (infinite beyond a double's range); 0 when it is
    // malformed.
    double readNumber();
    // Passes over the value that comes next, whatever it holds.
    void skipValue();

    // True when the text held exactly one JSON value and nothing after it; ends the scan.
    bool finish();
    // After a failed `finish()`: the offset in the text of the byte where it stopped being
    // JSON (its length when the text ended too early).
    std::size_t failedAt() const { return m_failedAt; }

    // Whether a decoded string or name is a view into the text rather than into a buffer.
    bool inText(std::string_view decoded) const;

private:
    enum class StringUse : std::uint8_t { Check, Decode };

    void fail() { fail(m_at); }
    void fail(const char* at);
    void skipWhitespace();
    bool open(char bracket);
    void readKey(StringUse use);
    template <StringUse use> bool scanString(std::string& buffer, std::string_view& value);
    bool scanNumber(double* value);
    bool scanLiteral();
    std::size_t quoteLength(const char* at) const;
    bool passScalar(char first);

    const char* m_begin;
    const char* m_at;
    const char* m_end;
    Form m_form;
    bool m_failed = false;
    std::size_t m_failedAt = 0;
    std::vector<char> m_open; // the closing bracket of each container being read
    std::string_view m_key;
    std::string m_keyBuffer; // a member name that held escapes, decoded
    std::string m_scratch;   // unused decoding target for values that are only checked
    TextArena m_rawStrings;  // raw strings of an attribute value, decoded of references
};

} // namespace lovidar
