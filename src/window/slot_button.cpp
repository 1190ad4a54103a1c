// A download slot's button: two lines, the slot's number with its clock above "СТОП".
#include "window/slot_button.h"

namespace lovidar {

SlotButton::SlotButton(int number, QWidget* parent) : QPushButton(parent), m_number(number) {
    showClock(true, 0);
}

void SlotButton::showClock(bool unset, int seconds) {
    //: seconds of a running download
    const QString clock = unset ? QStringLiteral("%1")
                                : tr("%1c").arg(seconds > 0 ? QString::number(seconds) : QString());
    //: %1: the slot's number, %2: its clock ("%1" before its first download, "12c" while one
    //: runs); a push button of 65 x 35 pixels
    setText(tr("П-%1: %2\nСТОП").arg(QString::number(m_number), clock));
}

} // namespace lovidar
