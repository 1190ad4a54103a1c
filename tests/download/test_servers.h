// Local servers for the download engine's tests, on 127.0.0.1 with a port the system picks:
// a picture server that counts the requests per address, and a stall server that answers
// with part of a body (or nothing) and then holds the connection.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lovidar::test {

// Serves fixed answers by request target (path and query, as sent); everything else is a 404.
// Every request is counted by its target.
class PictureServer {
public:
    struct Answer {
        std::string body;
        std::string contentType = "application/octet-stream";
        httplib::Headers headers;
    };

    PictureServer() {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            ++m_hits[request.target];
            auto it = m_answers.find(request.target);
            if (it == m_answers.end()) {
                response.status = 404;
                response.set_content("<html>not here</html>", "text/html");
                return;
            }
            for (const auto& [name, value] : it->second.headers)
                response.set_header(name, value);
            response.set_content(it->second.body, it->second.contentType);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PictureServer() {
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    std::string url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + target;
    }
    void answer(const std::string& target, Answer answer) {
        std::lock_guard lock(m_mutex);
        m_answers[target] = std::move(answer);
    }
    void answer(const std::string& target, std::string body) {
        answer(target, Answer{std::move(body), "application/octet-stream", {}});
    }
    int hits(const std::string& target) const {
        std::lock_guard lock(m_mutex);
        auto it = m_hits.find(target);
        return it == m_hits.end() ? 0 : it->second;
    }
    int totalHits() const {
        std::lock_guard lock(m_mutex);
        int total = 0;
        for (const auto& [target, count] : m_hits)
            total += count;
        return total;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, int> m_hits;
};

// Takes connections and, once a request has arrived, sends a 200 header promising a large
// body plus the first part of it (or, silent, nothing at all); further parts only on
// sendMore. Tells when a client has gone.
class StallServer {
public:
    static constexpr std::size_t kFirstPart = 1000;

    explicit StallServer(bool silent = false) : m_silent(silent) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::pipe2(m_wake, O_CLOEXEC);
        m_thread = std::thread([this] { serve(); });
    }
    ~StallServer() {
        m_stopping = true;
        wake();
        m_thread.join();
        for (auto& connection : m_connections)
            ::close(connection.fd);
        ::close(m_listener);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    std::string url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + target;
    }
    // Sends one more part of kFirstPart bytes on every open connection.
    void sendMore() {
        m_sendMore = true;
        wake();
    }
    struct Counts {
        int requests = 0;       // requests that have arrived in full
        int closedByClient = 0; // connections the client has closed
    };
    Counts counts() const {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }
    std::vector<std::string> targets() const {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }
    // Waits until `check` holds for the counts or the time is up (a failing test's guard).
    template <typename Check>
    bool waitFor(Check check, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return check(m_counts); });
    }

private:
    struct Connection {
        int fd;
        std::string request;
        bool answered = false;
    };

    void wake() {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
    }

    void answer(Connection& connection) {
        auto end = connection.request.find("\r\n\r\n");
        if (connection.answered || end == std::string::npos)
            return;
        connection.answered = true;
        auto firstSpace = connection.request.find(' ');
        auto secondSpace = connection.request.find(' ', firstSpace + 1);
        {
            std::lock_guard lock(m_mutex);
            ++m_counts.requests;
            m_targets.push_back(
                connection.request.substr(firstSpace + 1, secondSpace - firstSpace - 1));
        }
        m_changed.notify_all();
        if (m_silent)
            return;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
                           "Content-Length: 100000000\r\n\r\n";
        head += std::string(kFirstPart, 'p');
        ::send(connection.fd, head.data(), head.size(), MSG_NOSIGNAL);
    }

    void serve() {
        while (!m_stopping) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (auto& connection : m_connections)
                fds.push_back({connection.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents) {
                char buffer[64];
                [[maybe_unused]] ssize_t n = ::read(m_wake[0], buffer, sizeof buffer);
                if (m_sendMore.exchange(false)) {
                    const std::string part(kFirstPart, 'q');
                    for (auto& connection : m_connections)
                        if (connection.answered && !m_silent)
                            ::send(connection.fd, part.data(), part.size(), MSG_NOSIGNAL);
                }
            }
            if (fds[1].revents & POLLIN) {
                int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    m_connections.push_back({fd, {}});
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                Connection& connection = m_connections[i - 2];
                char buffer[4096];
                ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(connection.fd);
                    connection.fd = -1;
                    {
                        std::lock_guard lock(m_mutex);
                        ++m_counts.closedByClient;
                    }
                    m_changed.notify_all();
                    continue;
                }
                connection.request.append(buffer, static_cast<std::size_t>(n));
                answer(connection);
            }
            std::erase_if(m_connections, [](const Connection& c) { return c.fd < 0; });
        }
    }

    const bool m_silent;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_sendMore{false};
    std::vector<Connection> m_connections; // serve() thread only
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Counts m_counts;
    std::vector<std::string> m_targets;
};

} // namespace lovidar::test
