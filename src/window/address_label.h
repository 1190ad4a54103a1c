// A slot's address label: one line of plain text, sized to its text (no room when empty),
// reporting a click with the left mouse button.
#pragma once

#include <QLabel>
#include <string>

namespace lovidar {

class AddressLabel : public QLabel {
    Q_OBJECT
public:
    explicit AddressLabel(QWidget* parent = nullptr);

    // Local 8-bit text; the label resizes to it.
    void setAddress(const std::string& text);
    std::string address() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace lovidar
