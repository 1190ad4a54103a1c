// The window in its user's language: the choice from the system's UI languages, every text of
// the main window, the debug window, the help menu and the message boxes in English, and the
// source texts under Russian and the C locale; every caption fits its control in each.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "lists/list_file_error.h"
#include "net/http_outcome.h"
#include "window/debug_window.h"
#include "window/help_menu.h"
#include "window/message_texts.h"
#include "window/recording_desktop.h"
#include "window/search_address_box.h"
#include "window/slot_button.h"
#include "window/url_list_box.h"
#include "window/window_language.h"
#include "window/window_program.h"
#include "window/window_test_registry.h"

using namespace lovidar;
using lovidar::test::FixedClipboard;
using lovidar::test::RecordingMessages;
using lovidar::test::RecordingShell;

namespace {

// Every text the windows show, by control, with its hint.
struct Shown {
    // The object name by which everyTextInTheLanguage() looks the control up. A name no widget
    // bears fails the test with that name as the message.
    const char* control;
    const char16_t* text;
    // A row without a hint still checks it: the default empty string asks for an empty tooltip.
    const char16_t* hint = u"";
};

// The source texts, as the window has always shown them.
const Shown kRussian[] = {
    {"saveFolderCaption", u"Куда сохранять:"},
    {"clearFolder", u"Ч", u"Очистка"},
    {"digitCountCaption", u"Знакомест:"},
    {"prefixCaption", u"Префикс имён:"},
    {"urlOnly", u"Только url",
     u"Не закачивать картинки, а только сохранять url (например, для передачи ссылок другой "
     u"качалке)"},
    {"startNumberCaption", u"Начать с:"},
    {"keepName", u"Сохранять имя файла", u"Добавлять номер, не удаляя имени"},
    {"queryDownload", u"Закачать по запросу"},
    {"clipboardDownload", u"Закачать из буфера"},
    {"pageLamp", u"", u"Закачка страницы Я.Картинок"},
    {"debug", u"Отладка"},
    {"pageStep", u"+1"},
    {"menu", u"?"},
    {"slotButton1", u"П-1: %1\nСТОП"},
    {"slotButton5", u"П-5: %1\nСТОП"},
};

// It names the same controls as the Russian table and must have as many rows, because one loop
// chooses between the two arrays and that compiles only if their types, lengths included, are
// equal.
const Shown kEnglish[] = {
    {"saveFolderCaption", u"Save to:"},
    {"clearFolder", u"X", u"Clear"},
    {"digitCountCaption", u"Digits:"},
    {"prefixCaption", u"Name prefix:"},
    {"urlOnly", u"URLs only",
     u"Download no pictures, only save their URLs (for example, to pass the links to another "
     u"downloader)"},
    {"startNumberCaption", u"Start at:"},
    {"keepName", u"Keep file names", u"Add the number, keeping the name"},
    {"queryDownload", u"Download by query"},
    {"clipboardDownload", u"From clipboard"},
    {"pageLamp", u"", u"Fetching the Yandex Images page"},
    {"debug", u"Debug"},
    {"pageStep", u"+1"},
    {"menu", u"?"},
    {"slotButton1", u"T-1: %1\nSTOP"},
    {"slotButton5", u"T-5: %1\nSTOP"},
};

// The other texts: the windows' titles, the debug window's lines, the menu, the help text's
// first and last lines, the slot button's clock and a message box.
struct Others {
    const char16_t* title;
    const char16_t* debugTitle;
    const char16_t* query;
    // The line as it stands after showByteCount(2050), so the number here and the one in the test
    // go together.
    const char16_t* bytes;
    const char16_t* help;
    const char16_t* site;
    const char16_t* helpFirst;
    // Only the caption in front of the developer's name. The name comes from the build, so the
    // test checks that the line starts with this and goes on after it.
    const char16_t* developer;
    // Slot 2 after showClock(false, 12), which is why the caption counts 3.
    const char16_t* ticking;
    // The same button after showClock(false, 0), where the number disappears and the unit stays.
    const char16_t* blank;
    const char16_t* errorCaption;
    const char16_t* noFolder;
    // The numbers match the outcome made at the end of everyTextInTheLanguage(): 3000 bytes
    // received of 8000 announced.
    const char16_t* pageCutOff;
};

// Filled by position, so a field added to the struct must be added at the same place here and in
// the English set, or every later text moves by one.
const Others kRussianOthers{u"Ловидар",
                            u"Отладочная информация",
                            u"Запрос",
                            u"Закачано байт: 2050",
                            u"Справка",
                            u"На сайт",
                            u"Программа для закачивания картинок с выдачи Яндекс.Картинок.",
                            u"Разработчик: ",
                            u"П-3: 12c\nСТОП",
                            u"П-3: c\nСТОП",
                            u"Ошибка",
                            u"Нет папки сохранения и не удалось её создать!",
                            u"Не удалось загрузить страницу: оборвалась после 3000 из 8000 байт"};

const Others kEnglishOthers{
    u"Lovidar",
    u"Debug information",
    u"Query",
    u"Bytes received: 2050",
    u"Help",
    u"Website",
    u"A program that downloads pictures from the results pages of Yandex Images.",
    u"Developer: ",
    u"T-3: 12s\nSTOP",
    u"T-3: s\nSTOP",
    u"Error",
    u"There is no save folder, and it could not be made!",
    u"Could not load the page: cut off after 3000 of 8000 bytes"};

// Turns a literal from the tables into the QString the widgets return, reading up to the
// terminating null.
QString text(const char16_t* utf16) {
    return QString::fromUtf16(utf16);
}

bool hasCyrillic(const QString& text) {
    // Covers the Unicode block 0400 to 04FF, in which the Russian letters lie, ё included. It also
    // catches a single Cyrillic letter that looks like a Latin one. Being static, the expression
    // is built once.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

// Buttons and labels carry captions. Other widgets, line edits among them, give an empty string,
// so what the user types is not taken for text that needs translating.
QString shownText(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    return {};
}

// The width a control leaves its caption: a button's and a check box's contents as the style
// draws them (the caption is clipped to them), a label's contents.
int roomForCaption(QWidget* control) {
    QStyleOptionButton option;
    // Copies the control's rectangle, state, font metrics and palette into the option, so the
    // style works out the rectangle for this very widget. The caption is added by hand below,
    // because initFrom() knows nothing of it.
    option.initFrom(control);
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
        option.text = check->text();
        return control->style()
            ->subElementRect(QStyle::SE_CheckBoxContents, &option, control)
            .width();
    }
    // A tool button is no QPushButton, so it passes this cast by and is measured like a label, by
    // its contents rectangle.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        option.text = button->text();
        return control->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, control)
            .width();
    }
    return control->contentsRect().width();
}

