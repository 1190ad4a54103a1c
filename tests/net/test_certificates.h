// A certificate authority and a server certificate for 127.0.0.1 and localhost, made with
// the openssl command for one test run.
#pragma once

#include <filesystem>
#include <string>

namespace lovidar::test {

struct TestCertificates {
    std::string caFile;   // PEM, to trust
    std::string certFile; // the server's certificate, signed by the CA
    std::string keyFile;
    bool ok = false;
};

TestCertificates makeTestCertificates(const std::filesystem::path& folder);

} // namespace lovidar::test
