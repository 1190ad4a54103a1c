// The window program through its real widgets: the application object binds every control to
// its step, the main routine with "/ih", and closing the window ends the program at once.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "extract/serp_state_fixture.h"
#include "lists/folder_lock.h"
#include "lists/read_only_file.h"
#include "net/transfer_limits.h"
#include "window/address_label.h"
#include "window/debug_window.h"
#include "window/main_routine.h"
#include "window/page_lamp.h"
#include "window/picture_site.h"
#include "window/qt_clipboard_reader.h"
#include "window/recording_desktop.h"
#include "window/search_address_box.h"
#include "window/slot_button.h"
#include "window/start_number_edit.h"
#include "window/url_list_box.h"
#include "window/window_program.h"
#include "window/window_test_registry.h"

using namespace lovidar;
using lovidar::test::FixedClipboard;
using lovidar::test::PictureSite;
using lovidar::test::RecordingMessages;
using lovidar::test::RecordingShell;
using lovidar::test::resultsPage;

namespace {

// Types through key events instead of calling setText(), so the field goes through the same edits
// as under a user's hands, with textEdited emitted. Each character is an edit of its own: retyping
// "15" first empties the field, then adds "1", then "5". An empty `text` leaves just the deletion.
void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Reads the rows from top to bottom, so a comparison with a list checks order and count as well as
// content. An empty box gives an empty list.
QStringList listLines(const UrlListBox* box) {
    QStringList lines;
    for (int i = 0; i < box->count(); ++i) {
        lines << box->item(i)->text();
    }
    return lines;
}

// Builds the caption expected on a slot button, number first: slotText(2, "1c") is "П-2: 1c", a
// line break and "СТОП". The middle is joined on after arg() has run, so a middle of "%1" survives
// as those two characters; put into the pattern before arg(), it would be replaced by the number
// too.
QString slotText(int number, const QString& middle) {
    return QStringLiteral("П-%1: ").arg(number) + middle + QStringLiteral("\nСТОП");
}

// The main window that the main routine shows, or nullptr.
MainWindow* shownMainWindow() {
    MainWindow* window = nullptr;
    // topLevelWidgets() lists hidden windows as well, and visibility is not checked here. If
    // several main windows existed, the last one in the list would be returned.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<MainWindow*>(widget)) {
            window = candidate;
        }
    }
    return window;
}

// What a write to a read-only file fails with: root passes permission bits, but not the
// immutable attribute that ReadOnlyFile sets for it.
int readOnlyError() {
#ifdef _WIN32
    return EACCES;
#else
    return ::geteuid() == 0 ? EPERM : EACCES;
#endif
}

} // namespace

// Qt Test calls init() before and cleanup() after each test slot, so every test gets a new picture
// server, an empty folder and a new program. The tests act on the real widgets with mouse and
// keys, then compare the widgets, the engine, the recorders and the files in the folder.
class WindowProgramTest : public QObject {
    Q_OBJECT

private:
    // Serves the pages and pictures over HTTP. Addresses under /held stay unanswered until
    // release(), and heldWaiting() tells how many requests stand waiting, which lets a test stop
    // the program in the middle of a download.
    std::unique_ptr<PictureSite> m_site;
    std::unique_ptr<QTemporaryDir> m_folder;
    // The recorders stand in for message boxes, shell and clipboard. The program gets their
    // addresses, so they have to outlive it; they stay the same objects through all tests and
    // init() only empties them.
    RecordingMessages m_messages;
    RecordingShell m_shell;
    FixedClipboard m_clipboard;
    // Declared last and so destroyed first, before the recorders it points to.
    std::unique_ptr<WindowProgram> m_form;

    // Valid only while m_form holds a program; a test that resets m_form has to use its own
    // program's window instead.
    MainWindow& window() { return m_form->window(); }
    Engine& engine() { return m_form->engine(); }

    // Typing the folder also sets the counter back to the start number, which decides the numbers
    // in the picture names. Tests therefore call this before they start a run.
    void setFolder() { retype(window().saveFolderField(), m_folder->path()); }
    void setSearchAddress(const std::string& address) {
        retype(window().searchAddressField()->lineEdit(), QString::fromStdString(address));
    }
    bool allIdle() { return engine().allSlotsIdle(); }
    // The window's index of the slot downloading `address`, or -1.
    int slotWith(const std::string& address) {
        // The engine numbers its slots from 1, the window its buttons and labels from 0: a
        // download in slot(3) gives 2. Only busy slots are compared, so callers first wait until
        // the server holds the request; otherwise the answer could be -1 simply because the
        // download had not begun.
        for (int n = 1; n <= Engine::kSlotCount; ++n) {
            if (engine().slot(n).busy() && engine().slot(n).currentAddress() == address) {
                return n - 1;
            }
        }
        return -1;
    }

private slots:
    void init() {
        m_site = std::make_unique<PictureSite>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_messages.boxes.clear();
        m_shell.opened.clear();
        m_clipboard.content.clear();
        // The program takes the recorders at construction, so they are emptied before this.
        // Building it binds nothing yet: the controls reach their steps only after start().
        m_form = std::make_unique<WindowProgram>(
            WindowProgram::Desktop{&m_messages, &m_shell, &m_clipboard});
        m_form->start();
        // Mouse and key events need a window that is on the screen. If the wait fails, Qt Test
        // does not run the test that would follow.
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }
    // The program goes first, while its server and its save folder still exist. Destroying the
    // QTemporaryDir then removes the folder with whatever the run wrote there.
    void cleanup() {
        m_form.reset();
        m_site.reset();
        m_folder.reset();
    }

