// The Qt desktop services: which addresses reach the browser, the message boxes, the
// clipboard's text, and the program's resources.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "ui/program_resources.h"
#include "ui/qt_clipboard_reader.h"
#include "ui/qt_message_boxes.h"
#include "ui/qt_shell_opener.h"
#include "ui/ui_test_registry.h"

using namespace lovidar;

// Stands in for the browser: QDesktopServices hands http and https addresses to it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they arrived, so a test can check both how many came through and what
    // they were.
    QList<QUrl> urls;
public slots:
    // Has to stay a slot of this name: QDesktopServices finds it through the meta-object system
    // from the string "openUrl", not through a C++ reference.
    void openUrl(const QUrl& url) { urls << url; }
};

// Each private slot is a test that QTest runs by itself. The address test runs once per row of the
// slot with the same name plus "_data", and the message box tests arrange the answer before they
// open the box.
class DesktopTest : public QObject {
    Q_OBJECT

private:
    // A copy of what the box showed, taken while it was open, so the checks can run after the call
    // that showed it has returned.
    struct SeenBox {
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        QWidget* owner = nullptr;
    };

    // Answers the next modal box with OK, noting what it showed.
    void answerNextBox(SeenBox& seen) {
        // The box blocks its caller in a nested event loop, and this zero timer fires inside that
        // loop. It must therefore be set before the box is shown, and the referenced record must
        // live until then.
        QTimer::singleShot(0, this, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            // Read before the click, because the click closes the box.
            seen = {box->windowTitle(), box->text(), box->icon(),
                    static_cast<int>(box->buttons().size()), box->parentWidget()};
            // Ends the modal loop, which lets the blocked show call return to the test.
            box->button(QMessageBox::Ok)->click();
        });
    }

private slots:
    void onlyWebAddressesAreOpened_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.com/a.jpg" << true;
        QTest::newRow("http") << "http://example.com/a b.jpg?x=1&y=%41" << true;
        QTest::newRow("capital scheme") << "HTTPS://example.com/" << true;
        QTest::newRow("cyrillic host") << "http://пример.рф/картинка.jpg" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("initial entry") << "_123" << false;
        QTest::newRow("no scheme") << "example.com/a.jpg" << false;
        QTest::newRow("local path") << "/usr/bin/xterm" << false;
        QTest::newRow("file scheme") << "file:///etc/passwd" << false;
        QTest::newRow("other scheme") << "ftp://example.com/a.jpg" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // Three slashes leave the host empty and make "/etc/passwd" the path, so a web scheme
        // alone is not enough.
        QTest::newRow("no host") << "http:///etc/passwd" << false;
        QTest::newRow("space before") << " https://example.com/" << false;
        QTest::newRow("scheme later") << "x https://example.com/" << false;
    }

    void onlyWebAddressesAreOpened() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        UrlCatcher catcher;
        // Both schemes are caught before anything is opened; an address let through would
        // otherwise go to the real browser.
        QDesktopServices::setUrlHandler("http", &catcher, "openUrl");
        QDesktopServices::setUrlHandler("https", &catcher, "openUrl");
        QtShellOpener shell;
        shell.open(address.toStdString());
        // Unset before the comparisons, since a failing QCOMPARE returns at once and would skip
        // it.
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.urls.size(), opened ? 1 : 0);
        if (opened) {
            // The count check above has already returned on a mismatch, so a first element exists
            // here.
            QCOMPARE(catcher.urls[0], QUrl(address, QUrl::TolerantMode));
        }
    }

    void informationBoxIsModalWithIcon() {
        QWidget active;
        active.show();
        // The boxes below are built without an owner, and the active window is expected to become
        // the parent.
        QApplication::setActiveWindow(&active);
        QtMessageBoxes boxes;
        SeenBox seen;
        answerNextBox(seen);
        boxes.showInformation("строка 1\nстрока 2 <b>", "Справка");
        QCOMPARE(seen.caption, QStringLiteral("Справка"));
        QCOMPARE(seen.text, QStringLiteral("строка 1\nстрока 2 <b>"));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, 1);
        QCOMPARE(seen.owner, &active);
    }

    void errorBoxHasNoIconAndTheOwner() {
        // Never shown or activated, so the parent found later can only come from the constructor
        // argument.
        QWidget owner;
        QtMessageBoxes boxes(&owner);
        SeenBox seen;
        answerNextBox(seen);
        boxes.showError("Нет папки сохранения и не удалось её создать!", "Ошибка");
        QCOMPARE(seen.caption, QStringLiteral("Ошибка"));
        QCOMPARE(seen.text, QStringLiteral("Нет папки сохранения и не удалось её создать!"));
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, 1);
        QCOMPARE(seen.owner, &owner);
    }

    void clipboardTextAsLocalBytes() {
        QtClipboardReader reader;
        QGuiApplication::clipboard()->setText(QStringLiteral("<div>страница</div>"));
        QCOMPARE(reader.text(), std::string("<div>страница</div>"));
        QGuiApplication::clipboard()->clear();
        QCOMPARE(reader.text(), std::string());
    }

    void iconHasThreeSizes() {
        const QIcon icon = programIcon();
        // QIcon may give a smaller pixmap than asked for but does not enlarge one, so a raster
        // icon passes at 48 only if it holds an image at least that large.
        for (int side : {16, 32, 48}) {
            const QImage image = icon.pixmap(QSize(side, side)).toImage();
            QCOMPARE(image.size(), QSize(side, side));
            QVERIFY(image.hasAlphaChannel());
        }
    }
};

LOVIDAR_UI_TEST(DesktopTest);

#include "test_desktop.moc"
