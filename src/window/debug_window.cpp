// The debug window: the search address of the latest run, the bytes of the results page
// received so far and the decoded page text. Hidden at start; closing it only hides it.
#include "window/debug_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "window/program_resources.h"
#include "window/window_fonts.h"

namespace lovidar {

namespace {

QLabel* makeLineLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFixedHeight(15);
    // A long address must not widen the window: the label shows what fits.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

DebugWindow::DebugWindow(QWidget* owner)
    : QWidget(owner, Qt::Window),
      //: the label that shows the search address of the latest run, before the first run
      m_queryLabel(makeLineLabel(tr("Запрос"), this)),
      m_byteLabel(makeLineLabel(QStringLiteral("0"), this)), m_pageMemo(new QPlainTextEdit(this)) {
    mapWindowsFonts();
    setWindowTitle(tr("Отладочная информация"));
    setWindowIcon(programIcon());
    setFont(windowFont());

    m_pageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pageMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pageMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_queryLabel);
    layout->addWidget(m_byteLabel);
    layout->addWidget(m_pageMemo, 1);

    // 400 x 300 with a frame of the design's size: client area 392 x 272.
    move(35, 105);
    resize(392, 272);
}

void DebugWindow::show() {
    QWidget::show();
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void DebugWindow::startRun(const std::string& searchAddress) {
    m_queryLabel->setText(QString::fromLocal8Bit(searchAddress));
    m_pageText.clear();
    m_memoStale = false;
    m_pageMemo->clear();
}

void DebugWindow::showPageText(const std::string& pageText) {
    m_pageText = QString::fromLocal8Bit(pageText);
    m_memoStale = true;
    if (isVisible()) {
        fillMemo();
    }
}

void DebugWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_memoStale) {
        fillMemo();
    }
}

void DebugWindow::fillMemo() {
    m_pageMemo->setUpdatesEnabled(false);
    m_pageMemo->setPlainText(m_pageText);
    m_pageMemo->setUpdatesEnabled(true);
    m_pageText.clear();
    m_memoStale = false;
}

void DebugWindow::showByteCount(std::uint64_t total) {
    //: the bytes of the results page received so far
    m_byteLabel->setText(tr("Закачано байт: %1").arg(total));
}

} // namespace lovidar
