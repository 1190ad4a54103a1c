// The program's icon and its help text, both compiled into the executable as Qt resources.
#include "window/program_resources.h"

#include <QFile>

#include "build_settings.h"

// The resources live in an object library linked into a static one; naming the init
// function keeps the linker from dropping them.
static void initProgramResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(lovidar);
        return true;
    }();
    (void)done;
}

namespace lovidar {

QIcon programIcon() {
    initProgramResources();
    QIcon icon;
    for (int size : {48, 32, 16}) {
        icon.addFile(QStringLiteral(":/lovidar/icon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

std::string helpText() {
    initProgramResources();
    QFile file(QStringLiteral(":/lovidar/help.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Stored as UTF-8; the tool's texts are local 8-bit (the ANSI code page on Windows).
    const std::string stored = QString::fromUtf8(file.readAll()).toLocal8Bit().toStdString();

    // The build settings go behind these two captions, each on a line of its own.
    const std::pair<std::string, const char*> fills[] = {
        {"Разработчик: ", build::kDeveloper},
        {"Дата выпуска: ", build::kReleaseDate},
    };
    std::string text;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find('\n', start);
        if (end == std::string::npos) {
            end = stored.size();
        }
        std::string line = stored.substr(start, end - start);
        for (const auto& [caption, value] : fills) {
            if (line == caption) {
                line += value;
            }
        }
        text += line;
        if (end < stored.size()) {
            text += '\n';
        }
        start = end + 1;
    }
    return text;
}

} // namespace lovidar
