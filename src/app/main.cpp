// lovidar: the window program.
#include <QApplication>

#include "app/main_routine.h"
#include "net/http_global.h"
#include "ui/program_resources.h"

int main(int argc, char** argv) {
    // Before any thread starts; kept until every getter is gone.
    lovidar::HttpGlobal http;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lovidar"));
    QApplication::setDesktopFileName(QStringLiteral("lovidar"));
    QApplication::setWindowIcon(lovidar::programIcon());
    return lovidar::runMainRoutine(QApplication::arguments());
}
