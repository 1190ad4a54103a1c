// The page-fetch lamp of the main window: a round red lamp, lit while a results page is
// fetched.
#include "window/page_lamp.h"

#include <QLinearGradient>
#include <QPainter>

namespace lovidar {

PageLamp::PageLamp(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void PageLamp::setLit(bool lit) {
    m_lit = lit;
    update();
    emit litChanged(lit);
}

void PageLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const qreal side = qMin(width(), height());
    const QRectF outer(0.5, 0.5, side - 1.0, side - 1.0);

    // A sunken rim: shadow at the top left, light at the bottom right.
    QLinearGradient rim(outer.topLeft(), outer.bottomRight());
    rim.setColorAt(0.0, QColor(128, 128, 128));
    rim.setColorAt(0.45, QColor(160, 160, 160));
    rim.setColorAt(1.0, QColor(255, 255, 255));
    painter.setBrush(rim);
    painter.drawEllipse(outer);

    const qreal border = side / 10.0;
    const QRectF face = outer.adjusted(border, border, -border, -border);
    painter.setBrush(QColor::fromRgb(m_lit ? kLitColour : kDarkColour));
    painter.drawEllipse(face);

    const QRectF highlight(face.left() + face.width() * 0.22, face.top() + face.height() * 0.16,
                           face.width() * 0.26, face.height() * 0.22);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(highlight);
}

} // namespace lovidar
