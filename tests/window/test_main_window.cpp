// The main window through its real widgets: every control's place, text, hint and font, the
// tab order, and the controls that behave on their own (arrows, clear button, lamp, views).
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "lists/url_list.h"
#include "naming/file_number_counter.h"
#include "naming/start_number_field.h"
#include "window/address_label.h"
#include "window/main_window.h"
#include "window/page_lamp.h"
#include "window/program_resources.h"
#include "window/search_address_box.h"
#include "window/slot_button.h"
#include "window/start_number_edit.h"
#include "window/up_down_arrows.h"
#include "window/url_list_box.h"
#include "window/window_test_registry.h"

using namespace lovidar;

namespace {

// init() loads these two entries into the search address box. Their order matters: controls()
// expects the first one as the box's text, and searchAddressFieldKeepsItsTemplates() reads the
// second back at index 1.
const std::vector<std::string> kTemplates = {
    "https://yandex.ru/images/search?p=0&text=<запрос>",
    "https://yandex.ru/images/search?p=0&rpt=imagelike&img_url=<url картинки>",
};

// Each kind of control keeps its text behind a different getter, so the casts are tried in turn
// and the first that fits answers. A widget of none of these kinds gives an empty string, which is
// what a row with an empty text in controls_data() asks for.
QString controlText(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        return edit->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
        return combo->currentText();
    }
    return {};
}

// As the window system delivers it: a click, then the double click with its release.
void doubleClick(QWidget* widget, Qt::MouseButton button, QPoint at) {
    QTest::mouseClick(widget, button, {}, at);
    QTest::mouseDClick(widget, button, {}, at);
}

// grab() renders the widget afresh, so a colour set just before is seen without waiting for a
// paint event. The point is taken from the widget's logical size, which makes it the image's
// centre at a device pixel ratio of 1.
QRgb centrePixel(QWidget* widget) {
    return widget->grab().toImage().pixel(widget->width() / 2, widget->height() / 2);
}

} // namespace

// Each test function works on a freshly built and exposed window and drives it with QTest's mouse
// and key events, then reads the widgets or the signals they sent. Some tests also connect a
// model, such as UrlList or StartNumberField, to check the path from widget to model and back.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // init() builds it and cleanup() destroys it around each test function, and around each data
    // row of controls(), so text typed in one test cannot reach the next.
    std::unique_ptr<MainWindow> m_window;

    template <typename T = QWidget> T* control(const char* name) {
        T* found = m_window->findChild<T*>(QLatin1String(name));
        if (found == nullptr) {
            // A QVERIFY cannot stand here, because on failure it returns without a value and this
            // function must return a pointer. Ending the run with the control's name is clearer
            // than a null pointer used in the caller.
            qFatal("no control %s", name);
        }
        return found;
    }

