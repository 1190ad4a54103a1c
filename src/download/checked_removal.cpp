// The checked removal of a near copy: hashed through the held file, removed through it.
#include "download/checked_removal.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include "platform/file_stamp.h"

namespace lovidar {

bool removeIfBytesMatch(const std::string& path, const std::string& sha256) {
    HeldFile file;
    if (sha256.empty() || !file.open(path))
        return false;
    const std::optional<FileStamp> before = file.stamp();
    QCryptographicHash sha(QCryptographicHash::Sha256);
    char buffer[1 << 16];
    for (;;) {
        const long long got = file.read(buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        sha.addData(QByteArrayView(buffer, static_cast<qsizetype>(got)));
    }
    // Written while it was read: the bytes hashed may be no state the file ever had.
    if (!before || file.stamp() != before || sha.result().toHex().toStdString() != sha256)
        return false;
    return file.removeIfStillAt(path);
}

} // namespace lovidar
