// Picture digests on QtGui's image readers.
#include "picture/picture_digester.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lovidar {
namespace {

constexpr int kHashWidth = 9;
constexpr int kHashHeight = 8;

// A picture file open for reading. On POSIX its descriptor is closed here rather than inside
// Qt: the workers open and close pictures while the main thread opens list files, and a close
// the thread checker cannot see (Qt's library is not instrumented) leaves it the number's old
// owner.
class PictureFile {
public:
    ~PictureFile() {
        m_file.reset();
#ifndef _WIN32
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    QFile* get() const {
        return m_file.get();
    }
    QFile* operator->() const {
        return m_file.get();
    }

    // A regular file only: a link or a FIFO put there meanwhile is never followed or waited for.
    static std::unique_ptr<PictureFile> open(const std::string& path) {
        auto picture = std::make_unique<PictureFile>();
        picture->m_file = std::make_unique<QFile>();
#ifdef _WIN32
        picture->m_file->setFileName(QString::fromLocal8Bit(path));
        if (!picture->m_file->open(QIODevice::ReadOnly))
            return nullptr;
#else
        picture->m_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (picture->m_fd < 0)
            return nullptr;
        struct stat st {};
        if (::fstat(picture->m_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            !picture->m_file->open(picture->m_fd, QIODevice::ReadOnly,
                                   QFileDevice::DontCloseHandle))
            return nullptr;
#endif
        return picture;
    }

private:
    std::unique_ptr<QFile> m_file;
    int m_fd = -1;
};

} // namespace

std::uint64_t differenceHash(const unsigned char (&grey)[8][9]) {
    std::uint64_t hash = 0;
    for (int y = 0; y < kHashHeight; ++y)
        for (int x = 0; x + 1 < kHashWidth; ++x)
            hash = (hash << 1) | (grey[y][x] > grey[y][x + 1] ? 1u : 0u);
    return hash;
}

void preparePictureReaders() {
    // Qt looks for its image plugins on the first read. On Windows it picks their files by a
    // wildcard made a regular expression, whose matcher keeps a stack per thread; a worker
    // thread that leaves one behind crashes as it ends (MinGW frees the thread's storage before
    // the stack's destructor runs). Made here, the search never runs on a worker.
    QImageReader::supportedImageFormats();
}

PictureDigest digestPictureFile(const std::string& path) {
    PictureDigest digest;
    const std::unique_ptr<PictureFile> file = PictureFile::open(path);
    if (!file)
        return digest;
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!sha.addData(file->get()))
        return digest;
    digest.sha256 = sha.result().toHex().toStdString();
    digest.bytes = file->get()->size();

    if (!file->get()->seek(0))
        return digest;
    // The format is told by the content, not by the name the address gave.
    QImageReader reader(file->get());
    const QSize size = reader.size();
    QImage small;
    if (size.isValid()) {
        // Decoders that can (JPEG) decode at a fraction of the size: the hash costs little.
        reader.setScaledSize(QSize(kHashWidth, kHashHeight));
        small = reader.read();
    } else {
        small = reader.read();
        if (!small.isNull())
            small = small.scaled(kHashWidth, kHashHeight, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    }
    if (small.isNull() || small.width() != kHashWidth || small.height() != kHashHeight)
        return digest;
    small = small.convertToFormat(QImage::Format_Grayscale8);
    unsigned char grey[kHashHeight][kHashWidth];
    for (int y = 0; y < kHashHeight; ++y) {
        const uchar* row = small.constScanLine(y);
        for (int x = 0; x < kHashWidth; ++x)
            grey[y][x] = row[x];
    }
    digest.dhash = differenceHash(grey);
    const QSize whole = size.isValid() ? size : reader.size();
    digest.width = whole.width() > 0 ? whole.width() : 0;
    digest.height = whole.height() > 0 ? whole.height() : 0;
    return digest;
}

std::pair<int, int> pictureFileSize(const std::string& path) {
    const std::unique_ptr<PictureFile> file = PictureFile::open(path);
    if (!file)
        return {0, 0};
    const QSize size = QImageReader(file->get()).size();
    return size.isValid() ? std::pair{size.width(), size.height()} : std::pair{0, 0};
}

} // namespace lovidar
