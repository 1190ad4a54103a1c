// The clipboard's text with Qt, as local 8-bit bytes (UTF-8 on Linux).
#include "window/qt_clipboard_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringEncoder>

#include <algorithm>

#include "net/transfer_limits.h"

namespace lovidar {

std::string QtClipboardReader::text() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return {};
    }
    const QString text = clipboard->text();
    // Encoded straight into the result, piece by piece, and only up to one byte past the page
    // limit: what lies beyond is never taken, and a huge clipboard costs no copy of itself.
    constexpr std::size_t kCap = kPageLimit + 1;
    constexpr qsizetype kPiece = 64 * 1024;
    QStringEncoder encoder(QStringConverter::System);
    std::string bytes;
    bytes.reserve(std::min(static_cast<std::size_t>(text.size()), kCap) + 4);
    for (qsizetype at = 0; at < text.size() && bytes.size() < kCap; at += kPiece) {
        const QStringView piece = QStringView(text).mid(at, kPiece);
        const std::size_t start = bytes.size();
        bytes.resize(start + static_cast<std::size_t>(encoder.requiredSpace(piece.size())));
        char* end = encoder.appendToBuffer(bytes.data() + start, piece);
        bytes.resize(static_cast<std::size_t>(end - bytes.data()));
    }
    if (bytes.size() > kCap) {
        bytes.resize(kCap);
    }
    return bytes;
}

} // namespace lovidar
