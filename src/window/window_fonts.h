// The fonts of the tool's windows: the Windows families it was designed with, mapped to
// metric-close families that Linux has, so that captions fit their fixed-size controls.
#pragma once

#include <QFont>

namespace lovidar {

// Maps "MS Sans Serif" and "Arial" to "Liberation Sans" (not on Windows, which has them);
// safe to call more than once.
void mapWindowsFonts();

QFont windowFont();     // "MS Sans Serif", 8 points: every control's default
QFont boldWindowFont(); // the same in bold, for the marked captions and the keep-name box
QFont urlListFont();    // "Arial", 7 points

} // namespace lovidar
