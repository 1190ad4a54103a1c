// The leading bytes of the picture formats a download keeps.
#include "net/picture_signature.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lovidar {

namespace {

using Answer = PictureSignature;

// A fixed signature at the start: matched, impossible, or matched so far.
Answer prefix(std::string_view bytes, std::string_view signature) {
    const std::size_t n = std::min(bytes.size(), signature.size());
    if (bytes.substr(0, n) != signature.substr(0, n)) {
        return Answer::NotPicture;
    }
    return n == signature.size() ? Answer::Picture : Answer::NeedMore;
}

Answer webp(std::string_view b) {
    // "RIFF" <size> "WEBP"
    if (const Answer riff = prefix(b, "RIFF"); riff != Answer::Picture) {
        return riff;
    }
    if (b.size() < 12) {
        return Answer::NeedMore;
    }
    return b.substr(8, 4) == "WEBP" ? Answer::Picture : Answer::NotPicture;
}

// "BM", the file's size and, at 14, the size of a DIB header that BMP files carry: an HTML
// page that starts "BMW" is no picture.
Answer bmp(std::string_view b) {
    if (const Answer bm = prefix(b, "BM"); bm != Answer::Picture) {
        return bm;
    }
    if (b.size() < 18) {
        return Answer::NeedMore;
    }
    const auto le32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 4; i-- > 0;) {
            value = (value << 8) | static_cast<unsigned char>(b[at + i]);
        }
        return value;
    };
    const std::uint32_t dibSize = le32(14);
    static constexpr std::array<std::uint32_t, 8> kDibSizes = {12, 16, 40, 52, 56, 64, 108, 124};
    const bool known = std::find(kDibSizes.begin(), kDibSizes.end(), dibSize) != kDibSizes.end();
    return known && le32(2) >= 14 + dibSize ? Answer::Picture : Answer::NotPicture;
}

bool imageBrand(std::string_view brand) {
    static constexpr std::array<std::string_view, 10> kBrands = {
        "avif", "avis", "heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
    for (std::string_view known : kBrands) {
        if (brand == known) {
            return true;
        }
    }
    return false;
}

// An ISO media file whose "ftyp" box names an image brand, as major or compatible brand (a
// video's box names none of them).
Answer isoImage(std::string_view b) {
    if (b.size() < 8) {
        return b.size() > 4 ? prefix(b.substr(4), "ftyp") : Answer::NeedMore;
    }
    if (b.substr(4, 4) != "ftyp") {
        return Answer::NotPicture;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    const std::size_t boxSize =
        (std::size_t{byte(0)} << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (boxSize < 16 || boxSize > 4096) {
        return Answer::NotPicture;
    }
    // Major brand at 8, minor version at 12, compatible brands from 16 to the box's end.
    for (std::size_t at = 8; at + 4 <= boxSize; at += at == 8 ? 8 : 4) {
        if (at + 4 > b.size()) {
            return Answer::NeedMore;
        }
        if (imageBrand(b.substr(at, 4))) {
            return Answer::Picture;
        }
    }
    return Answer::NotPicture;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Skips `opening` ... `closing` at `at`; false when the text there is not such a part.
// Answers NeedMore through `more` when the part has not ended yet.
bool skipPart(std::string_view text, std::size_t& at, std::string_view opening,
              std::string_view closing, bool& more) {
    if (text.compare(at, opening.size(), opening) != 0) {
        return false;
    }
    const std::size_t end = text.find(closing, at + opening.size());
    if (end == std::string_view::npos) {
        more = true;
        return true;
    }
    at = end + closing.size();
    return true;
}

// The end of a document type declaration that starts at `at`: its ">" outside quoted
// literals, after its internal subset ("[ <!ENTITY ...> ]") when it has one, as drawing programs
// write them. npos when it has not arrived yet.
std::size_t doctypeEnd(std::string_view text, std::size_t at) {
    char quote = 0;
    bool inSubset = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (inSubset && text.compare(at, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", at + 4);
            if (end == std::string_view::npos) {
                return end;
            }
            at = end + 2;
        } else if (c == '[' && !inSubset) {
            inSubset = true;
        } else if (c == ']' && inSubset) {
            inSubset = false;
        } else if (c == '>' && !inSubset) {
            return at;
        }
    }
    return std::string_view::npos;
}

Answer svg(std::string_view text) {
    std::size_t at = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        at = 3;
    }
    for (;;) {
        while (at < text.size() && isSpace(text[at])) {
            ++at;
        }
        const std::string_view rest = text.substr(at);
        if (rest.empty()) {
            return Answer::NeedMore;
        }
        bool more = false;
        if (text.compare(at, 9, "<!DOCTYPE") == 0) {
            const std::size_t end = doctypeEnd(text, at + 9);
            if (end == std::string_view::npos) {
                return Answer::NeedMore;
            }
            at = end + 1;
            continue;
        }
        if (skipPart(text, at, "<?xml", "?>", more) || skipPart(text, at, "<!--", "-->", more)) {
            if (more) {
                return Answer::NeedMore;
            }
            continue;
        }
        // A prefix of one of the parts or of "<svg" that has not arrived in full yet.
        for (std::string_view opening : {"<?xml", "<!--", "<!DOCTYPE", "<svg"}) {
            if (rest.size() < opening.size() && opening.starts_with(rest)) {
                return Answer::NeedMore;
            }
        }
        if (!rest.starts_with("<svg")) {
            return Answer::NotPicture;
        }
        if (rest.size() == 4) {
            return Answer::NeedMore;
        }
        const char after = rest[4];
        return isSpace(after) || after == '>' || after == '/' ? Answer::Picture
                                                              : Answer::NotPicture;
    }
}

} // namespace

PictureSignature pictureSignature(std::string_view leading, bool complete) {
    using namespace std::string_view_literals;
    const std::string_view b = leading.substr(0, std::min(leading.size(), kPictureSignatureLimit));
    const Answer answers[] = {
        prefix(b, "\xFF\xD8\xFF"sv),             // JPEG
        prefix(b, "\x89PNG\r\n\x1A\n"sv),        // PNG
        prefix(b, "GIF87a"sv),                   // GIF
        prefix(b, "GIF89a"sv),                   //
        webp(b),                                 // WebP
        bmp(b),                                  // BMP
        prefix(b, "II*\0"sv),                    // TIFF, little-endian
        prefix(b, "MM\0*"sv),                    // TIFF, big-endian
        prefix(b, "\0\0\1\0"sv),                 // ICO
        isoImage(b),                             // AVIF, HEIF
        prefix(b, "\xFF\x0A"sv),                 // JPEG XL code stream
        prefix(b, "\0\0\0\x0CJXL \r\n\x87\n"sv), // JPEG XL container
        svg(b),                                  // SVG
    };
    bool undecided = false;
    for (const Answer answer : answers) {
        if (answer == Answer::Picture) {
            return Answer::Picture;
        }
        undecided = undecided || answer == Answer::NeedMore;
    }
    if (undecided && !complete && leading.size() < kPictureSignatureLimit) {
        return Answer::NeedMore;
    }
    return Answer::NotPicture;
}

} // namespace lovidar
