// The debug window: the search address of the latest run, the bytes of the results page
// received so far and the decoded page text. Hidden at start; closing it only hides it.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "search/page_source.h"

class QLabel;
class QPlainTextEdit;

namespace lovidar {

class DebugWindow : public QWidget, public PageDebugView {
    Q_OBJECT
public:
    // owner: the main window; the debug window stays a window of its own.
    explicit DebugWindow(QWidget* owner = nullptr);

    // Input 0: shows the window and brings it to the foreground.
    void show();
    // Input 1: the query label shows the run's search address; the memo is emptied.
    void startRun(const std::string& searchAddress) override;
    // Input 2: the memo's whole text becomes the page text.
    void showPageText(const std::string& pageText) override;
    // Input 3: the byte label shows the running total of the page fetch.
    void showByteCount(std::uint64_t total) override;

    QLabel* queryLabel() const { return m_queryLabel; }
    QLabel* byteLabel() const { return m_byteLabel; }
    // The memo is filled when the window is shown: laying out a large page takes long, and
    // nobody sees it while the window is hidden.
    QPlainTextEdit* pageMemo() const { return m_pageMemo; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillMemo();

    QLabel* m_queryLabel;
    QLabel* m_byteLabel;
    QPlainTextEdit* m_pageMemo;
    QString m_pageText;
    bool m_memoStale = false;
};

} // namespace lovidar