// Each line of the caption, in the control's own font, fits the room the control gives it.
void checkFits(QWidget* control) {
    const int room = roomForCaption(control);
    // A slot button's caption has two lines, one above the other, so each must fit alone; their
    // widths are not added up. A caption exactly as wide as its room passes.
    for (const QString& line : shownText(control).split(QLatin1Char('\n'))) {
        const int width = control->fontMetrics().horizontalAdvance(line);
        // On failure this returns from the helper alone. The calling test goes on with its next
        // control, so one run can report several captions that are too wide.
        QVERIFY2(width <= room, qPrintable(QStringLiteral("%1: \"%2\" takes %3 of %4 pixels")
                                               .arg(control->objectName(), line)
                                               .arg(width)
                                               .arg(room)));
    }
}

// The search address and the URL list show data, the same in every language.
bool isData(const MainWindow& window, const QWidget* control) {
    // The inner widgets count as data as well: the line edit of the address box and the viewport
    // of the list are reached through isAncestorOf().
    for (const QWidget* data : {static_cast<const QWidget*>(window.searchAddressField()),
                                static_cast<const QWidget*>(window.urlListBox())})
        if (control == data || data->isAncestorOf(control))
            return true;
    return false;
}

} // namespace

// The tests install a WindowTranslation first, then build a window or ask MessageTexts for a text,
// and compare the result with the tables above. The translation is a local object, so its language
// holds until the end of the test or block that made it.
class WindowLanguageTest : public QObject {
    Q_OBJECT

private:
    // These three stand in for the message boxes, the shell and the clipboard. Each form gets
    // pointers to them, so they are members of the test and outlive every form made by makeForm().
    RecordingMessages m_messages;
    RecordingShell m_shell;
    FixedClipboard m_clipboard;

