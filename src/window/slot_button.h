// A download slot's button: a push button whose caption has two lines, broken at "\r\n".
#pragma once

#include <QPushButton>
#include <string>

namespace lovidar {

class SlotButton : public QPushButton {
    Q_OBJECT
public:
    explicit SlotButton(QWidget* parent = nullptr);

    // Local 8-bit caption; "\r\n" (or a lone "\n") starts the second line.
    void setCaption(const std::string& caption);
    std::string caption() const { return m_caption; }

private:
    std::string m_caption;
};

} // namespace lovidar