    void startsWithTheBuiltInValues() {
        QCOMPARE(window().searchAddressField()->text(), engine().searchAddress().templates()[0]);
        QCOMPARE(window().searchAddressField()->count(), 2);
        QVERIFY(!window().searchAddressField()->lineEdit()->hasSelectedText());
        // A new window's list holds this one row. A query run clears it, while a clipboard run
        // adds its addresses behind it, so later tests expect it in one case and not in the other.
        QCOMPARE(listLines(window().urlListBox()), QStringList{"_123"});
        QVERIFY(window().urlListBox()->selectedItems().isEmpty());
        QCOMPARE(window().startNumberField()->text(), QStringLiteral("1"));
        for (int n = 1; n <= 5; ++n) {
            // The caption pattern stands there unfilled, a literal "%1", until the slot has had
            // its first download.
            QCOMPARE(window().slotButton(n - 1)->text(), slotText(n, "%1"));
        }
        // The start number field shows 1, yet the counter is still 0: the field's value reaches it
        // only through an edit of that field or of the folder.
        QCOMPARE(engine().counter().value(), 0);
        QVERIFY(!m_form->debugWindow().isVisible());
        QVERIFY(window().isVisible());
    }

    void nothingIsNotifiedBeforeStart() {
        // A second program beside the fixture's, built the same way but without start(). Typing a
        // folder would otherwise set the counter to 1, "+1" would step the address and the click
        // would switch name keeping on; here all three stay at their first values.
        WindowProgram form(WindowProgram::Desktop{&m_messages, &m_shell, &m_clipboard});
        retype(form.window().saveFolderField(), "/tmp/x");
        QTest::mouseClick(form.window().pageStepButton(), Qt::LeftButton);
        QTest::mouseClick(form.window().keepNameBox(), Qt::LeftButton);
        QCOMPARE(form.engine().counter().value(), 0);
        QCOMPARE(form.engine().searchAddress().text(),
                 form.engine().searchAddress().templates()[0]);
        QVERIFY(!form.engine().naming().nameKeeping());
    }

    void queryRunFillsTheListAndStartsTheSlots() {
        const std::vector<std::string> pictures = {
            m_site->url("/pic/a.jpg"), m_site->url("/pic/b.jpg"), m_site->url("/pic/c.png")};
        const std::string page = resultsPage(pictures);
        m_site->setPage(page);
        setFolder();
        const std::string address = m_site->url("/images/search?p=0&text=cat");
        setSearchAddress(address);

        // The spy has to be in place before the click, because the lamp is lit during it. One page
        // fetch makes exactly two changes: on, then off.
        QSignalSpy lamp(window().pageLamp(), &PageLamp::litChanged);
        std::vector<std::string> started;
        for (int n = 1; n <= 5; ++n) {
            // Notes slot and address in the order the downloads start, as "1 " followed by the
            // address. `n` is captured by value because the loop goes on changing it, while
            // `started` is shared by the five connections.
            connect(&engine().slot(n), &DownloadSlot::downloadStarted, this,
                    [&started, n](const std::string& a, const std::string&) {
                        started.push_back(std::to_string(n) + " " + a);
                    });
        }
        QTest::mouseClick(window().queryDownloadButton(), Qt::LeftButton);

        // The page arrives later, through the event loop, so this waits with QTRY. The second
        // change of the lamp marks the end of the page's handling, and the checks below rely on
        // it.
        QTRY_COMPARE(lamp.count(), 2);
        QCOMPARE(lamp.at(0).at(0).toBool(), true);
        QCOMPARE(lamp.at(1).at(0).toBool(), false);
        QVERIFY(!window().pageLamp()->isLit());
        // The row "_123" is gone: a query run replaces the list's content with the page's
        // pictures, in page order.
        QCOMPARE(
            listLines(window().urlListBox()),
            (QStringList{QString::fromStdString(pictures[0]), QString::fromStdString(pictures[1]),
                         QString::fromStdString(pictures[2])}));
        // Pictures are dealt out from slot 1 upwards. Three pictures for five slots leave slots 4
        // and 5 without a start, which the caption check on the fourth button confirms further
        // down.
        QCOMPARE(started, (std::vector<std::string>{"1 " + pictures[0], "2 " + pictures[1],
                                                    "3 " + pictures[2]}));

        QTRY_VERIFY_WITH_TIMEOUT(allIdle(), 20000);
        // Typing the folder reset the counter to the start number 1: the first name is 02.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files),
                 (QStringList{"02.jpg", "03.jpg", "04.png", "stopurls.txt", "urls.txt"}));
        for (int n = 1; n <= 3; ++n) {
            // After a download the caption keeps a bare "c" without a number, and the address
            // label shrinks to no width, so nothing is left there to click.
            QCOMPARE(window().slotButton(n - 1)->text(), slotText(n, "c"));
            QCOMPARE(window().addressLabel(n - 1)->width(), 0);
        }
        QCOMPARE(window().slotButton(3)->text(), slotText(4, "%1"));
        QVERIFY(m_messages.boxes.empty());

