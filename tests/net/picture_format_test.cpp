// The extension a picture is named with, read from its own bytes.
#include "net/picture_format.h"

#include <gtest/gtest.h>

#include <string>

#include "test_pictures.h"

namespace lovidar {
namespace {

using namespace std::string_literals;

// Tests the extension read from a picture's bytes and the matching of spellings against it. Sample
// files go through pictureExtension() format by format, while ftyp() builds the brand combinations
// in memory.
std::string ftyp(const std::string& major, const std::string& compatible) {
    const std::string body = major + "\0\0\0\0"s + compatible;
    // The size byte counts itself, the type and the body: "avis" with one compatible brand gives 8
    // + 12 = 20. It is a single byte, so a body must stay under 248 bytes.
    return "\0\0\0"s + static_cast<char>(8 + body.size()) + "ftyp" + body + "\0\0\0\x08meta"s;
}

TEST(PictureFormatTest, EachFormatHasItsUsualExtension) {
    const struct {
        std::string file, extension;
    } pictures[] = {
        {"photo.jpg", "jpg"},      {"progressive.jpg", "jpg"}, {"picture.png", "png"},
        {"picture.gif", "gif"},    {"animated.gif", "gif"},    {"lossy.webp", "webp"},
        {"lossless.webp", "webp"}, {"picture.bmp", "bmp"},     {"picture.tiff", "tif"},
        {"picture.ico", "ico"},    {"picture.jxl", "jxl"},     {"container.jxl", "jxl"},
        {"picture.svg", "svg"},    {"picture.avif", "avif"},   {"picture.heic", "heic"},
    };
    for (const auto& picture : pictures)
        EXPECT_EQ(pictureExtension(test::testPicture(picture.file)), picture.extension)
            << picture.file;
}

TEST(PictureFormatTest, IsoMediaIsNamedByItsBrands) {
    EXPECT_EQ(pictureExtension(ftyp("avis", "msf1")), "avif");
    // The major brand is a general one here, so the compatible list decides; with neither an AVIF
    // nor a HEIC brand in it, the answer is "heif".
    EXPECT_EQ(pictureExtension(ftyp("mif1", "miafavif")), "avif");
    EXPECT_EQ(pictureExtension(ftyp("heix", "mif1")), "heic");
    EXPECT_EQ(pictureExtension(ftyp("mif1", "miaf")), "heif");
    EXPECT_EQ(pictureExtension(ftyp("isom", "mp41")), "") << "a video";
    EXPECT_EQ(pictureExtension("<html>not found</html>"), "");
}

TEST(PictureFormatTest, SpellingsOfAFormatInAnyCase) {
    for (const char* spelling : {"jpg", "JPG", "jpeg", "Jpeg", "jfif", "jpe"})
        EXPECT_TRUE(spellsFormat(spelling, "jpg")) << spelling;
    EXPECT_TRUE(spellsFormat("TIFF", "tif"));
    EXPECT_TRUE(spellsFormat("PNG", "png"));
    // Not only spellings of one extension match: "heif" is accepted for "heic".
    EXPECT_TRUE(spellsFormat("heif", "heic"));
    for (const char* other : {"", "png", "jpg?x", "php", "jp", "webp"})
        EXPECT_FALSE(spellsFormat(other, "jpg")) << other;
    // An empty format, as pictureExtension() returns for a body it does not recognise, matches no
    // spelling.
    EXPECT_FALSE(spellsFormat("jpg", ""));
}

} // namespace
} // namespace lovidar