private slots:
    void init() {
        m_window = std::make_unique<MainWindow>();
        m_window->searchAddressField()->setTemplates(kTemplates);
        m_window->show();
        // The later tests send focus, keys and clicks and ask for isVisible(), so they start only
        // once the window system has really exposed the window. If this fails, QTest skips the
        // test function itself.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void window() {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Ловидар"));
        QCOMPARE(m_window->size(), QSize(602, 451));
        const QIcon icon = m_window->windowIcon();
        // availableSizes() lists the sizes the icon really holds. A size that would only be scaled
        // from another one fails here, and the message gives the missing side.
        for (int side : {16, 32, 48}) {
            QVERIFY2(icon.availableSizes().contains(QSize(side, side)),
                     qPrintable(QString::number(side)));
        }
        // family() gives back the name that was asked for, while QFontInfo below tells which
        // installed font is used for it. Both are checked: the name must stay the Windows one, and
        // the machine must have Liberation Sans for it to resolve to.
        QCOMPARE(m_window->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(m_window->font().pointSize(), 8);
        // The Windows families are drawn with a metric-close Linux family.
        QCOMPARE(QFontInfo(m_window->font()).family(), QStringLiteral("Liberation Sans"));
        // The URL list asks for Arial, as its row in controls_data() says, not for the window's
        // family, so its substitution is checked separately.
        QCOMPARE(QFontInfo(m_window->urlListBox()->font()).family(),
                 QStringLiteral("Liberation Sans"));
    }

    void placedAtScreenCentre() {
        m_window->placeAtScreenCentre();
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // The size being centred is 610 by 479, not the 602 by 451 that window() finds for the
        // widget. On a 1920 by 1080 screen this gives (655, 300), since integer division drops the
        // half of 300.5. Only the screen's size is used, so the primary screen is taken to start
        // at the origin.
        QCOMPARE(m_window->pos(), QPoint((screen.width() - 610) / 2, (screen.height() - 479) / 2));
    }

    // Each row is named after the control's object name, because controls() finds its widget by
    // the current data tag. A renamed control therefore needs its row renamed too.
    void controls_data() {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");

        const QString sans = QStringLiteral("MS Sans Serif");
        // Fills in the font most controls share, 8 points of the window's family, so a row names
        // only what is particular to it. A hint left out means that the control must have no
        // tooltip, and bold is off unless asked for.
        auto row = [&](const char* name, QRect geometry, const QString& text,
                       const QString& hint = {}, bool bold = false) {
            QTest::newRow(name) << geometry << text << hint << sans << 8 << bold;
        };
        row("searchAddress", {5, 5, 570, 21}, QString::fromStdString(kTemplates[0]));
        row("pageStep", {575, 5, 20, 20}, "+1");
        row("saveFolderCaption", {5, 35, 86, 17}, "Куда сохранять:");
        row("saveFolder", {90, 30, 485, 20}, "");
        row("clearFolder", {575, 30, 20, 20}, "Ч", "Очистка");
        row("digitCountCaption", {5, 60, 73, 17}, "Знакомест:", {}, true);
        row("digitCount", {80, 55, 35, 20}, "2");
        row("digitCountArrows", {115, 55, 20, 20}, "");
        row("prefixCaption", {150, 60, 95, 17}, "Префикс имён:", {}, true);
        row("prefix", {245, 55, 100, 20}, "");
        row("urlOnly", {360, 60, 75, 20}, "Только url",
            "Не закачивать картинки, а только сохранять url (например, для передачи ссылок "
            "другой качалке)");
        row("startNumberCaption", {5, 85, 61, 17}, "Начать с:", {}, true);
        row("startNumber", {65, 80, 70, 20}, "1");
        row("keepName", {150, 80, 155, 20}, "Сохранять имя файла",
            "Добавлять номер, не удаляя имени", true);
        row("queryDownload", {5, 115, 130, 30}, "Закачать по запросу");
        row("clipboardDownload", {140, 115, 130, 30}, "Закачать из буфера");
        row("pageLamp", {280, 120, 25, 25}, "", "Закачка страницы Я.Картинок");
        row("debug", {505, 125, 65, 20}, "Отладка");
        row("menu", {575, 125, 20, 20}, "?");
        // Written out in full because row() would give it the shared family and size, while the
        // list uses a smaller font of its own.
        QTest::newRow("urlList") << QRect(5, 150, 590, 115) << QString() << QString()
                                 << QStringLiteral("Arial") << 7 << false;
        // Five buttons of height 35 stand one under another from y = 270: the fifth starts at 270
        // + 35 * 4 = 410 and ends at 445, inside the window's height of 451. The text keeps a
        // literal %1, which stays visible until showClock() is first called. QTest copies the row
        // name, so the temporary byte array may go.
        for (int slot = 1; slot <= 5; ++slot) {
            const QByteArray name = "slotButton" + QByteArray::number(slot);
            row(name.constData(), {5, 270 + 35 * (slot - 1), 65, 35},
                QStringLiteral("П-") + QString::number(slot) + QStringLiteral(": %1\nСТОП"));
        }
    }

    void controls() {
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        QFETCH(QString, family);
        QFETCH(int, points);
        QFETCH(bool, bold);

        // The controls stay put whatever the window's size.
        m_window->resize(900, 700);
        // Growing and then shrinking below the normal size would move or squeeze the controls if a
        // layout or an anchor held any of them.
        m_window->resize(300, 200);

        // The tag of the current row is the object name, and control() ends the run if no widget
        // bears it.
        const QWidget* widget = control(QTest::currentDataTag());
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(controlText(widget), text);
        QCOMPARE(widget->toolTip(), hint);
        QCOMPARE(widget->font().family(), family);
        QCOMPARE(widget->font().pointSize(), points);
        QCOMPARE(widget->font().bold(), bold);
        QVERIFY(widget->isVisible());
        QVERIFY(widget->isEnabled());
    }

    void addressLabelsStartEmptyAndTakeNoRoom() {
        for (int slot = 0; slot < MainWindow::kSlotCount; ++slot) {
            const AddressLabel* label = m_window->addressLabel(slot);
            // Object names count from 1 while slots count from 0, so slot 0 has addressLabel1.
            QCOMPARE(label->objectName(), QStringLiteral("addressLabel%1").arg(slot + 1));
            // Each label stands beside its slot button: the button ends at x = 70 and the label
            // starts at 75, and its top is 15 pixels below the button's, as 285 is to 270.
            QCOMPARE(label->pos(), QPoint(75, 285 + 35 * slot));
            QCOMPARE(label->text(), QString());
            QCOMPARE(label->width(), 0);
        }
    }

    void tabOrderIsCreationOrder() {
        const QStringList expected = {"queryDownload",
                                      "saveFolder",
                                      "clearFolder",
                                      "urlList",
                                      "clipboardDownload",
                                      "slotButton1",
                                      "startNumber",
                                      "digitCount",
                                      "digitCountArrows",
                                      "prefix",
                                      "keepName",
                                      "pageStep",
                                      "debug",
                                      "slotButton2",
                                      "slotButton3",
                                      "slotButton4",
                                      "slotButton5",
                                      "searchAddress",
                                      "urlOnly",
                                      "menu"};
        // The focus chain is a ring that also runs through the inner widgets of compound controls.
        // The walk starts at the control expected first and goes round once.
        QWidget* first = control(qPrintable(expected.first()));
        QStringList chain;
        QWidget* widget = first;
        do {
            // Only direct children of the window that accept Tab are collected. The inner parts,
            // such as the line edit inside the search address box, have another parent and drop
            // out.
            if (widget->parentWidget() == m_window.get() &&
                (widget->focusPolicy() & Qt::TabFocus)) {
                chain << widget->objectName();
            }
            // The size limit ends the walk when the chain holds more than was expected. It lets in
            // one entry too many, the 21st, so that QCOMPARE reports a difference instead of a
            // list cut to the right length.
            widget = widget->nextInFocusChain();
        } while (widget != first && chain.size() <= expected.size());
        QCOMPARE(chain, expected);
    }

    void noButtonIsDefault() {
        // Both flags are checked because in a dialog either can let Enter press a button the user
        // did not aim at, and QPushButton turns autoDefault on by itself there.
        for (const QPushButton* button : m_window->findChildren<QPushButton*>()) {
            QVERIFY2(!button->isDefault() && !button->autoDefault(),
                     qPrintable(button->objectName()));
        }
    }

    void digitCountArrowsStopAtOneAndTen() {
        QLineEdit* field = m_window->digitCountField();
        UpDownArrows* arrows = m_window->digitCountArrows();
        QVERIFY(field->isReadOnly());
        // The field is read-only, so typing must leave the starting 2 alone. The number changes
        // through the arrows.
        QTest::keyClicks(field, "7");
        QCOMPARE(field->text(), QStringLiteral("2"));

        // From 2, eight clicks reach 10 and the other four must change nothing. The way down is
        // alike: one click gives 9, eight more give 1, and four are spare.
        for (int click = 0; click < 12; ++click) {
            QTest::mouseClick(arrows->upArrow(), Qt::LeftButton);
        }
        QCOMPARE(field->text(), QStringLiteral("10"));
        QCOMPARE(arrows->position(), 10);
        QTest::mouseClick(arrows->downArrow(), Qt::LeftButton);
        QCOMPARE(field->text(), QStringLiteral("9"));
        for (int click = 0; click < 12; ++click) {
            QTest::mouseClick(arrows->downArrow(), Qt::LeftButton);
        }
        QCOMPARE(field->text(), QStringLiteral("1"));
        // The key goes to the arrows widget itself, not to one of its two buttons, so the keyboard
        // is checked apart from the mouse.
        QTest::keyClick(arrows, Qt::Key_Up);
        QCOMPARE(field->text(), QStringLiteral("2"));
    }

    void clearButtonEmptiesTheFolderField() {
        QSignalSpy changes(m_window.get(), &MainWindow::saveFolderChanged);
        QTest::keyClicks(m_window->saveFolderField(), "/tmp/pics");
        // One report for each of the nine characters typed, so the window tells of every keystroke
        // and not just of a finished edit.
        QCOMPARE(changes.count(), 9);
        QTest::mouseClick(m_window->clearButton(), Qt::LeftButton);
        QCOMPARE(m_window->saveFolderField()->text(), QString());
        QCOMPARE(changes.count(), 10);
        // Emptying an empty field is a change all the same.
        QTest::mouseClick(m_window->clearButton(), Qt::LeftButton);
        // QLineEdit sends textChanged only when its text really changes, so clearing an empty
        // field needs a report that does not depend on that signal alone.
        QCOMPARE(changes.count(), 11);
    }

    void prefixFieldTurnsSeparatorsIntoUnderscores() {
        QLineEdit* prefix = m_window->prefixField();
        prefix->setFocus();
        QTest::keyClicks(prefix, "../../PFX");
        // The two slashes are replaced one for one and the dots stay. The length is still nine
        // characters, so the caret ends at 9, just after the typed text.
        QCOMPARE(prefix->text(), QStringLiteral(".._.._PFX"));
        QCOMPARE(prefix->cursorPosition(), 9);
        prefix->clear();
        // A paste brings the whole string at once instead of key by key. It carries a backslash, a
        // slash and a null character, and each of them must come out as one underscore.
        QGuiApplication::clipboard()->setText(QStringLiteral("a\\b/c") + QChar(u'\0') + u'd');
        prefix->paste();
        QCOMPARE(prefix->text(), QStringLiteral("a_b_c_d"));
        // The clipboard is shared and outlives the window that cleanup() destroys, so the test's
        // text is taken off it here.
        QGuiApplication::clipboard()->clear();
    }

    void startNumberFieldKeepsDigitsOnly() {
        FileNumberCounter counter;
        StartNumberField model(counter);
        StartNumberEdit* field = m_window->startNumberField();
        model.setView(field);
        // This closes the loop: a user edit goes to the model with its text and caret, and the
        // model answers through the view set above and keeps the counter in step.
        connect(field, &StartNumberEdit::userChanged, field,
                [&](const std::string& text, int caret) { model.userChanged(text, caret); });

        field->setFocus();
        // The caret is put behind the starting 1, so the typed 5 makes 15 and not 51.
        field->setCursorPosition(1);
        QTest::keyClicks(field, "5");
        QCOMPARE(field->text(), QStringLiteral("15"));
        QCOMPARE(counter.value(), 15);

        // A letter is refused without a trace: the text, the caret behind the second digit and the
        // counter all stay as they were.
        QTest::keyClicks(field, "x");
        QCOMPARE(field->text(), QStringLiteral("15"));
        QCOMPARE(field->cursorPosition(), 2);
        QCOMPARE(counter.value(), 15);

        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        // An emptied field shows 0, but that 0 does not reach the counter, which keeps the last
        // number, 15.
        QCOMPARE(field->text(), QStringLiteral("0"));
        QCOMPARE(counter.value(), 15);

        // The shown 0 is selected first so that the 5 replaces it. From here the counter follows
        // the field again.
        field->selectAll();
        QTest::keyClicks(field, "5");
        QCOMPARE(field->text(), QStringLiteral("5"));
        QCOMPARE(counter.value(), 5);
    }

    void keepNameBoxReportsEveryUserClick() {
        // clicked() comes from a user's action and not from setChecked(), and it is sent both when
        // the box is ticked and when the tick is removed, hence two reports for two clicks.
        QSignalSpy clicks(m_window->keepNameBox(), &QCheckBox::clicked);
        QTest::mouseClick(m_window->keepNameBox(), Qt::LeftButton);
        QVERIFY(m_window->keepNameBox()->isChecked());
        QTest::mouseClick(m_window->keepNameBox(), Qt::LeftButton);
        QVERIFY(!m_window->keepNameBox()->isChecked());
        QCOMPARE(clicks.count(), 2);
    }

    void lampPaintsItsState() {
        PageLamp* lamp = m_window->pageLamp();
        QVERIFY(!lamp->isLit());
        QCOMPARE(centrePixel(lamp), PageLamp::kDarkColour);
        lamp->setLit(true);
        QCOMPARE(centrePixel(lamp), PageLamp::kLitColour);
        // Going back to dark shows that the colour follows the state both ways and does not stick
        // once lit.
        lamp->setLit(false);
        QCOMPARE(centrePixel(lamp), PageLamp::kDarkColour);
    }

    void slotButtonsShowTwoLines() {
        // Slots count from 0, so slot 2 is the button captioned with 3.
        SlotButton* button = m_window->slotButton(2);
        QCOMPARE(button->text(), QStringLiteral("П-3: %1\nСТОП"));
        button->showClock(false, 12);
        QCOMPARE(button->text(), QStringLiteral("П-3: 12c\nСТОП"));
        // Zero seconds leaves the number out but keeps the unit and the second line, so an idle
        // clock does not read as 0.
        button->showClock(false, 0);
        QCOMPARE(button->text(), QStringLiteral("П-3: c\nСТОП"));
    }

    void addressLabelSizesToItsTextAndReportsClicks() {
        AddressLabel* label = m_window->addressLabel(1);
        QSignalSpy clicks(label, &AddressLabel::clicked);
        // The ampersand and the tags are characters a label could take for a shortcut mark or for
        // rich text. address() must give them back unchanged.
        const std::string address = "https://example.com/a&b/<i>picture</i>.jpg";
        label->setAddress(address);
        QCOMPARE(label->address(), address);
        // The width is measured from the label's own text and font, so it follows whatever the
        // label holds. The position below does not move as the label grows: slot 1 is at 285 + 35
        // = 320.
        QCOMPARE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        QCOMPARE(label->pos(), QPoint(75, 320));
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        label->setAddress({});
        QCOMPARE(label->width(), 0);
    }

    void urlListMirrorsTheList() {
        UrlListBox* box = m_window->urlListBox();
        UrlList list;
        list.setView(box);
        list.clear(); // the view starts empty; the list's own first entry is not replayed
        QSignalSpy picked(box, &UrlListBox::lineSelected);
        for (int i = 0; i < 40; ++i) {
            list.add("https://example.com/" + std::to_string(i) + ".jpg");
        }
        QCOMPARE(box->count(), 40);
        QCOMPARE(box->item(39)->text(), QStringLiteral("https://example.com/39.jpg"));

        list.select(35);
        QCOMPARE(box->currentRow(), 35);
        QVERIFY(box->viewport()->rect().contains(box->visualItemRect(box->item(35))));
        list.add("late");
        QCOMPARE(box->currentRow(), 35);
        list.select(41);
        QVERIFY(box->selectedItems().isEmpty());
        QCOMPARE(picked.count(), 0); // the list's own selections are not reported back

        box->scrollToItem(box->item(0));
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {},
                          box->visualItemRect(box->item(2)).center());
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toInt(), 2);

        list.clear();
        QCOMPARE(box->count(), 0);
    }

    void urlListShowsTheListsSelectionWhateverTheModifiers() {
        UrlListBox* box = m_window->urlListBox();
        UrlList list;
        list.setView(box);
        list.clear();
        // A click now makes the round trip: the box reports the line, the list selects it, and the
        // list tells its view.
        connect(box, &UrlListBox::lineSelected, box, [&list](int index) { list.select(index); });
        for (int i = 0; i < 3; ++i) {
            list.add("entry " + std::to_string(i));
        }
        const QPoint onLine1 = box->visualItemRect(box->item(1)).center();
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, onLine1);
        QCOMPARE(list.selectedIndex(), 1);

        // Control with a click or with Space on the selected line does not take it away.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier, onLine1);
        // If Control toggled the line, the box would show nothing selected while the list still
        // held 1, and the two would disagree.
        QCOMPARE(box->selectedItems(), QList<QListWidgetItem*>{box->item(1)});
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(box->selectedItems(), QList<QListWidgetItem*>{box->item(1)});
        QCOMPARE(list.selectedIndex(), 1);
    }

    void urlListDoubleClickWithAnyButton() {
        UrlListBox* box = m_window->urlListBox();
        for (int i = 0; i < 3; ++i) {
            // No UrlList is used here. The test calls the view's own functions, as a list would,
            // so the results below come from the box alone.
            box->entryAdded(i, "entry " + std::to_string(i));
        }
        box->selectionChanged(0);
        QSignalSpy opens(box, &UrlListBox::doubleClickedAnywhere);
        QSignalSpy picked(box, &UrlListBox::lineSelected);
        const QPoint onLine2 = box->visualItemRect(box->item(2)).center();

        // A right double click opens the line already selected: the selection stays.
        doubleClick(box->viewport(), Qt::RightButton, onLine2);
        QCOMPARE(opens.count(), 1);
        QCOMPARE(box->currentRow(), 0);
        doubleClick(box->viewport(), Qt::MiddleButton, onLine2);
        QCOMPARE(opens.count(), 2);
        QCOMPARE(box->currentRow(), 0);

        // A left double click selects the line under the pointer first.
        doubleClick(box->viewport(), Qt::LeftButton, onLine2);
        QCOMPARE(box->currentRow(), 2);
        // One report for the whole sequence: the right and middle buttons pick nothing, and the
        // left double click reports its line once although it holds more than one press.
        QCOMPARE(picked.count(), 1);
        QCOMPARE(opens.count(), 3);

        // Below the last line: still a double click inside the box.
        doubleClick(box->viewport(), Qt::LeftButton, QPoint(10, box->viewport()->height() - 3));
        // Three short lines do not reach the bottom of the viewport, so this point lies on no line
        // at all, and the double click must still be reported.
        QCOMPARE(opens.count(), 4);
    }

    void searchAddressFieldKeepsItsTemplates() {
        SearchAddressBox* box = m_window->searchAddressField();
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(1).toStdString(), kTemplates[1]);
        QCOMPARE(box->maxVisibleItems(), 8);
        // An editable QComboBox gets a completer by default, which would extend a typed address
        // with one of the templates.
        QVERIFY(box->completer() == nullptr);

        QSignalSpy edits(box, &SearchAddressBox::textEditedByUser);
        // Text put in by the program must not be reported as the user's edit. It is left selected
        // as a whole with the caret at its end, so that typing would replace it.
        box->showTextSelected("https://yandex.ru/images/search?p=1&text=cat");
        QCOMPARE(edits.count(), 0);
        QCOMPARE(box->text(), std::string("https://yandex.ru/images/search?p=1&text=cat"));
        QCOMPARE(box->lineEdit()->selectedText(), box->currentText());
        QCOMPARE(box->lineEdit()->cursorPosition(), box->currentText().size());

        box->lineEdit()->setFocus();
        // End drops the selection first. Without it the typed letter would replace the whole
        // address instead of turning cat into cats.
        QTest::keyClick(box->lineEdit(), Qt::Key_End);
        QTest::keyClicks(box->lineEdit(), "s");
        QCOMPARE(edits.count(), 1);
        QCOMPARE(edits.last().at(0).value<std::string>(),
                 std::string("https://yandex.ru/images/search?p=1&text=cats"));
        // Enter does not make the typed text an item.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // By default an editable combo box adds the typed text to its list on Return, which would
        // make the count 3.
        QCOMPARE(box->count(), 2);

        // Choosing an entry counts as an edit too, so whoever listens to this one signal learns of
        // typed and chosen addresses alike.
        box->setCurrentIndex(1);
        QCOMPARE(edits.last().at(0).value<std::string>(), kTemplates[1]);
    }
};

LOVIDAR_UI_TEST(MainWindowTest);

#include "test_main_window.moc"
