// Pictures of every format the tool reads made ready to be sent: their size as sent, and the
// quality lowered for a picture that would weigh too much.
#include "picture/picture_for_upload.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <random>
#include <string>

#include "picture/picture_pictures.h"

namespace lovidar {
namespace {

using Problem = PictureForUpload::Problem;

// Runs preparePictureForUpload on files and checks what would be sent: a JPEG with its pixel size
// and quality, or the Problem that stands in its place. One test goes through stored pictures of
// many formats. The other makes a picture that compresses badly and passes ever tighter size
// limits as the second argument.
std::string fixture(const std::string& name) {
    return std::string(LOVIDAR_TEST_PICTURES) + "/" + name;
}

TEST(PictureForUpload, EveryFormatReadHereBecomesAJpeg) {
#ifdef _WIN32
    // The Windows zip ships no WebP and TIFF readers.
    const Problem plugin = Problem::NoReader;
#else
    const Problem plugin = Problem::None; // qt6-image-formats-plugins
#endif
    // The format is told even where the picture cannot be read: picture.heic gives "heic" together
    // with NoReader. Only picture.svgz, which is NotPicture, has an empty format.
    const struct Case {
        const char* file;
        std::string format;
        Problem problem;
    } cases[] = {
        {"photo.jpg", "jpg", Problem::None},         {"progressive.jpg", "jpg", Problem::None},
        {"picture.png", "png", Problem::None},       {"picture.gif", "gif", Problem::None},
        {"animated.gif", "gif", Problem::None},      {"picture.bmp", "bmp", Problem::None},
        {"picture.ico", "ico", Problem::None},       {"lossy.webp", "webp", plugin},
        {"lossless.webp", "webp", plugin},           {"picture.tiff", "tif", plugin},
        {"picture.avif", "avif", Problem::NoReader}, {"picture.heic", "heic", Problem::NoReader},
        {"picture.jxl", "jxl", Problem::NoReader},   {"picture.svgz", "", Problem::NotPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PictureForUpload picture = preparePictureForUpload(fixture(c.file));
        EXPECT_EQ(picture.problem, c.problem);
        EXPECT_EQ(picture.format, c.format);
        // The checks below decode the JPEG, which is expected only where there is no problem.
        if (c.problem != Problem::None)
            continue;
        const QImage sent = QImage::fromData(reinterpret_cast<const uchar*>(picture.jpeg.data()),
                                             static_cast<int>(picture.jpeg.size()), "JPEG");
        ASSERT_FALSE(sent.isNull());
        EXPECT_EQ(sent.size(), QSize(picture.width, picture.height));
        // These pictures are sent unscaled, so the size in the file and the size sent must agree.
        EXPECT_EQ(QSize(picture.fileWidth, picture.fileHeight), sent.size());
        EXPECT_EQ(picture.quality, 90);
    }
}

// A picture that would weigh too much is sent at a lower quality, down to what fits.
TEST(PictureForUpload, QualityGoesDownUntilThePictureFits) {
    QImage noise(800, 600, QImage::Format_RGB32);
    // Random pixels leave JPEG little to compress, which makes the file heavy. The fixed seed
    // repeats the same numbers in every run.
    std::mt19937 random(3);
    for (int y = 0; y < noise.height(); ++y) {
        // Format_RGB32 keeps each pixel in 32 bits, so a row can be written as an array of QRgb.
        auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            row[x] = qRgb(random() & 0xFF, random() & 0xFF, random() & 0xFF);
    }
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/noise.png";
    // PNG loses nothing, so the noise reaches the encoder unsmoothed.
    std::ofstream(path, std::ios::binary) << test::encoded(noise, "PNG");
    const PictureForUpload best = preparePictureForUpload(path);
    ASSERT_EQ(best.problem, Problem::None);
    EXPECT_EQ(best.quality, 90);
    // The limit comes from the size just measured, not from a fixed number that would depend on
    // the encoder: if best took 400000 bytes, fitted may take 200000.
    const PictureForUpload fitted = preparePictureForUpload(path, best.jpeg.size() / 2);
    ASSERT_EQ(fitted.problem, Problem::None);
    EXPECT_LT(fitted.quality, 90);
    EXPECT_LE(fitted.jpeg.size(), best.jpeg.size() / 2);
    // 1000 bytes for 480000 pixels is about 0.017 bits a pixel, beyond JPEG at any quality, so the
    // answer must be a problem and not a picture over the limit.
    EXPECT_EQ(preparePictureForUpload(path, 1000).problem, Problem::CannotEncode);
}

} // namespace
} // namespace lovidar
