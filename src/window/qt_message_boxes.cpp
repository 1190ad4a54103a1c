// Message boxes of the tool with Qt: modal, one OK button, the tool's own captions.
#include "window/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>

namespace lovidar {

namespace {

void showModal(QMessageBox::Icon icon, const std::string& text, const std::string& caption,
               QWidget* owner) {
    QMessageBox box(icon, QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void QtMessageBoxes::showError(const std::string& text, const std::string& caption) {
    showModal(QMessageBox::NoIcon, text, caption, m_owner);
}

void QtMessageBoxes::showInformation(const std::string& text, const std::string& caption) {
    QWidget* active = QApplication::activeWindow();
    showModal(QMessageBox::Information, text, caption, active != nullptr ? active : m_owner.data());
}

} // namespace lovidar
