// The shell's "open" verb: web addresses go to the user's browser, nothing else is opened,
// because opening an outside text with the desktop's handlers can start programs.
#include "window/qt_shell_opener.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <utility>

#ifdef _WIN32
#include <QDesktopServices>

#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace lovidar {

namespace {

#ifdef _WIN32
// The shell's own "open" verb; the handles of this program are none of them inheritable.
QString browserProgram() {
    return {};
}

// A named program with one argument, started with handle inheritance off.
void startDetached(const QString& program, const QByteArray& argument) {
    QString commandLine = u'"' + QString(program).replace(u'/', u'\\') + QStringLiteral("\" \"") +
                          QString::fromLatin1(argument) + u'"';
    std::wstring command = commandLine.toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                         DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                         &process) != 0) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
}
#else

QString browserProgram() {
    QStringList candidates{QStringLiteral("xdg-open")};
    for (const char* variable : {"DEFAULT_BROWSER", "BROWSER"}) {
        const QString named = qEnvironmentVariable(variable);
        if (!named.isEmpty()) {
            candidates << named;
        }
    }
    candidates << QStringLiteral("google-chrome") << QStringLiteral("firefox")
               << QStringLiteral("mozilla") << QStringLiteral("opera");
    for (const QString& candidate : candidates) {
        const QString path =
            candidate.contains(u'/') ? candidate : QStandardPaths::findExecutable(candidate);
        if (!path.isEmpty()) {
            return path;
        }
    }
    return {};
}

// Starts `program` with one argument, detached as QProcess::startDetached does it (a new
// session; a double fork, so it is never this process's child), but with every descriptor
// beyond 0-2 closed: the browser must not inherit this program's sockets (libcurl's wake-up
// socket pairs are not close-on-exec) nor anything else it has open. QProcess of this Qt
// version runs no child modifier for a detached start, hence the fork here.
void startDetached(const QString& program, QByteArray argument) {
    QByteArray file = QFile::encodeName(program);
    char* argv[] = {file.data(), argument.data(), nullptr};
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int lastDescriptor = openMax > 0 && openMax < (1 << 20) ? int(openMax) : (1 << 20);

    // Between the fork and the exec only async-signal-safe calls: everything else is ready.
    const pid_t middle = ::fork();
    if (middle < 0) {
        return;
    }
    if (middle == 0) {
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            if (::close_range(3, ~0U, 0) != 0) {
                for (int fd = 3; fd < lastDescriptor; ++fd) {
                    ::close(fd);
                }
            }
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            ::execve(argv[0], argv, environ);
            ::_exit(127);
        }
        ::_exit(child < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
}
#endif

} // namespace

QtShellOpener::QtShellOpener(QString program) : m_program(std::move(program)) {}

QUrl QtShellOpener::webAddress(const std::string& address) {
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

void QtShellOpener::open(const std::string& address) {
    const QUrl url = webAddress(address);
    if (url.isEmpty()) {
        return;
    }
    const QString program = m_program.isEmpty() ? browserProgram() : m_program;
    if (!program.isEmpty()) {
        startDetached(program, url.toEncoded());
    }
#ifdef _WIN32
    else {
        QDesktopServices::openUrl(url);
    }
#endif
}

} // namespace lovidar
