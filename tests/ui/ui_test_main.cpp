// Runs every registered window test class on one QApplication; fails if any of them fails.
#include <QApplication>
#include <QTest>
#include <vector>

#include "ui/ui_test_registry.h"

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
    QApplication app(argc, argv);
    int failures = 0;
    for (const auto& factory : lovidar::test::factories()) {
        const std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
