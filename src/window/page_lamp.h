// The page-fetch lamp of the main window: a round red lamp, lit while a results page is
// fetched.
#pragma once

#include <QWidget>

#include "search/page_source.h"

namespace lovidar {

class PageLamp : public QWidget, public PageFetchLamp {
    Q_OBJECT
public:
    static constexpr QRgb kLitColour = 0xffff0000;  // pure red
    static constexpr QRgb kDarkColour = 0xff800000; // dark red

    explicit PageLamp(QWidget* parent = nullptr);

    bool isLit() const { return m_lit; }
    void setLit(bool lit) override;

signals:
    void litChanged(bool lit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_lit = false;
};

} // namespace lovidar
