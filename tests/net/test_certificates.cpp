// A certificate authority and a server certificate for 127.0.0.1 and localhost.
#include "net/test_certificates.h"

#include <cstdlib>
#include <fstream>

namespace lovidar::test {

namespace {

// Builds a throwaway chain by running openssl three times through the shell: a self-signed
// authority, a server key with its signing request, and the certificate signed from that request.
// The runs are joined with &&, so the first failure skips the rest and leaves ok false, while the
// three paths are filled in either way.
bool run(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

} // namespace

TestCertificates makeTestCertificates(const std::filesystem::path& folder) {
    const auto at = [&](const char* name) { return (folder / name).string(); };
    TestCertificates files{at("ca.pem"), at("server.pem"), at("server.key")};
    // The temporary stream closes at the end of this statement, so the extensions are on disk
    // before the third run reads them.
    std::ofstream(at("server.ext")) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                       "basicConstraints=CA:FALSE\n"
                                       "extendedKeyUsage=serverAuth\n";
    // Without -nodes openssl would ask for a passphrase to encrypt each key, and the run would
    // wait for input.
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    files.ok = run("openssl req -x509" + key + " -keyout '" + at("ca.key") + "' -out '" +
                   files.caFile + "' -days 2 -subj '/CN=Lovidar Test CA'") &&
               run("openssl req" + key + " -keyout '" + files.keyFile + "' -out '" +
                   at("server.csr") + "' -subj '/CN=localhost'") &&
               run("openssl x509 -req -in '" + at("server.csr") + "' -CA '" + files.caFile +
                   "' -CAkey '" + at("ca.key") + "' -CAcreateserial -days 2 -out '" +
                   files.certFile + "' -extfile '" + at("server.ext") + "'");
    return files;
}

} // namespace lovidar::test
