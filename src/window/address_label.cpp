// A slot's address label: one line of plain text, sized to its text (no room when empty),
// reporting a click with the left mouse button.
#include "window/address_label.h"

#include <QMouseEvent>

namespace lovidar {

AddressLabel::AddressLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAddress({});
}

void AddressLabel::setAddress(const std::string& text) {
    setText(QString::fromLocal8Bit(text));
    resize(fontMetrics().horizontalAdvance(this->text()), fontMetrics().height());
}

std::string AddressLabel::address() const {
    return text().toLocal8Bit().toStdString();
}

void AddressLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace lovidar
