// lovidar: the window program.
#include <QApplication>
#include <QStringList>

#include "app/main_routine.h"
#include "net/http_global.h"
#include "ui/program_resources.h"

int main(int argc, char** argv) {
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
    return lovidar::runMainRoutine(arguments);
}
