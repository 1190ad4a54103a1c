// The Qt desktop services: which addresses reach the browser and what else it gets, the
// message boxes, the clipboard's text, and the program's resources.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

#include "window/program_resources.h"
#include "window/qt_clipboard_reader.h"
#include "window/qt_message_boxes.h"
#include "window/qt_shell_opener.h"
#include "window/window_test_registry.h"

using namespace lovidar;

// Checks the address filter apart from the starting of a program. The table of addresses goes
// through static functions, so no process runs for it; a single test then starts a small reporting
// program in the browser's place and reads the file it leaves behind. The message box tests set a
// timer first, because showing a box blocks until it is answered. Clipboard and icon are checked
// directly.
class DesktopTest : public QObject {
    Q_OBJECT

private:
    // Filled in while the box is open and compared after it has closed; the owner pointer is only
    // compared.
    struct SeenBox {
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        QWidget* owner = nullptr;
    };

    // Answers the next modal box with OK, noting what it showed.
    void answerNextBox(SeenBox& seen) {
        // Runs in the event loop that the modal box starts, so a test calls this before showing
        // the box. The record is held by reference and has to outlive that call.
        QTimer::singleShot(0, this, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failure here leaves only the lambda; the record then keeps its default values.
            QVERIFY(box != nullptr);
            seen = {box->windowTitle(), box->text(), box->icon(),
                    static_cast<int>(box->buttons().size()), box->parentWidget()};
            // Closing the box through its own button is what makes the blocked call return.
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
        // The scheme passes but the host is empty, because the third slash already begins the
        // path.
        QTest::newRow("no host") << "http:///etc/passwd" << false;
        QTest::newRow("space before") << " https://example.com/" << false;
        // A web address further along in the text does not count; the scheme has to come first.
        QTest::newRow("scheme later") << "x https://example.com/" << false;
    }

    void onlyWebAddressesAreOpened() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        const QUrl handedOn = QtShellOpener::webAddress(address.toStdString());
        // A refused address must give an empty QUrl, and an accepted one must equal Qt's tolerant
        // parse of the same text.
        QCOMPARE(handedOn, opened ? QUrl(address, QUrl::TolerantMode) : QUrl());
        // The yes-or-no form has to agree with the conversion on every row.
        QCOMPARE(QtShellOpener::isWebAddress(address.toStdString()), opened);
    }

    void browserGetsTheAddressAndNoDescriptorBeyondTheStandardOnes() {
        // Open as libcurl opens its wake-up socket pairs: inherited by whatever is started.
        int pair[2];
        // No SOCK_CLOEXEC is given, so both ends would stay open in a started program unless the
        // opener prevents it. The pipe below is inheritable in the same way.
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        QTemporaryDir folder;
        const QString report = folder.filePath(QStringLiteral("report"));
        // Set before the opener runs, since the program learns the file name from the environment
        // it inherits.
        qputenv("LOVIDAR_FD_REPORT", QFile::encodeName(report));

        // The constructor argument names the program to start in place of the browser.
        QtShellOpener shell(QStringLiteral(LOVIDAR_FD_REPORT_PROGRAM));
        // If this were started, it would write a report of its own to the same path.
        shell.open("file:///etc/passwd"); // not opened at all
        shell.open("https://example.com/a b.jpg?x=1");
        // The program runs alongside the test, so the file is polled for up to ten seconds. It is
        // written under another name and then renamed, so once it exists it is complete.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 10000);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The address comes first, with its space turned into %20. Each descriptor above 2 would
        // add a line with its number and target, so this exact match also shows that none was
        // inherited.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("https://example.com/a%20b.jpg?x=1\n"));

        qunsetenv("LOVIDAR_FD_REPORT");
        for (int fd : {pair[0], pair[1], pipeEnds[0], pipeEnds[1]}) {
            ::close(fd);
        }
    }

    void informationBoxIsModalWithIcon() {
        QWidget active;
        active.show();
        // With no owner given to the boxes, this window is the parent expected below.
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
        // Stays hidden and inactive, so it can become the parent only by being passed in.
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
        // An emptied clipboard reads as an empty string, not as the previous text.
        QGuiApplication::clipboard()->clear();
        QCOMPARE(reader.text(), std::string());
    }

    void iconHasThreeSizes() {
        const QIcon icon = programIcon();
        for (int side : {16, 32, 48}) {
            // A raster icon is scaled down but not up, so the request for 48 is the one that needs
            // a large enough image.
            const QImage image = icon.pixmap(QSize(side, side)).toImage();
            QCOMPARE(image.size(), QSize(side, side));
            QVERIFY(image.hasAlphaChannel());
        }
    }
};

LOVIDAR_UI_TEST(DesktopTest);

#include "test_desktop.moc"
