// The end of a picture by its format: real small pictures of every format whole, with bytes
// after their end, cut at every byte, and in pieces of every size; bodies that only start as
// pictures; the formats that carry no end of their own.
#include "net/picture_end.h"

#include <gtest/gtest.h>

#include <string>

#include "net/picture_signature.h"
#include "net/test_pictures.h"

namespace lovidar {
namespace {

using namespace std::string_literals;
using Verdict = PictureEnd::Verdict;

using test::testPicture;

Verdict verdictOf(std::string_view bytes, bool endMarked, std::size_t piece = 0) {
    PictureEnd end;
    if (piece == 0) {
        end.take(bytes);
    }
    for (std::size_t at = 0; piece > 0 && at < bytes.size(); at += piece) {
        end.take(bytes.substr(at, piece));
    }
    return end.verdict(endMarked);
}

const struct RealPicture {
    const char* file;
    const char* format;
    bool endOfItsOwn; // whole also when the connection's close ended it
} kPictures[] = {
    {"photo.jpg", "JPEG", true},
    {"progressive.jpg", "JPEG", true},
    {"picture.png", "PNG", true},
    {"picture.gif", "GIF", true},
    {"animated.gif", "GIF", true},
    {"lossy.webp", "WebP", true},
    {"lossless.webp", "WebP", true},
    {"picture.avif", "AVIF/HEIF", true},
    {"picture.heic", "AVIF/HEIF", true},
    {"picture.svg", "SVG", true},
    {"picture.bmp", "BMP", true},
    {"picture.tiff", "TIFF", false},
    {"picture.ico", "ICO", false},
    {"picture.jxl", "JPEG XL", false},
    {"container.jxl", "JPEG XL", false},
    // As drawing programs export them: a document type with entities; comments and a
    // processing instruction after the root.
    {"exported-doctype.svg", "SVG", true},
    {"exported-comment.svg", "SVG", true},
};

TEST(PictureEnd, RealPicturesAreWholeAlsoWithBytesAfterTheirEnd) {
    for (const RealPicture& p : kPictures) {
        SCOPED_TRACE(p.file);
        const std::string bytes = testPicture(p.file);
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(pictureSignature(bytes, true), PictureSignature::Picture);
        PictureEnd end;
        end.take(bytes);
        EXPECT_EQ(end.format(), p.format);
        EXPECT_EQ(end.verdict(true), Verdict::Whole);
        EXPECT_EQ(end.verdict(false), p.endOfItsOwn ? Verdict::Whole : Verdict::Short);
        // Trailing bytes, as some servers and editors leave them; white space after an SVG.
        const std::string after = p.format == "SVG"s ? " \r\n\t\n"s : "\0\0trailing bytes\r\n"s;
        EXPECT_EQ(verdictOf(bytes + after, true), Verdict::Whole);
        for (std::size_t piece : {1, 2, 3, 7, 64}) {
            EXPECT_EQ(verdictOf(bytes + after, true, piece), Verdict::Whole) << piece;
        }
    }
}

// A picture cut anywhere is not whole, even where the transport says the body ended there
// (a Content-Length shorter than the picture, or a server's file cut short).
TEST(PictureEnd, RealPicturesCutAtAnyByteAreNotWhole) {
    for (const RealPicture& p : kPictures) {
        if (!p.endOfItsOwn) {
            continue;
        }
        SCOPED_TRACE(p.file);
        const std::string bytes = testPicture(p.file);
        // An SVG is whole from its root's closing tag on.
        const std::size_t whole =
            p.format == "SVG"s ? bytes.find('>', bytes.rfind("</svg")) + 1 : bytes.size();
        for (std::size_t n = 1; n < whole; ++n) {
            const std::string_view cut = std::string_view(bytes).substr(0, n);
            EXPECT_NE(verdictOf(cut, true), Verdict::Whole) << n << " bytes";
            EXPECT_NE(verdictOf(cut, true, 1), Verdict::Whole) << n << " bytes, one at a time";
        }
    }
}

TEST(PictureEnd, BodiesThatOnlyStartAsPictures) {
    const std::string jpeg = testPicture("photo.jpg");
    const std::string png = testPicture("picture.png");
    const std::string gif = testPicture("picture.gif");
    const std::string avif = testPicture("picture.avif");
    // A JPEG whose Exif segment carries a thumbnail, with its own end, before the first scan.
    const std::string thumbnail = "Exif\0\0\xFF\xD8\xFF\xDB\0\x04\0\0\xFF\xD9"s;
    const std::string exif =
        "\xFF\xD8\xFF\xE1\0"s + static_cast<char>(thumbnail.size() + 2) + thumbnail;
    const struct {
        const char* name;
        std::string bytes;
        Verdict verdict;
    } cases[] = {
        {"JPEG: the first 10 bytes", jpeg.substr(0, 10), Verdict::Short},
        {"JPEG: an end before any scan", "\xFF\xD8\xFF\xE0\0\x04\0\0\xFF\xD9"s, Verdict::Broken},
        {"JPEG: a thumbnail's end only", exif, Verdict::Short},
        {"JPEG: a thumbnail, then the picture", exif + jpeg.substr(2), Verdict::Whole},
        {"JPEG: a segment too short to be one", "\xFF\xD8\xFF\xE0\0\x01"s + jpeg, Verdict::Broken},
        {"PNG: a chunk that has no name", png.substr(0, 12) + "1234" + png.substr(16),
         Verdict::Broken},
        {"PNG: no IEND", png.substr(0, png.size() - 12), Verdict::Short},
        {"GIF: an unknown block", "GIF89a\1\0\1\0\0\0\0\x99"s, Verdict::Broken},
        {"GIF: no trailer", gif.substr(0, gif.size() - 1), Verdict::Short},
        {"WebP: less than its RIFF size", "RIFF\x20\0\0\0WEBPVP8 "s, Verdict::Short},
        {"BMP: shorter than its file size", "BM\x40\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s,
         Verdict::Short},
        {"AVIF: its boxes up to the picture's data", avif.substr(0, avif.find("mdat") - 4),
         Verdict::Short},
        {"AVIF: a box shorter than a box header", avif.substr(0, 32) + "\0\0\0\4meta"s,
         Verdict::Broken},
        {"SVG: cut in its text", "<svg><rect/></sv"s, Verdict::Short},
        {"SVG: a closing tag with white space", "<svg><rect/></svg\n>\n"s, Verdict::Whole},
        {"SVG: another element closed last", "<svg><g></g>\n"s, Verdict::Short},
        {"SVG: a comment and an instruction after the root",
         "<svg></svg>\n<!-- a -- b --->\n<?pi x?>\n"s, Verdict::Whole},
        {"SVG: a comment after the root, unclosed", "<svg></svg><!-- a --"s, Verdict::Short},
        {"SVG: the closing tag only in a comment", "<svg><!-- </svg> -->"s, Verdict::Short},
        {"SVG: text after the root", "<svg></svg>x"s, Verdict::Short},
        {"SVG: nested roots", "<svg><svg></svg></svg>"s, Verdict::Whole},
        {"SVG: white space inside the closing tag's name", "\xE4 </s   vg>"s, Verdict::Short},
        {"three bytes of a JPEG", "\xFF\xD8\xFF"s, Verdict::Short},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdictOf(c.bytes, true), c.verdict);
        EXPECT_EQ(verdictOf(c.bytes, true, 1), c.verdict);
    }
}

} // namespace
} // namespace lovidar
