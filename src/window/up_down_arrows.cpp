// Vertical up-down arrows that step a position within a range, without wrapping; not
// attached to any field: whoever listens writes the position where it is needed.
#include "window/up_down_arrows.h"

#include <QKeyEvent>
#include <QToolButton>

namespace lovidar {

namespace {

QToolButton* makeArrow(Qt::ArrowType type, QWidget* parent) {
    auto* arrow = new QToolButton(parent);
    arrow->setArrowType(type);
    arrow->setAutoRepeat(true);
    // The arrows take no focus of their own; the whole control does.
    arrow->setFocusPolicy(Qt::NoFocus);
    return arrow;
}

} // namespace

UpDownArrows::UpDownArrows(int minimum, int maximum, int position, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_position(position),
      m_up(makeArrow(Qt::UpArrow, this)), m_down(makeArrow(Qt::DownArrow, this)) {
    setFocusPolicy(Qt::TabFocus);
    connect(m_up, &QToolButton::clicked, this, &UpDownArrows::stepUp);
    connect(m_down, &QToolButton::clicked, this, &UpDownArrows::stepDown);
}

void UpDownArrows::step(int delta) {
    m_position = qBound(m_minimum, m_position + delta, m_maximum);
    emit stepped(m_position);
}

void UpDownArrows::resizeEvent(QResizeEvent*) {
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}

void UpDownArrows::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) {
        stepUp();
    } else if (event->key() == Qt::Key_Down) {
        stepDown();
    } else {
        QWidget::keyPressEvent(event);
    }
}

} // namespace lovidar
