// Runs every registered window test class on one QApplication; fails if any of them fails.
#include <QApplication>
#include <QTest>
#include <vector>

#include "ui/ui_test_registry.h"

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
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
