// The Qt side of the engine tests: one QCoreApplication and the HTTP client's global set-up
// for the whole test program, and waiting on the event loop for a condition.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "net/http_global.h"

namespace lovidar::test {

inline void ensureApp() {
    // The servers are on this machine; a proxy from the environment must not be asked.
    static bool direct = (::setenv("no_proxy", "127.0.0.1,localhost", 1), true);
    (void)direct;
    static HttpGlobal http;
    if (QCoreApplication::instance())
        return; // a program that made its own (a benchmark timing the events)
    static int argc = 1;
    static char name[] = "lovidar-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Handles events until `done` holds; false when it still does not after `limitMs` (a
// failing test's guard, not a timing assumption).
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 20000) {
    if (done())
        return true;
    QDeadlineTimer deadline(limitMs);
    QEventLoop loop;
    QTimer look; // the condition may also hang on other threads, which post no event
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    look.start();
    loop.exec();
    return done();
}

} // namespace lovidar::test
