// The program's icon and its help text, both compiled into the executable as Qt resources.
#include "window/program_resources.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include "build_settings.h"
#include "window/window_language.h"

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
    // The help text of the window's language beside the source language's "help.txt".
    QFile file(QStringLiteral(":/lovidar/help_%1.txt").arg(WindowTranslation::current()));
    if (!file.exists())
        file.setFileName(QStringLiteral(":/lovidar/help.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The build settings go behind these two captions, each on a line of its own.
    const std::pair<QString, const char*> fills[] = {
        {QCoreApplication::translate("lovidar::ProgramResources", "Разработчик: "),
         build::kDeveloper},
        {QCoreApplication::translate("lovidar::ProgramResources", "Дата выпуска: "),
         build::kReleaseDate},
    };
    // Stored as UTF-8; the tool's texts are local 8-bit (the ANSI code page on Windows).
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        for (const auto& [caption, value] : fills) {
            if (line == caption) {
                line += QString::fromUtf8(value);
            }
        }
    }
    return lines.join(QLatin1Char('\n')).toLocal8Bit().toStdString();
}

} // namespace lovidar
