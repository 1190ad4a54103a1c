// The debug window: its place, its three controls, its four inputs, and closing that hides.
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "window/debug_window.h"
#include "window/window_test_registry.h"

using namespace lovidar;

// Drives one debug window through its inputs and reads the results back from its labels and memo.
// Every test gets a fresh window from init(), so no text carries over between tests. Much of the
// checking concerns visibility: inputs may arrive while the window is hidden, and the memo is read
// after it has been shown again.
class DebugWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_owner;
    // Not owning: the window is a child of m_owner and is deleted with it.
    DebugWindow* m_window = nullptr;

private slots:
    // QTest calls this before each test and cleanup() after it, also when the test failed.
    void init() {
        m_owner = std::make_unique<QWidget>();
        m_window = new DebugWindow(m_owner.get());
    }
    void cleanup() { m_owner.reset(); }

    void startsHiddenWithItsInitialTexts() {
        QVERIFY(!m_window->isVisible());
        // It has a parent widget and must still be a top-level window, not a control inside that
        // parent.
        QVERIFY(m_window->isWindow());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Отладочная информация"));
        QCOMPARE(m_window->pos(), QPoint(35, 105));
        QCOMPARE(m_window->size(), QSize(392, 272));
        // QFont reports the family that was asked for, so this holds even where the font is not
        // installed.
        QCOMPARE(m_window->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(m_window->font().pointSize(), 8);
        QVERIFY(!m_window->windowIcon().isNull());

        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(m_window->queryLabel()->text(), QStringLiteral("Запрос"));
        QCOMPARE(m_window->byteLabel()->text(), QStringLiteral("0"));
        QCOMPARE(m_window->pageMemo()->toPlainText(), QString());
        // Two 15 pixel lines at the top, the memo below them to the bottom.
        QCOMPARE(m_window->queryLabel()->geometry(), QRect(0, 0, 392, 15));
        // The rows add up to the window height: 15 + 15 = 30 is where the memo starts, and 272 -
        // 30 = 242 is what is left for it.
        QCOMPARE(m_window->byteLabel()->geometry(), QRect(0, 15, 392, 15));
        QCOMPARE(m_window->pageMemo()->geometry(), QRect(0, 30, 392, 242));
        QVERIFY(!m_window->pageMemo()->isReadOnly());
    }

    void inputsUpdateAlsoWhileHidden() {
        // All three inputs come before the first show(), so none of them may depend on the window
        // being visible or may make it appear.
        m_window->startRun("abc");
        m_window->showByteCount(2050);
        m_window->showPageText("<html>страница</html>");
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_window->queryLabel()->text(), QStringLiteral("abc"));
        QCOMPARE(m_window->byteLabel()->text(), QStringLiteral("Закачано байт: 2050"));
        m_window->show();
        QCOMPARE(m_window->pageMemo()->toPlainText(), QStringLiteral("<html>страница</html>"));
        m_window->hide();

        // A new run empties the memo and keeps the byte line of the last fetch.
        m_window->startRun("next");
        m_window->show();
        QCOMPARE(m_window->pageMemo()->toPlainText(), QString());
        QCOMPARE(m_window->byteLabel()->text(), QStringLiteral("Закачано байт: 2050"));
        m_window->showByteCount(0);
        QCOMPARE(m_window->byteLabel()->text(), QStringLiteral("Закачано байт: 0"));
        // In 32 bits this count would wrap to 705032704, so the comparison below fails if the
        // number is narrowed on its way.
        m_window->showByteCount(5'000'000'000); // past 4 GiB, no wrap
        QCOMPARE(m_window->byteLabel()->text(), QStringLiteral("Закачано байт: 5000000000"));

        // While shown, a page replaces the memo at once; hidden, the latest page shows later.
        m_window->showPageText("first");
        QCOMPARE(m_window->pageMemo()->toPlainText(), QStringLiteral("first"));
        m_window->hide();
        // Two pages arrive during one hidden spell; only the later one may appear.
        m_window->showPageText("second");
        m_window->showPageText("third");
        m_window->show();
        QCOMPARE(m_window->pageMemo()->toPlainText(), QStringLiteral("third"));
        // A run that stops before its page leaves the memo empty.
        m_window->hide();
        m_window->showPageText("fourth");
        // The page "fourth" arrived while hidden and was not yet seen. Starting a run must drop
        // such a waiting page as well as the text already in the memo, or it would turn up at the
        // next show().
        m_window->startRun("stopped");
        m_window->show();
        QCOMPARE(m_window->pageMemo()->toPlainText(), QString());
    }

    void closingOnlyHides() {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->startRun("query");
        m_window->showPageText("page");
        // close() returns true when the close was accepted. The window must survive it, because
        // the same pointer is used for show() and the text checks below.
        QVERIFY(m_window->close());
        QVERIFY(!m_window->isVisible());
        m_window->show();
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->queryLabel()->text(), QStringLiteral("query"));
        QCOMPARE(m_window->pageMemo()->toPlainText(), QStringLiteral("page"));
    }

    void longTextWrapsAndLeavesTheWindowSize() {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // There is no space to break at, so the memo has to wrap inside the word; wrapping at word
        // boundaries only would bring up the horizontal scroll bar.
        const std::string longLine(5000, 'x');
        m_window->startRun("https://example.com/?q=" + longLine);
        m_window->showPageText(longLine);
        // Neither the long query in the label nor the page may push the window wider or taller.
        QCOMPARE(m_window->size(), QSize(392, 272));
        QVERIFY(!m_window->pageMemo()->horizontalScrollBar()->isVisible());
        // A maximum above zero means the wrapped text is taller than the memo and can be scrolled.
        QVERIFY(m_window->pageMemo()->verticalScrollBar()->maximum() > 0);
    }
};

LOVIDAR_UI_TEST(DebugWindowTest);

#include "test_debug_window.moc"
