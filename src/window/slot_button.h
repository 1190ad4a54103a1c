// A download slot's button: two lines, the slot's number with its clock above "СТОП".
#pragma once

#include <QPushButton>

namespace lovidar {

class SlotButton : public QPushButton {
    Q_OBJECT
public:
    // number: the slot's, from 1.
    explicit SlotButton(int number, QWidget* parent = nullptr);

    // unset: the slot's clock has not changed yet, and the caption shows its mask as it stands
    // ("П-1: %1"); otherwise the seconds of the running download, none shown for 0.
    void showClock(bool unset, int seconds);

private:
    const int m_number;
};

} // namespace lovidar
