// The fonts of the tool's windows: the Windows families it was designed with, mapped to
// metric-close families that Linux has, so that captions fit their fixed-size controls.
#include "window/window_fonts.h"

#include <QStringList>

namespace lovidar {

void mapWindowsFonts() {
#ifndef Q_OS_WIN // Windows has the families themselves
    const QString metricClose = QStringLiteral("Liberation Sans");
    for (const char* family : {"MS Sans Serif", "Arial"}) {
        if (!QFont::substitutes(QLatin1String(family)).contains(metricClose)) {
            QFont::insertSubstitution(QLatin1String(family), metricClose);
        }
    }
#endif
}

QFont windowFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    return font;
}

QFont boldWindowFont() {
    QFont font = windowFont();
    font.setBold(true);
    return font;
}

QFont urlListFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(7);
    return font;
}

} // namespace lovidar
