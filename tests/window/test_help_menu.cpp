// The "?" menu: its two entries, the help text line by line, the site through the shell,
// and the menu opening at the mouse pointer.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "build_settings.h"
#include "window/help_menu.h"
#include "window/recording_desktop.h"
#include "window/window_test_registry.h"

using namespace lovidar;
using lovidar::test::RecordingMessages;
using lovidar::test::RecordingShell;

class HelpMenuTest : public QObject {
    Q_OBJECT

private:
    // Once the menu is open: checks where it is, then types the keys.
    void whenMenuOpens(QMenu* popup, QPoint expectedAt, QList<Qt::Key> keys) {
        // Fires inside the popup's event loop, when whenMenuOpens() has long returned; the
        // pointer, position and keys are therefore captured by value.
        QTimer::singleShot(0, this, [=] {
            QCOMPARE(QApplication::activePopupWidget(), popup);
            QCOMPARE(popup->pos(), expectedAt);
            // Keys go to the popup itself. Nothing is selected at first, so one Down reaches the
            // first entry and a second Down the next.
            for (Qt::Key key : keys) {
                QTest::keyClick(popup, key);
            }
            popup->close(); // already closed unless a check above failed
        });
    }

private slots:
    void helpTextLetterForLetter() {
        RecordingMessages messages;
        RecordingShell shell;
        HelpMenu menu(messages, shell, nullptr, "https://example.org/");
        // One element per line of the help text. Neighbouring literals without a comma between
        // them join into one element, so a missing comma would merge two lines. The spelling is
        // compared exactly as it stands; only the developer and the release date follow the build
        // settings.
        const QStringList expected = {
            "Программа для закачивания картинок с выдачи Яндекс.Картинок.",
            "",
            "Порядок работы:",
            "1. Введите запрос для поиска либо url картинки для поиска похожих в соответствующее "
            "поле.",
            "2. Укажите, куда сохранять и параметры сохранения.",
            "3. Отметьте \"Только url\", если нужно только собрать url картинок без закачки "
            "картинок.",
            "4. Нажмите \"Закачать по запросу\", начнётся скачивание страницы Яндекс.Картинок, а "
            "потом и самих картинок.",
            "4.1. \"Закачать из буфера\" - это если в буфере обмена у вас лежит код страницы "
            "Яндекс.Картинок.",
            "5. Картинки начнут загружаться в пяти потоках. При зависании потока можно остановить "
            "его соотв. кнопкой.",
            "6. Чтобы закачать следующую по номеру страницу Яндекс.Картинок, нажмите \"+1\".",
            "Можно посмотреть закачаный код страницы Яндекс.Картинок кнопкой \"Отдладка\".",
            "",
            "В папке сохранения создаются два файла:",
            "1. urls.txt - если вы собираете только url, они будут там",
            "2. stopurls.txt - адреса уже скачанных картинок, чтобы повторно не закачивать. Для "
            "каждой папки - свой stopurls.txt.",
            "Верхняя строчкав файлах - последний запрос, который никак не используется "
            "программой, но поможет вам сориентироваться.",
            "--------------------------------------------------------------",
            "",
            "Программа: Ловидар",
            "Версия: 1",
            QStringLiteral("Разработчик: ") + QString::fromUtf8(build::kDeveloper),
            QStringLiteral("Дата выпуска: ") + QString::fromUtf8(build::kReleaseDate),
        };
        // Splitting keeps empty parts: blank lines match the empty elements, and a line break at
        // the very end would add one element too many and fail.
        QCOMPARE(QString::fromStdString(menu.helpText()).split('\n'), expected);

        // Index 0 is the help entry. It shows the text checked above in one information box and
        // leaves the shell alone.
        menu.choose(0);
        QCOMPARE(messages.boxes.size(), std::size_t{1});
        QCOMPARE(messages.boxes[0].kind, std::string("information"));
        QCOMPARE(messages.boxes[0].caption, std::string("Справка"));
        QCOMPARE(messages.boxes[0].text, menu.helpText());
        QVERIFY(shell.opened.empty());
    }

    void siteOpensEveryTime() {
        RecordingMessages messages;
        RecordingShell shell;
        HelpMenu menu(messages, shell, nullptr, "https://example.org/");
        // Chosen twice on purpose: the second choice must open the site again and not be dropped
        // as a repeat.
        menu.choose(1);
        menu.choose(1);
        QCOMPARE(shell.opened,
                 (std::vector<std::string>{"https://example.org/", "https://example.org/"}));
        // 2 is the first index past the two entries and -1 lies below them. Both must be ignored,
        // so the count stays at two and no box appears.
        menu.choose(2);
        menu.choose(-1);
        QCOMPARE(shell.opened.size(), std::size_t{2});
        QVERIFY(messages.boxes.empty());
    }

    void menuHasTwoPlainEntries() {
        RecordingMessages messages;
        RecordingShell shell;
        HelpMenu menu(messages, shell, nullptr, "https://example.org/");
        const QList<QAction*> actions = menu.menu()->actions();
        QCOMPARE(actions.size(), 2);
        // The order matters, because choose() takes the same indexes: 0 for help and 1 for the
        // site.
        QCOMPARE(actions[0]->text(), QStringLiteral("Справка"));
        QCOMPARE(actions[1]->text(), QStringLiteral("На сайт"));
        for (const QAction* action : actions) {
            QVERIFY(action->icon().isNull() && !action->isCheckable() && !action->isSeparator());
        }
    }

    void opensAtThePointer() {
        RecordingMessages messages;
        RecordingShell shell;
        QWidget window;
        window.resize(200, 100);
        window.show();
        HelpMenu menu(messages, shell, &window, "https://example.org/");

        // The pointer is placed before open(), since the popup is expected at its position in
        // screen coordinates, not at a place relative to the window.
        QCursor::setPos(123, 87);
        // Escape closes the popup without a choice, so neither service may have been called.
        whenMenuOpens(menu.menu(), QPoint(123, 87), {Qt::Key_Escape});
        menu.open();
        QVERIFY(messages.boxes.empty() && shell.opened.empty());

        // A second position shows that the pointer is read at every opening and not remembered
        // from the first.
        QCursor::setPos(40, 60);
        // Two steps down and Return pick the second entry, the site.
        whenMenuOpens(menu.menu(), QPoint(40, 60), {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        menu.open();
        QCOMPARE(shell.opened, std::vector<std::string>{"https://example.org/"});

        // The last opening ended on the second entry. One Down must reach the first entry now, so
        // the selection has to start afresh each time.
        whenMenuOpens(menu.menu(), QPoint(40, 60), {Qt::Key_Down, Qt::Key_Return});
        menu.open();
        // Exactly one box in the whole test: the two earlier openings added none.
        QCOMPARE(messages.boxes.size(), std::size_t{1});
        QCOMPARE(messages.boxes[0].caption, std::string("Справка"));
    }
};

LOVIDAR_UI_TEST(HelpMenuTest);

#include "test_help_menu.moc"
