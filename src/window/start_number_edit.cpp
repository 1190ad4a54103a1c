// The start number field "Начать с:" on the main window: an edit that reports the user's
// changes and shows the changes its digits-only model makes itself.
#include "window/start_number_edit.h"

namespace lovidar {

StartNumberEdit::StartNumberEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited comes from the user's changes only, never from setText.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        emit userChanged(text.toLocal8Bit().toStdString(), cursorPosition());
    });
}

void StartNumberEdit::showText(const std::string& text, int caret) {
    setText(QString::fromLocal8Bit(text));
    setCursorPosition(caret);
}

} // namespace lovidar
