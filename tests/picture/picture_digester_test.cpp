// Picture digests of real pictures: what counts as the same picture and what does not.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <bit>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "lists/picture_hashes.h"
#include "picture/picture_digester.h"
#include "picture/picture_pictures.h"

namespace lovidar {
namespace {

using test::encoded;
using test::flatIcon;
using test::scene;

// Saves generated pictures to a temporary folder and checks the digests taken from those files:
// SHA-256, byte count, pixel size and the dhash that tells near copies. The tests mostly go
// through digestOf, which saves and digests in one step. GoogleTest makes a new fixture for each
// test, so no files are shared between them.
class PictureDigesterTest : public ::testing::Test {
protected:
    std::string save(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir.path().toStdString() + "/" + name;
        // The stream closes at the end of the statement, so the file is complete before it is
        // digested. A name used again is overwritten.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    PictureDigest digestOf(const std::string& name, const std::string& bytes) {
        return digestPictureFile(save(name, bytes));
    }

    QTemporaryDir m_dir;
};

TEST_F(PictureDigesterTest, CopiesOfOnePictureAreNearAndOthersAreNot) {
    const QImage original = scene(320, 240);
    const PictureDigest jpeg = digestOf("a.jpg", encoded(original, "JPEG", 90));
    // An assertion that stops the test, since dhash is dereferenced below and may be empty.
    ASSERT_TRUE(jpeg.dhash);
    EXPECT_EQ(jpeg.width, 320);
    EXPECT_EQ(jpeg.height, 240);
    EXPECT_FALSE(flatPicture(*jpeg.dhash));

    struct Case {
        const char* what;
        std::string bytes;
        bool near;
    };
    // Shape counts besides the dhash. 200 by 150 keeps the 4:3 of the original and the crop, 314
    // by 236, is still about 1.33, but 320 by 180 is 1.78 and must not match although it shows the
    // same scene.
    const Case cases[] = {
        {"the same as PNG", encoded(original, "PNG"), true},
        {"scaled and re-encoded",
         encoded(original.scaled(200, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "JPEG",
                 60),
         true},
        {"a few pixels cropped", encoded(original.copy(3, 2, 314, 236), "JPEG", 85), true},
        {"another picture of the same colours", encoded(scene(320, 240, 1), "JPEG", 90), false},
        {"the same squeezed to another shape",
         encoded(original.scaled(320, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "JPEG",
                 90),
         false},
    };
    for (const Case& c : cases) {
        // Each case overwrites one file whose name has no extension, so the name gives no hint of
        // the format.
        const PictureDigest other = digestOf("b", c.bytes);
        ASSERT_TRUE(other.dhash) << c.what;
        // Differing bytes show that a match below comes from the picture and not from equal files.
        EXPECT_NE(other.sha256, jpeg.sha256) << c.what;
        EXPECT_EQ(nearCopies(jpeg, other), c.near)
            << c.what << ": " << std::popcount(*jpeg.dhash ^ *other.dhash) << " bits apart";
    }
}

TEST_F(PictureDigesterTest, FlatIconsAreNeverMerged) {
    // The icons have the same layout and differ only in colour, the case in which a hash of
    // brightness steps says least.
    const PictureDigest red = digestOf("red.png", encoded(flatIcon(qRgb(200, 0, 0), 0), "PNG"));
    const PictureDigest blue = digestOf("blue.png", encoded(flatIcon(qRgb(0, 0, 200), 0), "PNG"));
    ASSERT_TRUE(red.dhash);
    ASSERT_TRUE(blue.dhash);
    EXPECT_TRUE(flatPicture(*red.dhash));
    EXPECT_FALSE(nearCopies(red, blue));
    // The same must hold through the list: with red already in it, blue is judged in Near mode and
    // gets an empty duplicateOf, meaning no duplicate.
    PictureHashes hashes;
    hashes.add("01.png", red);
    EXPECT_TRUE(hashes.judge(blue, UniqueMode::Near, nullptr).duplicateOf.empty());
}

TEST_F(PictureDigesterTest, BytesAlwaysAndTheRestWhereItCanBeDecoded) {
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)";
    const PictureDigest text = digestOf("a.svg", svg);
    EXPECT_EQ(text.sha256.size(), 64u);
    EXPECT_EQ(text.bytes, static_cast<std::int64_t>(svg.size()));
    EXPECT_FALSE(text.dhash);
    EXPECT_EQ(text.width, 0);
    // An empty file still gets the full digest of zero bytes, which tells it from a missing file,
    // whose sha256 stays empty.
    EXPECT_EQ(digestOf("empty.jpg", "").sha256,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The size alone, from the header, for pictures known from the hashes file.
    const std::string jpeg = encoded(scene(64, 48), "JPEG");
    EXPECT_EQ(pictureFileSize(save("c.jpg", jpeg)), (std::pair{64, 48}));
    EXPECT_TRUE(digestPictureFile(m_dir.path().toStdString() + "/missing.jpg").sha256.empty());
#ifndef _WIN32
    // A FIFO in the picture's place is never waited for.
    const std::string fifo = m_dir.path().toStdString() + "/fifo.jpg";
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(digestPictureFile(fifo).sha256.empty());
    EXPECT_EQ(pictureFileSize(fifo), (std::pair{0, 0}));
#endif
}

} // namespace
} // namespace lovidar
