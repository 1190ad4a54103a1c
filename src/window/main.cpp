// lovidar: the window program.
#include <QApplication>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <cstring>

#include "build_settings.h"
#include "net/http_global.h"
#include "window/main_routine.h"
#include "window/program_resources.h"
#include "window/window_language.h"

int main(int argc, char** argv) {
    // Answered before Qt starts: it needs no window and no display.
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lovidar %s\n", lovidar::build::kVersion);
        return 0;
    }
    // Before any thread starts; kept until every getter is gone.
    lovidar::HttpGlobal http;
    // The command line as given: QApplication takes its own options ("-platform", "-reverse"
    // and the like) out of argv, which would make "/ih" behind one of them the first argument.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lovidar"));
    QApplication::setDesktopFileName(QStringLiteral("lovidar"));
    QApplication::setWindowIcon(lovidar::programIcon());
    // Before the first window, the "/ih" box too.
    const lovidar::WindowTranslation translation(
        lovidar::chooseWindowLanguage(QLocale::system().uiLanguages()));
    return lovidar::runMainRoutine(arguments);
}
