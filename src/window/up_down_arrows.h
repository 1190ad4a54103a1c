// Vertical up-down arrows that step a position within a range, without wrapping; not
// attached to any field: whoever listens writes the position where it is needed.
#pragma once

#include <QWidget>

class QToolButton;

namespace lovidar {

class UpDownArrows : public QWidget {
    Q_OBJECT
public:
    UpDownArrows(int minimum, int maximum, int position, QWidget* parent = nullptr);

    int position() const { return m_position; }
    QToolButton* upArrow() const { return m_up; }
    QToolButton* downArrow() const { return m_down; }

public slots:
    void stepUp() { step(+1); }
    void stepDown() { step(-1); }

signals:
    // After every step, also one that stayed at the end of the range.
    void stepped(int position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void step(int delta);

    int m_minimum;
    int m_maximum;
    int m_position;
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace lovidar