        // "Отладка" shows what the run fetched.
        QTest::mouseClick(window().debugButton(), Qt::LeftButton);
        DebugWindow& debug = m_form->debugWindow();
        QVERIFY(debug.isVisible());
        QCOMPARE(debug.queryLabel()->text().toStdString(), address);
        // The count is that of the page's bytes, not of its characters.
        QCOMPARE(debug.byteLabel()->text(), QStringLiteral("Закачано байт: %1").arg(page.size()));
        QCOMPARE(debug.pageMemo()->toPlainText().toStdString(), page);
    }

    void clipboardRunAppendsBehindTheOldEntries() {
        m_clipboard.content = resultsPage({m_site->url("/held/1.jpg"), m_site->url("/held/2.jpg")});
        setFolder();
        QSignalSpy lamp(window().pageLamp(), &PageLamp::litChanged);
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        // Compared straight after the click with no waiting: a clipboard run has its page at hand
        // and fills the list before the click returns. For the same reason the lamp does not
        // change at all.
        QCOMPARE(listLines(window().urlListBox()),
                 (QStringList{"_123", QString::fromStdString(m_site->url("/held/1.jpg")),
                              QString::fromStdString(m_site->url("/held/2.jpg"))}));
        QCOMPARE(lamp.count(), 0);

        // The debug window shows the field's text, the clipboard page, and no byte count.
        QTest::mouseClick(window().debugButton(), Qt::LeftButton);
        DebugWindow& debug = m_form->debugWindow();
        QCOMPARE(debug.queryLabel()->text().toStdString(), window().searchAddressField()->text());
        QCOMPARE(debug.byteLabel()->text(), QStringLiteral("0"));
        QCOMPARE(debug.pageMemo()->toPlainText().toStdString(), m_clipboard.content);

        // The held pictures keep slots busy: a double click in the list and a click on an
        // address label go to the shell.
        QTRY_COMPARE(m_site->heldWaiting(), 2);
        UrlListBox* box = window().urlListBox();
        // Row 0 is "_123", so the first picture is in row 1. visualItemRect() gives viewport
        // coordinates, which is why the events go to the viewport and not to the box itself.
        const QPoint line1 = box->visualItemRect(box->item(1)).center();
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, line1);
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, line1);
        // Exactly one entry after a single and a double click: the single click opens nothing.
        QCOMPARE(m_shell.opened, std::vector<std::string>{m_site->url("/held/1.jpg")});
        // Looked up by address, so the test does not depend on which slot took which picture.
        const int slot = slotWith(m_site->url("/held/2.jpg"));
        QVERIFY(slot >= 0);
        QTest::mouseClick(window().addressLabel(slot), Qt::LeftButton);
        QCOMPARE(m_shell.opened.back(), m_site->url("/held/2.jpg"));
        // Lets the held downloads finish, so that the slots are idle before cleanup() takes the
        // program down.
        m_site->release();
        QTRY_VERIFY_WITH_TIMEOUT(allIdle(), 20000);
    }

    void slotCaptionTicksAndResets() {
        m_clipboard.content = resultsPage({m_site->url("/held/slow.jpg")});
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        QTRY_COMPARE(m_site->heldWaiting(), 1);
        const int slot = slotWith(m_site->url("/held/slow.jpg"));
        QVERIFY(slot >= 0);
        SlotButton* button = window().slotButton(slot);
        QCOMPARE(window().addressLabel(slot)->text().toStdString(), m_site->url("/held/slow.jpg"));
        // While the server holds the picture the number before "c" goes up by itself. QTRY looks
        // at the caption again and again, so it catches "1c" before "2c" replaces it. The caption
        // wants the engine's number, hence slot + 1.
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), slotText(slot + 1, "1c"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), slotText(slot + 1, "2c"), 5000);
        m_site->release();
        // The end of the download takes the number away and leaves "c"; it does not bring back the
        // "%1" of a fresh window.
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), slotText(slot + 1, "c"), 20000);
        QCOMPARE(window().addressLabel(slot)->text(), QString());
        QCOMPARE(window().addressLabel(slot)->width(), 0);
    }

    void slotButtonAbandonsItsDownload() {
        m_clipboard.content = resultsPage({m_site->url("/held/a.jpg")});
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        QTRY_COMPARE(m_site->heldWaiting(), 1);
        const int slot = slotWith(m_site->url("/held/a.jpg"));
        QVERIFY(slot >= 0);
        QTest::mouseClick(window().slotButton(slot), Qt::LeftButton);
        // Checked without waiting, while the server still holds its answer: the slot has to be
        // free by the time the click returns. `slot` counts from 0 and the engine from 1.
        QVERIFY(!engine().slot(slot + 1).busy());
        QCOMPARE(window().slotButton(slot)->text(), slotText(slot + 1, "c"));
        QCOMPARE(window().addressLabel(slot)->text(), QString());
    }

    // With no download run going, a slot's "СТОП" starts nothing and says nothing: in a fresh
    // window, and after a run that only wrote its list.
    void idleSlotButtonStartsNothing() {
        std::vector<std::string> started;
        for (int n = 1; n <= Engine::kSlotCount; ++n) {
            // Connected before the first click, so that any download started during the whole test
            // ends up in `started`, which has to be empty at the end.
            connect(&engine().slot(n), &DownloadSlot::downloadStarted, this,
                    [&started](const std::string& a, const std::string&) { started.push_back(a); });
        }
        // A failed QCOMPARE returns from this lambda only, but the failure is still recorded for
        // the test. The caption has to remain the unfilled pattern, which shows that no slot has
        // had a download.
        const auto clickEverySlot = [this] {
            for (int n = 1; n <= Engine::kSlotCount; ++n) {
                QTest::mouseClick(window().slotButton(n - 1), Qt::LeftButton);
                QCOMPARE(window().slotButton(n - 1)->text(), slotText(n, "%1"));
            }
        };
        clickEverySlot();
        QVERIFY(m_messages.boxes.empty());

        m_clipboard.content = resultsPage({m_site->url("/pic/a.jpg"), m_site->url("/pic/b.jpg")});
        // With this box ticked the run writes its address list and fetches no pictures, so
        // urls.txt can be checked as soon as the click returns. Two addresses are then known, and
        // the slot buttons still must not start on them.
        window().urlOnlyBox()->setChecked(true);
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        QVERIFY(QFileInfo::exists(m_folder->path() + "/urls.txt"));
        clickEverySlot();
        QVERIFY(allIdle());
        QCOMPARE(started, std::vector<std::string>{});
        QVERIFY(m_messages.boxes.empty());
        // urls.txt is left out of the filter because this run does write it. Pictures, partial
        // files and the stop list would be traces of a download.
        QCOMPARE(QDir(m_folder->path()).entryList({"*.jpg", "*.part", "stopurls.txt"}, QDir::Files),
                 QStringList{});
    }

    // A clipboard page longer than a fetched page may be is held as one: its start is read
    // and the cut is said. The Qt clipboard gives no more of it than that.
    void clipboardPageOverTheLimitIsCut() {
        // Ten characters over the limit, one byte each. The reader hands over kPageLimit + 1 of
        // them: the single extra byte is enough to tell a page that is too long from one that just
        // fits.
        QGuiApplication::clipboard()->setText(QString(qsizetype(kPageLimit) + 10, QChar('x')));
        QCOMPARE(QtClipboardReader().text().size(), kPageLimit + 1);
        // The system clipboard outlives this test, so the large text is taken off it again.
        QGuiApplication::clipboard()->clear();

        const std::string page = resultsPage({m_site->url("/pic/a.jpg")});
        // Filled up with blanks to exactly kPageLimit + 1 bytes, the smallest size that counts as
        // too long. The picture's address is at the start and so lies in the part that is still
        // read.
        m_clipboard.content = page + std::string(kPageLimit - page.size() + 1, ' ');
        window().urlOnlyBox()->setChecked(true);
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        // The program has read the page during the click, so the recorder need not keep the large
        // text any longer.
        m_clipboard.content.clear();
        QVERIFY(listLines(window().urlListBox())
                    .contains(QString::fromStdString(m_site->url("/pic/a.jpg"))));
        QCOMPARE(m_messages.boxes.size(), std::size_t{1});
        QCOMPARE(m_messages.boxes[0].text, "Не удалось загрузить страницу: оборвана после " +
                                               std::to_string(kPageLimit) +
                                               " байт: слишком большая");
    }

    // The page comes on a thread of its own: the window answers meanwhile with its lamp lit, a
    // second press of either road button is ignored, and the page is then handled as ever.
    void windowAnswersWhileThePageComes() {
        const std::vector<std::string> pictures = {m_site->url("/pic/a.jpg"),
                                                   m_site->url("/pic/b.jpg")};
        m_site->setPage(resultsPage(pictures));
        // A different picture from those on the fetched page: were the clipboard button obeyed
        // during the fetch, c.jpg would turn up in the list.
        m_clipboard.content = resultsPage({m_site->url("/pic/c.jpg")});
        setFolder();
        const std::string address = m_site->url("/held-search?p=0&text=cat");
        setSearchAddress(address);
        QSignalSpy lamp(window().pageLamp(), &PageLamp::litChanged);
        QTest::mouseClick(window().queryDownloadButton(), Qt::LeftButton);
        // The lamp is already lit when the click returns, before the server has the request.
        QCOMPARE(lamp.count(), 1);
        QTRY_COMPARE(m_site->heldWaiting(), 1);
        bool litWhenTimerFired = false;
        // A zero timer fires only when the event loop runs. That it fires while the server holds
        // the page, and finds the lamp lit, shows that the fetch does not block the window.
        QTimer::singleShot(0, this, [&] { litWhenTimerFired = window().pageLamp()->isLit(); });
        QTRY_VERIFY(litWhenTimerFired);

        QTest::mouseClick(window().queryDownloadButton(), Qt::LeftButton);
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        // Neither press changed the lamp. The list is empty because the query run cleared it when
        // it began, and nothing has been added since.
        QCOMPARE(lamp.count(), 1);
        QCOMPARE(listLines(window().urlListBox()), QStringList{});
        // "+1" steps the address; the page on its way was asked for before.
        QTest::mouseClick(window().pageStepButton(), Qt::LeftButton);
        QCOMPARE(engine().searchAddress().text(), m_site->url("/held-search?p=1&text=cat"));

        m_site->release();
        QTRY_COMPARE(lamp.count(), 2);
        QVERIFY(!window().pageLamp()->isLit());
        QCOMPARE(listLines(window().urlListBox()),
                 (QStringList{QString::fromStdString(pictures[0]),
                              QString::fromStdString(pictures[1])}));
        QTRY_VERIFY_WITH_TIMEOUT(allIdle(), 20000);
        // Two pictures with the first two numbers: the ignored presses used up none and started no
        // second run.
        QCOMPARE(QDir(m_folder->path()).entryList({QStringLiteral("*.jpg")}, QDir::Files),
                 (QStringList{"02.jpg", "03.jpg"}));
        QVERIFY(m_messages.boxes.empty());
        DebugWindow& debug = m_form->debugWindow();
        // Still the address with p=0 that was fetched, although the search field now stands at
        // p=1.
        QCOMPARE(debug.queryLabel()->text().toStdString(), address);
        QCOMPARE(debug.byteLabel()->text(),
                 QStringLiteral("Закачано байт: %1").arg(resultsPage(pictures).size()));
    }

    void folderErrorBoxOnAnEmptyField() {
        // This test needs a program with the default desktop, so the fixture's one is given up
        // first. window() and engine() cannot be used from here on, and cleanup() finds m_form
        // empty, which reset() accepts.
        m_form.reset();
        WindowProgram form; // the Qt message boxes
        form.start();
        QString caption;
        QString text;
        // The message box runs an event loop of its own inside the click below, so the timer has
        // to be set beforehand: it fires in that loop, copies the texts and presses Ok. Without it
        // the click would not return.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            caption = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QSignalSpy lamp(form.window().pageLamp(), &PageLamp::litChanged);
        QTest::mouseClick(form.window().queryDownloadButton(), Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("Ошибка"));
        QCOMPARE(text, QStringLiteral("Нет папки сохранения и не удалось её создать!"));
        // Even the row "_123" is gone: the run empties the list before it turns the folder down.
        // The lamp did not change, so no page was asked for.
        QCOMPARE(form.window().urlListBox()->count(), 0);
        QCOMPARE(lamp.count(), 0);
    }

    // A save folder is named exactly or refused: "ö" has no place in Windows-1251, and its
    // look-alike "o" would name another folder. UTF-8, Linux's code page, holds it.
    void folderIsNamedExactlyOrRefused() {
        // The subfolder does not exist yet. Where the name can be held, the run creates it and
        // writes urls.txt inside; where it cannot, the parent has to stay empty, with neither this
        // folder nor one under a similar name.
        const QString folder = m_folder->path() + QStringLiteral("/J\u00f6rg");
        m_clipboard.content = resultsPage({m_site->url("/pic/a.jpg")});
        window().urlOnlyBox()->setChecked(true);
        window().saveFolderField()->setText(folder); // as pasted: keys cannot type it here
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
#ifdef _WIN32
        QCOMPARE(m_messages.boxes.size(), std::size_t{1});
        QCOMPARE(m_messages.boxes[0].caption, std::string("Ошибка"));
        QCOMPARE(m_messages.boxes[0].text,
                 std::string("Нет папки сохранения и не удалось её создать!"));
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
#else
        QVERIFY(m_messages.boxes.empty());
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/urls.txt")));
#endif
    }

    void folderInUseByAnotherCopyIsRefused() {
        // A lock object in this same process plays the other copy. It holds the folder until the
        // test ends, so the run finds it taken.
        FolderLock otherCopy;
        QCOMPARE(otherCopy.lock(m_folder->path().toStdString()), FolderLock::Result::Locked);
        m_clipboard.content = resultsPage({m_site->url("/pic/a.jpg")});
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        QCOMPARE(m_messages.boxes.size(), std::size_t{1});
        QCOMPARE(m_messages.boxes[0].kind, std::string("error"));
        QCOMPARE(m_messages.boxes[0].caption, std::string("Ошибка"));
        QCOMPARE(m_messages.boxes[0].text, std::string("Папка уже занята другой копией программы"));
        QVERIFY(allIdle());
        // The refusal comes before anything is written: neither list nor picture is there.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList());
    }

    void folderIsHeldOnlyWhileARunWritesIntoIt() {
        m_clipboard.content = resultsPage({m_site->url("/held/a.jpg")});
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        // The held picture keeps the run going, so the program still has its lock when the second
        // one is tried.
        QTRY_COMPARE(m_site->heldWaiting(), 1);
        FolderLock otherCopy;
        QCOMPARE(otherCopy.lock(m_folder->path().toStdString()), FolderLock::Result::Busy);
        m_site->release();
        QTRY_VERIFY_WITH_TIMEOUT(allIdle(), 20000);
        // An idle window holds no folder.
        QCOMPARE(otherCopy.lock(m_folder->path().toStdString()), FolderLock::Result::Locked);
    }

    void failedListSaveIsSaidOncePerRun() {
        const std::string list = m_folder->path().toStdString() + "/stopurls.txt";
        // Creates the file empty, since the read-only state needs a file to apply to. The
        // temporary QFile closes it at the end of the statement.
        QFile(QString::fromStdString(list)).open(QIODevice::WriteOnly);
        lovidar::test::ReadOnlyFile readOnly(list);
        if (!readOnly.ok())
            QSKIP("cannot make a file read-only here");
        m_clipboard.content = resultsPage(
            {m_site->url("/pic/a.jpg"), m_site->url("/pic/b.jpg"), m_site->url("/pic/c.jpg")});
        setFolder();
        // The system's own text for the error is part of the message, so the expected one is built
        // from the error number that fits the user running the test.
        const std::string said = "Не удалось записать файл " + list + " (" +
                                 std::strerror(readOnlyError()) +
                                 "). Папка забудет адреса этой закачки!";
        // The boxes add up over the runs: one after the first, two after the second. The three
        // pictures of a run would give more if each failed save were reported.
        for (std::size_t run = 1; run <= 2; ++run) {
            QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(allIdle(), 20000);
            QTRY_COMPARE(m_messages.boxes.size(), run);
            // Gives a surplus box that is still queued the chance to appear; the count is then
            // compared once more.
            QCoreApplication::processEvents();
            QCOMPARE(m_messages.boxes.size(), run);
            QCOMPARE(m_messages.boxes.back().kind, std::string("error"));
            QCOMPARE(m_messages.boxes.back().caption, std::string("Ошибка"));
            QCOMPARE(m_messages.boxes.back().text, said);
        }
        // The pictures came all the same, once: the window still knows what the folder could
        // not keep, so the second run fetched none of them again.
        QCOMPARE(QDir(m_folder->path()).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(),
                 3);
    }

    // Both lists fail in a download run: each is named once, with what it takes with it.
    void failedSaveOfEachListSaysWhatItLoses() {
        const std::string folder = m_folder->path().toStdString();
        // Kept in a vector that lives to the end of the test, so both files stay read-only through
        // the whole run and not just for one turn of the loop.
        std::vector<std::unique_ptr<lovidar::test::ReadOnlyFile>> readOnly;
        for (const char* name : {"/stopurls.txt", "/urls.txt"}) {
            QFile(QString::fromStdString(folder + name)).open(QIODevice::WriteOnly);
            readOnly.push_back(std::make_unique<lovidar::test::ReadOnlyFile>(folder + name));
            if (!readOnly.back()->ok())
                QSKIP("cannot make a file read-only here");
        }
        m_clipboard.content = resultsPage({m_site->url("/pic/a.jpg")});
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(allIdle(), 20000);
        QTRY_COMPARE(m_messages.boxes.size(), std::size_t{2});
        const std::string failed = std::string(" (") + std::strerror(readOnlyError()) + "). ";
        // The set makes the order of the two boxes irrelevant. Together with the count of two
        // above it also rules out one message shown twice, as that would leave a single element.
        std::set<std::string> said;
        for (const auto& box : m_messages.boxes)
            said.insert(box.text);
        const std::set<std::string> expected{
            "Не удалось записать файл " + folder + "/stopurls.txt" + failed +
                "Папка забудет адреса этой закачки!",
            "Не удалось записать файл " + folder + "/urls.txt" + failed +
                "В его первой строке нет адреса поиска этой закачки; из адресов, "
                "которые помнит папка, ничего не потеряно.",
        };
        QVERIFY2(said == expected, m_messages.boxes.back().text.c_str());
    }

    void listThatCannotBeReadStopsTheRun() {
        const QString list = m_folder->path() + QStringLiteral("/stopurls.txt");
        // A folder with the list's name is there but cannot be read as a file; the read fails with
        // EISDIR, whose text the message has to carry.
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("stopurls.txt")));
        m_clipboard.content = resultsPage({m_site->url("/held/a.jpg")});
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        QCOMPARE(m_messages.boxes.size(), std::size_t{1});
        QCOMPARE(m_messages.boxes[0].kind, std::string("error"));
        QCOMPARE(m_messages.boxes[0].caption, std::string("Ошибка"));
        QCOMPARE(m_messages.boxes[0].text, "Не удалось прочитать файл " + list.toStdString() +
                                               " (" + std::strerror(EISDIR) +
                                               "). Закачка в эту папку остановлена.");
        QVERIFY(allIdle());
        // Not one picture was requested: the run stops before any slot starts. The folder in the
        // list's place is left as it was.
        QCOMPARE(m_site->heldWaiting(), 0);
        QVERIFY(QFileInfo(list).isDir());
    }

    void folderIsHeldUntilItsLastDownloadEnds() {
        // Kept now because the field is about to name another folder, while the lock on this one
        // is what the test follows.
        const std::string first = m_folder->path().toStdString();
        m_clipboard.content = resultsPage({m_site->url("/held/a.jpg")});
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        QTRY_COMPARE(m_site->heldWaiting(), 1);
        // A run into another folder while the first one's picture still comes.
        QTemporaryDir second;
        retype(window().saveFolderField(), second.path());
        m_site->setPage(resultsPage({m_site->url("/pic/b.jpg")}));
        setSearchAddress(m_site->url("/images/search?p=0&text=cat"));
        QTest::mouseClick(window().queryDownloadButton(), Qt::LeftButton);
        // A picture in the second folder shows that the second run is working while the first
        // folder's picture is still held.
        QTRY_COMPARE(QDir(second.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(),
                     1);
        FolderLock otherCopy;
        // The field has named another folder for a while, yet the first stays locked: the lock
        // follows the downloads that write into the folder, not the text of the field.
        QCOMPARE(otherCopy.lock(first), FolderLock::Result::Busy);
        m_site->release();
        QTRY_VERIFY_WITH_TIMEOUT(allIdle(), 20000);
        QCOMPARE(otherCopy.lock(first), FolderLock::Result::Locked);
        // A lock object of its own, because otherCopy now holds the first folder. Both folders
        // have to be free after the last download.
        FolderLock thirdCopy;
        QCOMPARE(thirdCopy.lock(second.path().toStdString()), FolderLock::Result::Locked);
    }

    void captchaAnswerIsSaidPlainly() {
        // The flag makes the server mark its answer as a check for robots while the page still
        // carries a picture, so both the message and the usual handling can be seen in one run.
        m_site->setPage(resultsPage({m_site->url("/pic/a.jpg")}), true);
        setFolder();
        setSearchAddress(m_site->url("/images/search?p=0&text=cat"));
        QTest::mouseClick(window().queryDownloadButton(), Qt::LeftButton);
        QTRY_COMPARE(m_messages.boxes.size(), std::size_t{1});
        QCOMPARE(m_messages.boxes[0].caption, std::string("Капча"));
        QCOMPARE(m_messages.boxes[0].text,
                 std::string("Сервис поиска ответил проверкой «я не робот». Откройте адрес в "
                             "браузере, пройдите проверку, скопируйте код страницы и нажмите "
                             "«Закачать из буфера»."));
        // The page was processed as usual all the same.
        QCOMPARE(window().urlListBox()->count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(allIdle(), 20000);
    }

    void pageThatCannotBeFetchedIsSaid() {
        setFolder();
        // The server has no such page and answers 404. The lamp has to go out on this path as
        // well, not only after a page that arrived.
        setSearchAddress(m_site->url("/no/such/page?p=0"));
        QTest::mouseClick(window().queryDownloadButton(), Qt::LeftButton);
        QTRY_COMPARE(m_messages.boxes.size(), std::size_t{1});
        QCOMPARE(m_messages.boxes[0].caption, std::string("Ошибка"));
        QCOMPARE(m_messages.boxes[0].text, std::string("Не удалось загрузить страницу: HTTP 404"));
        QVERIFY(!window().pageLamp()->isLit());
    }

    void pagesAreReadAsTheServiceServesThem() {
        // A search by picture yields the pictures like the searched one.
        const std::string original = m_site->url("/pic/like.jpg");
        // The state holds two addresses for the picture, the original and a thumbnail; the list
        // has to show the original.
        m_clipboard.content = testing::todayPage(
            testing::byPictureState({{original, m_site->url("/pic/thumb.jpg")}}, {}));
        setFolder();
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        // Taken from the end of the list, since a clipboard run adds its addresses behind the row
        // that was there.
        QCOMPARE(listLines(window().urlListBox()).back(), QString::fromStdString(original));
        QTRY_VERIFY_WITH_TIMEOUT(allIdle(), 20000);
        QCOMPARE(m_messages.boxes.size(), std::size_t{0});

        // A state that cannot be read is said in the page error box, with where it broke off.
        const std::string state = testing::todayState({{.id = "1", .origUrl = original}});
        // Leaves off the last two characters, so the state ends before it is complete while the
        // page around it is whole.
        const std::string page = testing::todayPage(state.substr(0, state.size() - 2));
        m_clipboard.content = page;
        QTest::mouseClick(window().clipboardDownloadButton(), Qt::LeftButton);
        QCOMPARE(m_messages.boxes.size(), std::size_t{1});
        QCOMPARE(m_messages.boxes[0].caption, std::string("Ошибка"));
        QCOMPARE(m_messages.boxes[0].text,
                 "Не удалось загрузить страницу: её состояние не читается с байта " +
                     std::to_string(page.find("\"></div><footer")));
    }

    void pageStepSelectsTheWholeAddress() {
        // Stepping from 9 to 10 makes the number one digit longer, so the text after it has to
        // move and not be overwritten.
        setSearchAddress("https://example.com/images/search?p=9&text=x");
        QTest::mouseClick(window().pageStepButton(), Qt::LeftButton);
        SearchAddressBox* box = window().searchAddressField();
        QCOMPARE(box->text(), std::string("https://example.com/images/search?p=10&text=x"));
        QCOMPARE(engine().searchAddress().text(), box->text());
        QCOMPARE(box->lineEdit()->selectedText(), box->currentText());
    }

    void namingFieldsReachTheCounterAndPattern() {
        StartNumberEdit* start = window().startNumberField();
        start->setFocus();
        // Puts the cursor at the end without selecting anything, so typing "5" turns "1" into "15"
        // and does not replace it.
        start->end(false);
        QTest::keyClicks(start, "5");
        QCOMPARE(engine().counter().value(), 15);
        // A letter is not taken: the text stays "15".
        QTest::keyClicks(start, "z");
        QCOMPARE(start->text(), QStringLiteral("15"));
        // An emptied field shows "0", but the counter keeps 15; only the next number typed, 7,
        // reaches it.
        retype(start, "");
        QCOMPARE(start->text(), QStringLiteral("0"));
        QCOMPARE(engine().counter().value(), 15);
        retype(start, "7");
        QCOMPARE(engine().counter().value(), 7);

        // The clear button empties the folder field and resets the counter to the start number.
        engine().counter().advance();
        engine().counter().advance();
        QTest::keyClicks(window().saveFolderField(), "/tmp/pictures");
        engine().counter().advance();
        QTest::mouseClick(window().clearButton(), Qt::LeftButton);
        QCOMPARE(window().saveFolderField()->text(), QString());
        QCOMPARE(engine().counter().value(), 7);

        QTest::mouseClick(window().keepNameBox(), Qt::LeftButton);
        QVERIFY(engine().naming().nameKeeping());
        QTest::mouseClick(window().keepNameBox(), Qt::LeftButton);
        QVERIFY(!engine().naming().nameKeeping());
    }
};

// Runs the whole main routine inside the test process. runMainRoutine() returns only when the
// program ends, so each test that calls it first sets a zero timer, which fires in the program's
// event loop and does the user's part there. Results are carried out in local variables and
// checked after the return.
class MainRoutineTest : public QObject {
    Q_OBJECT

private slots:
    // The switch counts only as the first argument after the program name, in lower case and in
    // full, bare or between a pair of quotes. What follows it does not matter: "/ih" then "x" is
    // accepted, "x" then "/ih" is not.
    void hiAsmSwitch_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("exactly") << QStringList{"lovidar", "/ih"} << true;
        QTest::newRow("quoted") << QStringList{"lovidar", "\"/ih\""} << true;
        QTest::newRow("with more after it") << QStringList{"lovidar", "/ih", "x"} << true;
        QTest::newRow("no argument") << QStringList{"lovidar"} << false;
        QTest::newRow("capitals") << QStringList{"lovidar", "/IH"} << false;
        QTest::newRow("dash") << QStringList{"lovidar", "-ih"} << false;
        QTest::newRow("added letter") << QStringList{"lovidar", "/ihx"} << false;
        QTest::newRow("added space") << QStringList{"lovidar", "/ih "} << false;
        QTest::newRow("one quote") << QStringList{"lovidar", "\"/ih"} << false;
        QTest::newRow("second argument") << QStringList{"lovidar", "x", "/ih"} << false;
    }
    void hiAsmSwitch() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, wanted);
        QCOMPARE(wantsHiAsmInfo(arguments), wanted);
    }

    void hiAsmInfoShowsOnlyItsBox() {
        QString caption;
        QString text;
        // Starts as a value other than the expected NoIcon, so the check at the end passes only if
        // the icon was really read from the box.
        QMessageBox::Icon icon = QMessageBox::Information;
        QStringList shown;
        QTimer::singleShot(0, this, [&] {
            // Collected while the box is open: a main window made visible beside it would add its
            // class name to the list.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible()) {
                    shown << QString::fromLatin1(widget->metaObject()->className());
                }
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QVERIFY(box->parentWidget() == nullptr);
            // Ends the box's own event loop, and with it the routine, which then returns 0.
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(runMainRoutine({"lovidar", "/ih"}), 0);
        QCOMPARE(shown, QStringList{"QMessageBox"});
        QCOMPARE(caption, QStringLiteral("HiAsm Info"));
        QCOMPARE(text, QStringLiteral("Сделано в HiAsm."));
        QCOMPARE(icon, QMessageBox::NoIcon);
    }

    void closingWithBusySlotsEndsAtOnce() {
        PictureSite site;
        QTemporaryDir folder;
        // The main routine builds its program itself, so the page goes through the system
        // clipboard and not through a recorder.
        QGuiApplication::clipboard()->setText(QString::fromStdString(resultsPage(
            {site.url("/held/1.jpg"), site.url("/held/2.jpg"), site.url("/held/3.jpg")})));
        bool closed = false;
        int busyAtClose = 0;
        QTimer::singleShot(0, this, [&] {
            MainWindow* window = nullptr;
            // Whatever fails below, the window closes so that the program ends.
            const auto closeAnyway = qScopeGuard([&] {
                if (window != nullptr && !closed) {
                    window->close();
                }
            });
            window = shownMainWindow();
            if (window == nullptr) {
                // Without a window there is nothing to close, and the event loop would go on for
                // good; quitting lets the routine return and the checks below fail.
                QApplication::quit();
                return;
            }
            retype(window->saveFolderField(), folder.path());
            QTest::mouseClick(window->clipboardDownloadButton(), Qt::LeftButton);
            // Opens the second window as well, so the close is tried with both on the screen; the
            // loop at the end checks that neither stays visible.
            QTest::mouseClick(window->debugButton(), Qt::LeftButton);
            // A failed check returns from the lambda only, not from the test. The guard above then
            // closes the window, so the routine still comes to its end.
            QTRY_COMPARE(site.heldWaiting(), 3);
            busyAtClose = site.heldWaiting();
            // close() returns true only if the window accepted it, so busy slots must not make it
            // refuse.
            closed = window->close();
        });
        QCOMPARE(runMainRoutine({"lovidar"}), 0);
        QVERIFY(closed);
        QCOMPARE(busyAtClose, 3);
        // Nothing waited for the server: its answers are still held.
        QCOMPARE(site.heldWaiting(), 3);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
        }
    }

    // A close that comes while the results page is on its way ends the program at once, also
    // when the page's server never answers.
    void closingDuringAPageFetchEndsAtOnce() {
        PictureSite site;
        QTemporaryDir folder;
        // Atomic because the server's report may write it on another thread than the one that
        // reads it. Zero means that no request for the page has come in.
        std::atomic<std::int64_t> closeAskedAt{0}; // steady clock ticks
        bool clicked = false;
        QTimer::singleShot(0, this, [&] {
            MainWindow* window = shownMainWindow();
            if (window == nullptr) {
                QApplication::quit();
                return;
            }
            retype(window->saveFolderField(), folder.path());
            retype(window->searchAddressField()->lineEdit(),
                   QString::fromStdString(site.url("/held-search?p=0")));
            // As the window manager's close request comes: while the page is awaited.
            site.setHeldReport([&closeAskedAt, window] {
                closeAskedAt = std::chrono::steady_clock::now().time_since_epoch().count();
                QMetaObject::invokeMethod(
                    window, [window] { window->close(); }, Qt::QueuedConnection);
            });
            QTest::mouseClick(window->queryDownloadButton(), Qt::LeftButton);
            clicked = true;
        });
        QCOMPARE(runMainRoutine({"lovidar"}), 0);
        const auto ended = std::chrono::steady_clock::now();
        // The report refers to a window that is gone by now, so it is taken away before the checks
        // go on.
        site.setHeldReport({});
        QVERIFY(clicked);
        QVERIFY(closeAskedAt != 0);
        // The stored value is a bare count of clock ticks. It is turned back into a duration, then
        // into a time point of the same clock, and only then subtracted.
        const std::chrono::duration<double, std::milli> took =
            ended - std::chrono::steady_clock::time_point(
                        std::chrono::steady_clock::duration(closeAskedAt.load()));
        qInfo("from the close to the program's end: %.1f ms", took.count());
        QVERIFY2(took < std::chrono::seconds(1), qPrintable(QString::number(took.count())));
        // Nothing waited for the server: the page is still held back.
        QCOMPARE(site.heldWaiting(), 1);
    }

    // A close ends the downloads it cuts off as the command line does: no cut picture stays,
    // and their addresses are forgotten so that the next run fetches them. A picture already
    // whole stays, and stays known.
    void closingForgetsTheDownloadsItCutsOff() {
        PictureSite site;
        QTemporaryDir folder;
        // The server begins to send these pictures and then stalls, so each leaves a .part file in
        // the folder, unlike a /held picture, whose answer has not begun.
        const std::vector<std::string> cut = {site.url("/cut/1.jpg"), site.url("/cut/2.jpg"),
                                              site.url("/cut/3.jpg")};
        const std::string whole = site.url("/pic/whole.jpg");
        // The whole picture stands between the cut ones. Four pictures fit into the five slots, so
        // it can finish while the others are stalled.
        QGuiApplication::clipboard()->setText(
            QString::fromStdString(resultsPage({cut[0], whole, cut[1], cut[2]})));
        const QDir dir(folder.path());
        bool closed = false;
        QTimer::singleShot(0, this, [&] {
            MainWindow* window = nullptr;
            const auto closeAnyway = qScopeGuard([&] {
                if (window != nullptr && !closed) {
                    window->close();
                }
            });
            window = shownMainWindow();
            if (window == nullptr) {
                QApplication::quit();
                return;
            }
            retype(window->saveFolderField(), folder.path());
            QTest::mouseClick(window->clipboardDownloadButton(), Qt::LeftButton);
            // The close has to find a known state: three partial files and one finished picture.
            // Closing earlier could cut off the whole picture too, or catch a download before it
            // had written anything.
            QTRY_COMPARE_WITH_TIMEOUT(dir.entryList({"*.part"}, QDir::Files).size(), 3, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(dir.entryList({"*.jpg"}, QDir::Files).size(), 1, 20000);
            closed = window->close();
        });
        QCOMPARE(runMainRoutine({"lovidar"}), 0);
        QVERIFY(closed);
        // The whole picture alone, whatever number it got.
        const QStringList files = dir.entryList(QDir::Files);
        // One picture and the two lists; a .part file left behind would make the count larger.
        QCOMPARE(files.size(), 3);
        QCOMPARE(dir.entryList({"*.jpg"}, QDir::Files).size(), 1);
        QVERIFY(files.contains("stopurls.txt") && files.contains("urls.txt"));
        QFile stopFile(dir.filePath("stopurls.txt"));
        QVERIFY(stopFile.open(QIODevice::ReadOnly));
        const std::string stopList = stopFile.readAll().toStdString();
        // The line end is part of the search, so the address has to fill its line to the end. The
        // cut addresses are searched without it, as they must not occur in any form.
        QVERIFY(stopList.find(whole + "\r\n") != std::string::npos);
        for (const std::string& address : cut) {
            QVERIFY2(stopList.find(address) == std::string::npos, address.c_str());
        }
    }
};

// Both classes carry Q_OBJECT inside a .cpp file, so their moc output is included at the end of
// it; without that include their meta-objects would be missing at link time.
LOVIDAR_UI_TEST(WindowProgramTest);
LOVIDAR_UI_TEST(MainRoutineTest);

#include "test_window_program.moc"
