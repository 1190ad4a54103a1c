// The language the window speaks: chosen from the user's UI languages as Qt programs choose,
// with its translations installed into the application before the first window is built.
#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>
#include <memory>

namespace lovidar {

// The window's own texts are Russian.
inline const QString kSourceLanguage = QStringLiteral("ru");
// The C/POSIX locale: the source texts, and Qt's own texts untranslated.
inline const QString kPlainLanguage = QStringLiteral("C");

// The languages with a translation of the window's texts compiled into the program ("en").
QStringList translatedWindowLanguages();

// `uiLanguages` as QLocale::system().uiLanguages() lists them, the user's first choice first
// (LANGUAGE, LC_ALL, LC_MESSAGES and LANG on Linux; the display languages on Windows): the
// first that is Russian or has a translation wins, "C" (the C/POSIX locale) gives the source
// texts as they are, and when none of them does, English.
QString chooseWindowLanguage(const QStringList& uiLanguages);

class WindowTranslation {
public:
    // Installs the window's translation into `language` (none for the source language) and
    // Qt's own, for the standard buttons, where the system or the program's folder has it.
    explicit WindowTranslation(const QString& language);
    // Takes them out again: the language that was in place before speaks again.
    ~WindowTranslation();
    WindowTranslation(const WindowTranslation&) = delete;
    WindowTranslation& operator=(const WindowTranslation&) = delete;

    // The language the window's texts are in now: the one installed last, else the source
    // language (also under the C/POSIX locale).
    static QString current();

private:
    QString m_previous;
    std::unique_ptr<QTranslator> m_window;
    std::unique_ptr<QTranslator> m_qt;
};

} // namespace lovidar
