// The window program's main routine: the "/ih" switch, or the application object with its
// event loop until the main window is closed.
#include "window/main_routine.h"

#include <QApplication>
#include <QMessageBox>

#include "window/window_program.h"

namespace lovidar {

bool wantsHiAsmInfo(const QStringList& arguments) {
    if (arguments.size() < 2) {
        return false;
    }
    QString first = arguments.at(1);
    if (first.size() >= 2 && first.startsWith(QLatin1Char('"')) &&
        first.endsWith(QLatin1Char('"'))) {
        first = first.mid(1, first.size() - 2);
    }
    return first == QLatin1String("/ih");
}

void showHiAsmInfo() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("HiAsm Info"),
                    QCoreApplication::translate("lovidar::MainRoutine", "Сделано в HiAsm."),
                    QMessageBox::Ok);
    box.exec();
}

int runMainRoutine(const QStringList& arguments) {
    if (wantsHiAsmInfo(arguments)) {
        showHiAsmInfo();
        return 0;
    }
    // The main window's close ends the loop; the debug window and message boxes do not.
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    int result = 0;
    {
        WindowProgram form;
        form.start();
        result = QApplication::exec();
    }
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
    return result;
}

} // namespace lovidar
