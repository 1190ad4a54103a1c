// Collects the window test classes of test_widgets so that one executable runs them all.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace lovidar::test {

using UiTestFactory = std::function<std::unique_ptr<QObject>()>;

int registerUiTest(UiTestFactory factory);

} // namespace lovidar::test

#define LOVIDAR_UI_TEST(Class)                                                                     \
    static const int registered##Class =                                                           \
        ::lovidar::test::registerUiTest([] { return std::make_unique<Class>(); })
