// The shell's "open" verb with Qt: web addresses go to the user's browser, nothing else is
// opened, because opening an outside text with the desktop's handlers can start programs.
#include "ui/qt_shell_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace lovidar {

namespace {

QUrl webUrl(const std::string& address) {
    const QUrl url(QString::fromLocal8Bit(address), QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return {};
    }
    // QUrl trims surrounding spaces in tolerant mode; the text must start with the scheme.
    const QString text = QString::fromLocal8Bit(address);
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return {};
    }
    return url;
}

} // namespace

bool QtShellOpener::isWebAddress(const std::string& address) {
    return !webUrl(address).isEmpty();
}

void QtShellOpener::open(const std::string& address) {
    const QUrl url = webUrl(address);
    if (!url.isEmpty()) {
        QDesktopServices::openUrl(url);
    }
}

} // namespace lovidar
