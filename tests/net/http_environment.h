// Sets libcurl up once for a test program, before any test starts a server thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "net/http_global.h"

namespace lovidar::test {

class HttpEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_global = std::make_unique<HttpGlobal>(); }
    void TearDown() override { m_global.reset(); }

private:
    std::unique_ptr<HttpGlobal> m_global;
};

} // namespace lovidar::test
