// Decoding a picture file small and encoding it anew as JPEG, on QtGui's image readers.
#include "picture/picture_for_upload.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <cerrno>
#include <memory>
#include <string_view>

#include "net/picture_format.h"
#include "net/picture_signature.h"

#ifdef _WIN32
#include <QFileInfo>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lovidar {
namespace {

using Problem = PictureForUpload::Problem;

// The file the person named, open for reading; links are followed, as the shell follows them.
// On POSIX its descriptor is the program's own, closed here, so that errno tells why an open
// failed.
class NamedFile {
public:
    ~NamedFile() {
        m_file.reset();
#ifndef _WIN32
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    QFile& file() {
        return *m_file;
    }

    static std::unique_ptr<NamedFile> open(const std::string& path, PictureForUpload& result) {
        auto named = std::make_unique<NamedFile>();
        named->m_file = std::make_unique<QFile>();
        const auto failed = [&result](Problem problem, int error) {
            result.problem = problem;
            result.error = error;
            return nullptr;
        };
#ifdef _WIN32
        const QString name = QString::fromLocal8Bit(path);
        const QFileInfo info(name);
        if (!info.exists())
            return failed(Problem::Missing, ENOENT);
        if (info.isDir())
            return failed(Problem::Unreadable, EISDIR);
        named->m_file->setFileName(name);
        if (!named->m_file->open(QIODevice::ReadOnly))
            return failed(Problem::Unreadable, EACCES);
#else
        // Not blocking: a FIFO put there does not hold the program.
        named->m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (named->m_fd < 0)
            return failed(errno == ENOENT || errno == ENOTDIR ? Problem::Missing
                                                              : Problem::Unreadable,
                          errno);
        struct stat st {};
        if (::fstat(named->m_fd, &st) != 0)
            return failed(Problem::Unreadable, errno);
        if (S_ISDIR(st.st_mode))
            return failed(Problem::Unreadable, EISDIR);
        if (!S_ISREG(st.st_mode))
            return failed(Problem::NotPicture, 0);
        if (!named->m_file->open(named->m_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return failed(Problem::Unreadable, EIO);
#endif
        return named;
    }

private:
    std::unique_ptr<QFile> m_file;
    int m_fd = -1;
};

// The picture in sRGB laid on white, in a new image: the decoded one's texts (a PNG's
// comments, which the JPEG writer would carry over) and colour profile stay behind.
QImage onWhite(const QImage& decoded) {
    QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    if (argb.colorSpace().isValid() && argb.colorSpace() != QColorSpace(QColorSpace::SRgb))
        argb.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    QImage out(argb.size(), QImage::Format_RGB32);
    const auto blend = [](int channel, int alpha) {
        return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
    };
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            row[x] = qRgb(blend(qRed(in[x]), alpha), blend(qGreen(in[x]), alpha),
                          blend(qBlue(in[x]), alpha));
        }
    }
    return out;
}

std::string jpegOf(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes.toStdString();
}

// `size` within kUploadLongSide on its long side, its aspect kept.
QSize withinLongSide(QSize size) {
    if (size.width() <= kUploadLongSide && size.height() <= kUploadLongSide)
        return size;
    return size.scaled(kUploadLongSide, kUploadLongSide, Qt::KeepAspectRatio)
        .expandedTo(QSize(1, 1));
}

} // namespace

PictureForUpload preparePictureForUpload(const std::string& path, std::size_t mostBytes) {
    PictureForUpload result;
    const std::unique_ptr<NamedFile> named = NamedFile::open(path, result);
    if (!named)
        return result;
    QFile& file = named->file();
    result.fileBytes = static_cast<std::uint64_t>(file.size());
    const QByteArray head = file.peek(static_cast<qint64>(kPictureSignatureLimit));
    result.format = std::string(pictureExtension(
        std::string_view(head.constData(), static_cast<std::size_t>(head.size()))));
    if (result.format.empty()) {
        result.problem = Problem::NotPicture;
        return result;
    }

    // The format is told by the content, never by the file's name.
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        result.problem = Problem::NoReader;
        return result;
    }
    const QSize stored = reader.size();
    if (stored.isValid()) {
        result.fileWidth = stored.width();
        result.fileHeight = stored.height();
        // Readers that can (JPEG) decode at a fraction of the size.
        if (withinLongSide(stored) != stored)
            reader.setScaledSize(withinLongSide(stored));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        result.problem = Problem::CannotDecode;
        return result;
    }
    if (!stored.isValid()) {
        result.fileWidth = image.width();
        result.fileHeight = image.height();
    }
    if (withinLongSide(image.size()) != image.size())
        image = image.scaled(withinLongSide(image.size()), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    const QImage plain = onWhite(image);
    for (int quality = 90; quality >= 10; quality -= 10) {
        std::string jpeg = jpegOf(plain, quality);
        if (!jpeg.empty() && jpeg.size() <= mostBytes) {
            result.jpeg = std::move(jpeg);
            result.quality = quality;
            result.width = plain.width();
            result.height = plain.height();
            return result;
        }
    }
    result.problem = Problem::CannotEncode;
    return result;
}

} // namespace lovidar
