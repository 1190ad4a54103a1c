// The leading bytes that make a body a picture: every format kept, and the texts and near
// misses that are not pictures, also when they arrive a few bytes at a time.
#include "net/picture_signature.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

using namespace std::string_literals;

// Checks which leading bytes count as a picture, for bodies that have ended and for bodies still
// arriving. A table of formats, texts and near misses is judged whole, then at every shorter
// length, where asking for more is allowed but a decision must already agree with the final one.
// The last test covers input that never decides itself. box() wraps brands in an ISO media box for
// the table.
std::string box(const std::string& brands) { // an ISO media "ftyp" box holding `brands`
    const std::string body = "ftyp" + brands;
    // The size covers its own 4 bytes as well: the AVIF entry has 16 bytes of brands, a body of 20
    // and a size of 24. Only the last size byte is set, so the body must stay under 252 bytes.
    const auto size = static_cast<char>(body.size() + 4);
    return "\0\0\0"s + size + body;
}

TEST(PictureSignature, KnownFormatsAndTexts) {
    // The near misses differ from a real picture in one respect each. The short BMP states a file
    // size of 0x20 = 32 bytes but puts its pixels at 0x36 = 54, and the oldest kind passes with
    // 0x1A = 26, which is its 14-byte file header and 12-byte info header. In the SVG with an
    // internal subset, the ">" and "]" inside quotes and comments must not end the doctype.
    const struct {
        const char* name;
        std::string bytes;
        bool picture;
    } cases[] = {
        {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, true},
        {"PNG", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, true},
        {"GIF87a", "GIF87a\1\0"s, true},
        {"GIF89a", "GIF89a\1\0"s, true},
        {"WebP", "RIFF\x24\0\0\0WEBPVP8 "s, true},
        {"BMP", "BM\x36\x04\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, true},
        {"BMP of the oldest kind", "BM\x1A\0\0\0\0\0\0\0\x1A\0\0\0\x0C\0\0\0"s, true},
        {"TIFF little-endian", "II*\0\x08\0\0\0"s, true},
        {"TIFF big-endian", "MM\0*\0\0\0\x08"s, true},
        {"ICO", "\0\0\1\0\1\0\x10\x10"s, true},
        {"AVIF", box("avif\0\0\0\0mif1miaf"s), true},
        {"HEIC, image brand among the compatible ones", box("abcd\0\0\0\0mif1heic"s), true},
        {"JPEG XL code stream", "\xFF\x0A\xFA\x7F"s, true},
        {"JPEG XL container", "\0\0\0\x0CJXL \r\n\x87\n\0\0"s, true},
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"s, true},
        {"SVG after BOM, declaration, comment, doctype",
         "\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg PUBLIC \"x\">\n"
         "<svg>"s,
         true},
        {"SVG after a doctype with an internal subset",
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\" [\n"
         "  <!ENTITY ns \"a>b]\"> <!-- ] > -->\n]>\n<svg>"s,
         true},
        {"HTML page", "<!DOCTYPE html><html><head>"s, false},
        {"HTML page with an internal subset", "<!DOCTYPE html [<!ENTITY a 'b'>]><html>"s, false},
        {"HTML page that starts as BMP", "BMW page <html><body>"s, false},
        {"BMP shorter than its headers", "BM\x20\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, false},
        {"HTML page after white space", "\n\n  <html>"s, false},
        {"JSON", "{\"error\":\"not found\"}"s, false},
        {"plain text named .jpg", "hello world"s, false},
        {"svgz-like element name", "<svgfoo>"s, false},
        {"RIFF that is not WebP", "RIFF\x24\0\0\0WAVEfmt "s, false},
        {"MP4 video", box("isom\0\0\2\0isomiso2mp41"s), false},
        {"XML feed", "<?xml version=\"1.0\"?><rss>"s, false},
        {"empty", ""s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With true the body has ended, so the answer must be final: NeedMore would fail here for
        // either kind.
        EXPECT_EQ(pictureSignature(c.bytes, true),
                  c.picture ? PictureSignature::Picture : PictureSignature::NotPicture);
        // Arriving a byte at a time, the answer is never a wrong "picture" or "not" early.
        for (std::size_t n = 0; n < c.bytes.size(); ++n) {
            // With false more bytes may follow. The loop starts at the empty prefix and stops one
            // byte short of the whole.
            const PictureSignature early = pictureSignature(c.bytes.substr(0, n), false);
            if (early != PictureSignature::NeedMore) {
                EXPECT_EQ(early == PictureSignature::Picture, c.picture) << n << " bytes";
            }
        }
    }
}

TEST(PictureSignature, UndecidedTextIsNotAPictureAtTheLimit) {
    // A comment that never closes could still be followed by an <svg> element, so no byte in it
    // settles the matter. The text is 4 bytes longer than the limit.
    const std::string comment = "<!--" + std::string(kPictureSignatureLimit, '-');
    EXPECT_EQ(pictureSignature(comment.substr(0, 1000), false), PictureSignature::NeedMore);
    // The body has not ended here either; its length alone turns NeedMore into NotPicture.
    EXPECT_EQ(pictureSignature(comment, false), PictureSignature::NotPicture);
    // Two bytes of a JPEG are too few once nothing more will come.
    EXPECT_EQ(pictureSignature("\xFF\xD8", true), PictureSignature::NotPicture);
}

} // namespace
} // namespace lovidar