    std::unique_ptr<WindowProgram> makeForm() {
        // The recorder is shared by all tests and data rows, so boxes left by an earlier form are
        // dropped before a new one starts.
        m_messages.boxes.clear();
        auto form = std::make_unique<WindowProgram>(
            WindowProgram::Desktop{&m_messages, &m_shell, &m_clipboard});
        form->start();
        return form;
    }

private slots:
    // The rows together give the rule: the languages are tried in the user's order, and the first
    // that is English or Russian wins, whatever its country or script. C and POSIX both give C,
    // and a list with nothing usable, or an empty one, gives English.
    void choiceFollowsTheUiLanguages_data() {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("English") << QStringList{"en-US", "en-Latn-US", "en"} << "en";
        QTest::newRow("Russian") << QStringList{"ru-RU", "ru-Cyrl-RU", "ru"} << "ru";
        QTest::newRow("C locale") << QStringList{"C"} << "C";
        QTest::newRow("POSIX") << QStringList{"POSIX"} << "C";
        // The fallback is English and not the Russian source texts: a user who asks only for
        // German is shown the translation.
        QTest::newRow("none translated") << QStringList{"de-DE", "de-Latn-DE", "de"} << "en";
        // French is passed over, not answered with the fallback, so the Russian further down the
        // list is still found.
        QTest::newRow("Russian second") << QStringList{"fr", "fr-FR", "ru", "ru-RU"} << "ru";
        // The order decides: English comes before Russian here, so Russian is not reached even
        // though it is the language of the source texts.
        QTest::newRow("English after another") << QStringList{"pt-BR", "pt", "en", "ru"} << "en";
        QTest::newRow("Ukrainian, then Russian") << QStringList{"uk-UA", "ru-RU"} << "ru";
        QTest::newRow("English in another country") << QStringList{"en-GB"} << "en";
        QTest::newRow("underscores") << QStringList{"ru_RU"} << "ru";
        QTest::newRow("unknown tag passed over") << QStringList{"x-klingon", "ru"} << "ru";
        QTest::newRow("empty") << QStringList{} << "en";
    }
    void choiceFollowsTheUiLanguages() {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, chosen);
        // Russian is not listed as a translation because it is the source language and needs none.
        // A new translation must be added here, and the fallback rows above looked at again.
        QCOMPARE(translatedWindowLanguages(), QStringList{"en"});
        QCOMPARE(chooseWindowLanguage(uiLanguages), chosen);
    }

    // As the program starts: the system's own languages (LANG, LANGUAGE, LC_ALL) decide. The
    // test command runs this under set locales; elsewhere it has nothing to check.
    void systemLocaleDecides() {
        const QByteArray expected = qgetenv("LOVIDAR_EXPECTED_WINDOW_LANGUAGE");
        // The skip ends the function, so without the variable set the test is reported as skipped,
        // not as passed.
        if (expected.isEmpty())
            QSKIP("LOVIDAR_EXPECTED_WINDOW_LANGUAGE is not set");
        const QString language = chooseWindowLanguage(QLocale::system().uiLanguages());
        QCOMPARE(language, QString::fromLatin1(expected));
        // Made before the window and destroyed after it, as locals go in reverse order, so the
        // window lives wholly in the chosen language.
        const WindowTranslation translation(language);
        MainWindow window;
        // Russian and C share the source title, so only English needs a title of its own here.
        QCOMPARE(window.windowTitle(),
                 text(language == "en" ? kEnglishOthers.title : kRussianOthers.title));
    }

    void everyTextInTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
        // C is a row of its own although it expects the Russian texts, since it is a separate
        // value that chooseWindowLanguage() can return.
        QTest::newRow("C") << "C";
    }
    void everyTextInTheLanguage() {
        QFETCH(QString, language);
        // It has to stand before makeForm(): the form is built while the language is in force and,
        // being declared later, is gone before the translation is.
        const WindowTranslation translation(language);
        const bool english = language == "en";
        // Both ru and C must report the source language, because neither loads a translation of
        // its own.
        QCOMPARE(WindowTranslation::current(), english ? QStringLiteral("en") : kSourceLanguage);
        const Others& others = english ? kEnglishOthers : kRussianOthers;
        const auto form = makeForm();
        MainWindow& window = form->window();

        for (const Shown& shown : english ? kEnglish : kRussian) {
            const QWidget* control = window.findChild<QWidget*>(QLatin1String(shown.control));
            QVERIFY2(control != nullptr, shown.control);
            QCOMPARE(shownText(control), text(shown.text));
            QCOMPARE(control->toolTip(), text(shown.hint));
        }
        QCOMPARE(window.windowTitle(), text(others.title));
        SlotButton* slot = window.slotButton(2);
        slot->showClock(false, 12);
        QCOMPARE(slot->text(), text(others.ticking));
        slot->showClock(false, 0);
        QCOMPARE(slot->text(), text(others.blank));

        DebugWindow& debug = form->debugWindow();
        QCOMPARE(debug.windowTitle(), text(others.debugTitle));
        QCOMPARE(debug.queryLabel()->text(), text(others.query));
        debug.showByteCount(2050);
        QCOMPARE(debug.byteLabel()->text(), text(others.bytes));

        // The order of the entries is part of the check: choose(0) further down relies on Help
        // being the first.
        const QList<QAction*> entries = form->helpMenu().menu()->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0]->text(), text(others.help));
        QCOMPARE(entries[1]->text(), text(others.site));
        // The help text is kept in the locale's 8-bit encoding, so it is decoded before it is
        // compared or split into lines.
        const QStringList help = QString::fromLocal8Bit(form->helpMenu().helpText()).split('\n');
        QCOMPARE(help.size(), 22);
        QCOMPARE(help.first(), text(others.helpFirst));
        // The build's developer name behind its caption: a setting, the same in every language.
        QVERIFY(help.at(20).startsWith(text(others.developer)));
        // A line that held the caption alone would pass the check above, so the name behind it
        // must add something to the length.
        QVERIFY(help.at(20).size() > text(others.developer).size());
        // The text goes to the recorder instead of a real box, so nothing waits for an answer and
        // its caption can be read back at once.
        form->helpMenu().choose(0);
        QCOMPARE(QString::fromLocal8Bit(m_messages.boxes.back().caption), text(others.help));

        // In English nothing is left in Russian but the data: the search address, the URL list
        // and the developer's name.
        QStringList shown{window.windowTitle(),       debug.windowTitle(),
                          debug.queryLabel()->text(), debug.byteLabel()->text(),
                          entries[0]->text(),         entries[1]->text()};
        shown << help.mid(0, 20) << help.mid(21);
        // This goes through every widget in the window and not just those in the tables, so a new
        // control whose caption or hint was left untranslated is caught without a row of its own.
        for (QWidget* control : window.findChildren<QWidget*>()) {
            if (!isData(window, control))
                shown << shownText(control) << control->toolTip();
        }
        for (const QString& line : shown)
            QVERIFY2(!english || !hasCyrillic(line), qPrintable(line));

        // The save folder's box, from the press of a button with an empty folder field.
        m_messages.boxes.clear();
        // Nothing has been typed into the folder field of this new form, so the press ends in the
        // missing folder message. The recorder was cleared just before, and exactly one box must
        // follow.
        window.queryDownloadButton()->click();
        QCOMPARE(m_messages.boxes.size(), std::size_t{1});
        QCOMPARE(QString::fromLocal8Bit(m_messages.boxes[0].caption), text(others.errorCaption));
        QCOMPARE(QString::fromLocal8Bit(m_messages.boxes[0].text), text(others.noFolder));
        // This outcome is built by hand and worded directly, without a request. With the announced
        // size set, the text gives both numbers, received and total.
        HttpOutcome cut;
        cut.failure = HttpOutcome::Failure::CutOff;
        cut.received = 3000;
        cut.announced = 8000;
        QCOMPARE(MessageTexts::pageNotFetched(cut), text(others.pageCutOff));
    }

    // Every way a request can fail and every problem of a folder or a list, worded in English
    // with nothing Russian left, and in Russian as the window has always said them.
    void messageTextsInBothLanguages() {
        using Failure = HttpOutcome::Failure;
        // Holds the outcome and not a finished text, so the same rows can be worded twice, once
        // before and once after the English translation is installed.
        struct Case {
            HttpOutcome outcome;
            const char16_t* russian;
            const char16_t* english;
        };
        // Fills in every detail whatever the failure, so a message that names a detail it should
        // not is caught. The announced size is left alone, which is why the cut off text reads
        // 1200 bytes without a total.
        const auto outcome = [](Failure failure) {
            HttpOutcome o;
            o.failure = failure;
            o.received = 1200;
            o.status = 503;
            o.pictureFormat = "PNG";
            // 1024 is a whole number of KiB and is worded as 1 KiB/s. In the same way the largest
            // file, 256 * 1024 * 1024 bytes, is worded as 256 MiB.
            o.limits.floorBytesPerSecond = 1024;
            o.limits.floorWindow = std::chrono::seconds(30);
            o.limits.deadline = std::chrono::minutes(10);
            o.limits.maxFileBytes = 256 * 1024 * 1024;
            return o;
        };
        HttpOutcome small = outcome(Failure::TooSmall);
        // With a size known the message adds it, as 400x300. The plain TooSmall row, which has
        // none, must leave out the colon as well.
        small.pictureSize = PictureSize{400, 300};
        HttpOutcome gzip = outcome(Failure::NotPicture);
        gzip.gzipBody = true;
        HttpOutcome quick = outcome(Failure::TooSlow);
        // 1000 is no whole number of KiB and 250 ms no whole second, so both must fall to the
        // smaller unit instead of being rounded to 1 KiB/s or 0 s.
        quick.limits.floorBytesPerSecond = 1000;
        quick.limits.floorWindow = std::chrono::milliseconds(250);
        const Case cases[] = {
            {outcome(Failure::None), u"HTTP 503", u"HTTP 503"},
            {outcome(Failure::NotFetched), u"адрес не http и не https",
             u"not an http or https address"},
            {outcome(Failure::UnknownHost), u"неизвестный узел", u"unknown host"},
            {outcome(Failure::NoConnection), u"нет соединения", u"no connection"},
            {outcome(Failure::TimedOut), u"время ожидания истекло", u"timed out"},
            {outcome(Failure::TooSlow), u"слишком медленно: меньше 1 КиБ/с за 30 с",
             u"too slow: less than 1 KiB/s over 30 s"},
            {quick, u"слишком медленно: меньше 1000 байт/с за 250 мс",
             u"too slow: less than 1000 bytes/s over 250 ms"},
            {outcome(Failure::Overdue), u"не закончилась за 10 мин", u"not finished after 10 min"},
            {outcome(Failure::SecureChannel), u"не удалось установить защищённое соединение",
             u"secure connection failed"},
            {outcome(Failure::TooManyRedirects), u"слишком много перенаправлений",
             u"too many redirects"},
            {outcome(Failure::NoAnswer), u"нет ответа", u"no answer"},
            {outcome(Failure::CutOff), u"оборвалась после 1200 байт", u"cut off after 1200 bytes"},
            {outcome(Failure::TooLarge), u"оборвана после 1200 байт: слишком большая",
             u"cut off after 1200 bytes: too large"},
            {outcome(Failure::HttpStatus), u"HTTP 503", u"HTTP 503"},
            {outcome(Failure::TooLargePicture), u"больше допустимых 256 МиБ",
             u"larger than the 256 MiB allowed"},
            {outcome(Failure::Unfinished), u"неполная картинка PNG", u"incomplete PNG"},
            {outcome(Failure::NotPicture), u"не картинка", u"not a picture"},
            {gzip, u"не картинка: сжата gzip, как файлы .svgz",
             u"not a picture: gzip-compressed, as .svgz files are"},
            {outcome(Failure::TooSmall), u"слишком маленькая", u"too small"},
            {small, u"слишком маленькая: 400x300", u"too small: 400x300"},
            {outcome(Failure::NameTaken), u"имя файла занято", u"name taken"},
            {outcome(Failure::Stopped), u"остановлена", u"stopped"},
        };
        // No translation has been made in this test yet, so the source texts are in force. This
        // loop has to stay above the WindowTranslation below.
        for (const Case& c : cases)
            QCOMPARE(MessageTexts::requestFailure(c.outcome), text(c.russian));
        const QString foreign = QStringLiteral("символическая ссылка другого пользователя");
        QCOMPARE(MessageTexts::listError(kForeignLink), foreign);

        // From here to the end of the function the texts are English. The outcomes are the same as
        // before, so any difference comes from the language alone.
        const WindowTranslation translation(QStringLiteral("en"));
        for (const Case& c : cases)
            QCOMPARE(MessageTexts::requestFailure(c.outcome), text(c.english));
        QCOMPARE(MessageTexts::listError(kForeignLink),
                 QStringLiteral("a symbolic link of another user"));
        QCOMPARE(MessageTexts::listError(kNotRegularFile), QStringLiteral("not a regular file"));

        // For these texts the exact wording is not compared. They are gathered and checked for two
        // faults a translation can have: a Russian text left over and a place marker left
        // unfilled.
        QStringList said{MessageTexts::captchaCaption(), MessageTexts::captcha(),
                         MessageTexts::pageStateUnreadable(4096)};
        // One message for each of these kinds, with the same folder, error code and list path each
        // time, so a kind whose English text is missing shows up as Russian.
        for (const FolderProblem::Kind kind :
             {FolderProblem::Kind::NoFolder, FolderProblem::Kind::Busy,
              FolderProblem::Kind::ListUnreadable, FolderProblem::Kind::Unlocked})
            said << MessageTexts::folderProblem({kind, "/pictures", ENOLCK, "/pictures/urls.txt"});
        // Two lists and two values of the flag make four messages, as the wording may depend on
        // both.
        for (const char* list : {"/pictures/stopurls.txt", "/pictures/urls.txt"})
            for (const bool onlyUrls : {false, true})
                said << MessageTexts::listNotSaved({list, kNotRegularFile}, onlyUrls);
        for (const QString& line : said) {
            QVERIFY2(!hasCyrillic(line), qPrintable(line));
            // A percent sign followed by a digit means that an argument was never put in, for
            // instance because the translated text numbers its markers differently.
            QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("%\\d"))), qPrintable(line));
        }
        // The captcha box names the clipboard button as the window calls it.
        QVERIFY(MessageTexts::captcha().contains(QStringLiteral("“From clipboard”")));
    }

    // Qt's own texts (the standard buttons of the message boxes) follow where the system has
    // their translation.
    void qtOwnTextsFollow() {
        const QString cancel = QStringLiteral("Cancel");
        // With no translation installed Qt returns the key itself. This also shows that no earlier
        // test has left a translator behind.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        {
            // The inner block ends this language before the Russian one is made, so the two are
            // never installed together.
            const WindowTranslation plain(kPlainLanguage);
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        }
        const WindowTranslation russian(QStringLiteral("ru"));
        // Whether Qt's own Russian texts exist depends on the system's packages. A word that is
        // still Cancel means they are absent, which is no failure of the window, so the rest is
        // skipped.
        if (QCoreApplication::translate("QPlatformTheme", "Cancel") == cancel)
            QSKIP("this system has no Qt translation into Russian (qt6-translations-l10n)");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    }

    // There is no row for C, because it shows the same source captions as Russian.
    void captionsFitTheirControls_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("en") << "en";
    }
    void captionsFitTheirControls() {
        QFETCH(QString, language);
        const WindowTranslation translation(language);
        MainWindow window;
        // The window is shown first so that the fonts and style used for measuring are those the
        // user gets.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int checked = 0;
        for (QWidget* control : window.findChildren<QWidget*>()) {
            // Controls without a caption, such as the lamp and the empty address labels, have
            // nothing to measure, and the address box and URL list hold data of any length.
            if (shownText(control).isEmpty() || isData(window, control))
                continue;
            checkFits(control);
            ++checked;
        }
        // Twelve captioned controls and five slot buttons make 17. The count proves that the loop
        // really measured them, and it must be changed when a captioned control is added or
        // removed.
        QCOMPARE(checked, 17);
        // The widest a slot's clock gets: a picture has ten minutes at most.
        for (int slot = 0; slot < MainWindow::kSlotCount; ++slot) {
            // The loop above measured the slot buttons with their place marker still showing. Here
            // they carry three digits, 600 seconds being ten minutes, which takes a different
            // width and must fit too.
            window.slotButton(slot)->showClock(false, 600);
            checkFits(window.slotButton(slot));
        }
    }
};

LOVIDAR_UI_TEST(WindowLanguageTest);

#include "test_window_language.moc"
