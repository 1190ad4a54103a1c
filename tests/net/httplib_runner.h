// Runs a cpp-httplib server on 127.0.0.1, port 0, on a thread of its own for one test.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <thread>

namespace lovidar::test {

class HttplibRunner {
public:
    enum class KeepAlive { No, Yes };

    // The server's routes are set before; it listens as soon as this returns. Without
    // keep-alive it answers one request per connection, so that stopping it never waits:
    // the getters keep idle connections open, and the server would hold each one until its
    // keep-alive time-out (5 s).
    explicit HttplibRunner(httplib::Server& server, std::string scheme = "http",
                           KeepAlive keepAlive = KeepAlive::No)
        : m_server(server), m_scheme(std::move(scheme)), m_port(bind(server, keepAlive)),
          m_thread([this] { m_server.listen_after_bind(); }) {}
    ~HttplibRunner() {
        // stop() only acts on a running accept loop; it starts right after the bind.
        while (m_port > 0 && !m_server.is_running()) {
            std::this_thread::yield();
        }
        m_server.stop();
        m_thread.join();
    }
    HttplibRunner(const HttplibRunner&) = delete;
    HttplibRunner& operator=(const HttplibRunner&) = delete;

    int port() const { return m_port; }
    std::string address(std::string_view path, std::string_view host = "127.0.0.1") const {
        return m_scheme + "://" + std::string(host) + ":" + std::to_string(m_port) +
               std::string(path);
    }

private:
    static int bind(httplib::Server& server, KeepAlive keepAlive) {
        if (keepAlive == KeepAlive::No) {
            server.set_keep_alive_max_count(1);
        }
        return server.bind_to_any_port("127.0.0.1");
    }

    httplib::Server& m_server;
    std::string m_scheme;
    int m_port;
    std::thread m_thread;
};

} // namespace lovidar::test
