// A download slot's button: a push button whose caption has two lines, broken at "\r\n".
#include "window/slot_button.h"

namespace lovidar {

SlotButton::SlotButton(QWidget* parent) : QPushButton(parent) {}

void SlotButton::setCaption(const std::string& caption) {
    m_caption = caption;
    QString shown = QString::fromLocal8Bit(caption);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A button reads "&" as a mnemonic; the caption is shown as it is.
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    setText(shown);
}

} // namespace lovidar
