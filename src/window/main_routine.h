// The window program's main routine: the "/ih" switch, or the application object with its
// event loop until the main window is closed.
#pragma once

#include <QStringList>

namespace lovidar {

// Whether the first argument after the program's name is exactly "/ih" (a pair of double
// quotes around it removed; case-sensitive). Every other argument is ignored.
bool wantsHiAsmInfo(const QStringList& arguments);

// The "HiAsm Info" box: no owner, no icon, one OK button; returns when it is closed.
void showHiAsmInfo();

// Runs the program on an existing QApplication; returns when the program ends.
int runMainRoutine(const QStringList& arguments);

} // namespace lovidar
