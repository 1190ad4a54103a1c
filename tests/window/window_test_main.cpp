// Runs every registered window test class on one QApplication; fails if any of them fails.
#include <QApplication>
#include <QMetaMethod>
#include <QTest>
#include <vector>

#include "window/window_test_registry.h"

#ifdef LOVIDAR_TEST_HTTP
#include <cstdlib>

#include "net/http_global.h"
#endif

namespace lovidar::test {

static std::vector<UiTestFactory>& factories() {
    static std::vector<UiTestFactory> all;
    return all;
}

int registerUiTest(UiTestFactory factory) {
    factories().push_back(std::move(factory));
    return static_cast<int>(factories().size());
}

#ifdef LOVIDAR_SKIPPED_TESTS
// The test functions that the build leaves out (it says why), as "Class::function" with ",".
// What runs is every other test function, found as QtTest finds them.
static std::vector<QByteArray> functionsToRun(const QObject& test) {
    const QList<QByteArray> skipped = QByteArray(LOVIDAR_SKIPPED_TESTS).split(',');
    const QByteArray className = test.metaObject()->className();
    std::vector<QByteArray> functions;
    for (int i = 0; i < test.metaObject()->methodCount(); ++i) {
        const QMetaMethod method = test.metaObject()->method(i);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0 || name.endsWith("_data") || name == "initTestCase" ||
            name == "cleanupTestCase" || name == "init" || name == "cleanup" ||
            skipped.contains(className.split(':').last() + "::" + name))
            continue;
        functions.push_back(name);
    }
    return functions;
}
#endif

} // namespace lovidar::test

int main(int argc, char** argv) {
#ifdef LOVIDAR_TEST_HTTP
    // The servers are on this machine; a proxy from the environment must not be asked.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    lovidar::HttpGlobal http; // before any thread starts
#endif
    QApplication app(argc, argv);
    int failures = 0;
    for (const auto& factory : lovidar::test::factories()) {
        const std::unique_ptr<QObject> test = factory();
#ifdef LOVIDAR_SKIPPED_TESTS
        if (argc == 1) {
            std::vector<QByteArray> functions = lovidar::test::functionsToRun(*test);
            std::vector<char*> arguments{argv[0]};
            for (QByteArray& function : functions)
                arguments.push_back(function.data());
            failures +=
                QTest::qExec(test.get(), static_cast<int>(arguments.size()), arguments.data());
            continue;
        }
#endif
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
