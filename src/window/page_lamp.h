// The page-fetch lamp of the main window: a round red lamp, lit while a results page is
// fetched. The fetch blocks the window's thread, so each change is painted at once.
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
    // Repaints the lamp and then handles the window's waiting events once, so that the new
    // state shows even when a blocking step follows. Input waits until that step has ended.
    void setLit(bool lit) override;

signals:
    void litChanged(bool lit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_lit = false;
};

} // namespace lovidar
