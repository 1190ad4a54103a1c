// The clipboard's text with Qt, as local 8-bit bytes (UTF-8 on Linux).
#include "window/qt_clipboard_reader.h"

#include <QClipboard>
#include <QGuiApplication>

namespace lovidar {

std::string QtClipboardReader::text() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return {};
    }
    return clipboard->text().toLocal8Bit().toStdString();
}

} // namespace lovidar
