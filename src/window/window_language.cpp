// The window's language: chosen from the user's UI languages, its translations installed.
#include "window/window_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>

namespace lovidar {

namespace {

// Compiled in by the build (translations/*.ts), one file a language.
const QString kTranslationFolder = QStringLiteral(":/lovidar/i18n");
const QString kTranslationPrefix = QStringLiteral("lovidar_");

QString s_current = kSourceLanguage;

// Qt's own translations: where the system keeps them (Debian's qt6-translations-l10n), or in
// "translations" beside the program (the Windows zip).
bool loadQtTranslation(QTranslator& translator, const QString& language) {
    const QString name = QStringLiteral("qtbase_") + language;
    return translator.load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
           translator.load(name, QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/translations"));
}

} // namespace

QStringList translatedWindowLanguages() {
    QStringList languages;
    const QStringList files =
        QDir(kTranslationFolder).entryList({kTranslationPrefix + QStringLiteral("*.qm")});
    for (const QString& file : files)
        languages << file.mid(kTranslationPrefix.size()).chopped(3);
    return languages;
}

QString chooseWindowLanguage(const QStringList& uiLanguages) {
    const QStringList translated = translatedWindowLanguages();
    for (const QString& tag : uiLanguages) {
        if (tag == kPlainLanguage || tag == QLatin1String("POSIX"))
            return kPlainLanguage;
        // A tag QLocale does not know gives its C locale: no language, passed over.
        const QLocale::Language language = QLocale(tag).language();
        if (language == QLocale::Russian)
            return kSourceLanguage;
        const QString code = QLocale::languageToCode(language);
        if (language != QLocale::C && translated.contains(code))
            return code;
    }
    return QStringLiteral("en");
}

WindowTranslation::WindowTranslation(const QString& language) : m_previous(s_current) {
    if (language != kSourceLanguage && language != kPlainLanguage) {
        auto window = std::make_unique<QTranslator>();
        if (window->load(kTranslationPrefix + language, kTranslationFolder) &&
            QCoreApplication::installTranslator(window.get()))
            m_window = std::move(window);
    }
    if (language != kPlainLanguage) {
        auto qt = std::make_unique<QTranslator>();
        if (loadQtTranslation(*qt, language) && QCoreApplication::installTranslator(qt.get()))
            m_qt = std::move(qt);
    }
    s_current = m_window ? language : kSourceLanguage;
}

WindowTranslation::~WindowTranslation() {
    if (m_qt)
        QCoreApplication::removeTranslator(m_qt.get());
    if (m_window)
        QCoreApplication::removeTranslator(m_window.get());
    s_current = m_previous;
}

QString WindowTranslation::current() {
    return s_current;
}

} // namespace lovidar
