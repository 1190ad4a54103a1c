// Local HTTP servers for the engine's tests, on 127.0.0.1 with a port the system picks, on
// one thread of plain sockets: fixed answers by request target (counted, their heads kept),
// and answers that send part of a body, or nothing, and then hold the connection.
#pragma once

#include "net/test_sockets.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lovidar::test {

class TestServer {
public:
    // What a target without an answer of its own gets.
    enum class Unknown { NotFound, Partial, Silent };
    static constexpr std::size_t kFirstPart = 1000; // body bytes a partial answer sends first

    struct Answer {
        std::string body;
        std::string contentType = "application/octet-stream";
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // An answer with its status, optionally cut off: only `cutAfter` body bytes are sent
    // (Content-Length still announces them all), then the connection is closed, or (held)
    // kept open until release() sends the rest.
    struct Reply {
        Reply(int status, Answer answer, std::optional<std::size_t> cutAfter = std::nullopt,
              bool held = false)
            : status(status), answer(std::move(answer)), cutAfter(cutAfter), held(held) {}
        int status;
        Answer answer;
        std::optional<std::size_t> cutAfter;
        bool held;
    };
    struct Counts {
        int requests = 0;       // requests that have arrived in full
        int closedByClient = 0; // connections the client has closed
    };

    explicit TestServer(Unknown unknown) : m_unknown(unknown) {
        m_listener = streamSocket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 128);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        makeWakePair(m_wake);
        m_thread = std::thread([this] { serve(); });
    }
    ~TestServer() {
        m_stopping = true;
        wake();
        m_thread.join();
        for (auto& connection : m_connections)
            if (connection.fd >= 0)
                closeSocket(connection.fd);
        closeSocket(m_listener);
        closeWakePair(m_wake);
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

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
    // The n-th request of `target` gets answers[n], and every later one the last answer.
    void answerInTurn(const std::string& target, std::vector<Reply> answers) {
        std::lock_guard lock(m_mutex);
        m_sequences[target] = std::move(answers);
    }
    // When each request of `target` arrived.
    std::vector<std::chrono::steady_clock::time_point> arrivals(const std::string& target) const {
        std::lock_guard lock(m_mutex);
        auto it = m_arrivals.find(target);
        return it == m_arrivals.end() ? std::vector<std::chrono::steady_clock::time_point>{}
                                      : it->second;
    }
    int hits(const std::string& target) const {
        std::lock_guard lock(m_mutex);
        auto it = m_hits.find(target);
        return it == m_hits.end() ? 0 : it->second;
    }
    int totalHits() const { return counts().requests; }
    // The head (request line and header lines) of every request so far, in arrival order.
    std::vector<std::string> heads() const {
        std::lock_guard lock(m_mutex);
        return m_heads;
    }
    Counts counts() const {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }
    // Waits until `check` holds for the counts or the time is up (a failing test's guard).
    template <typename Check>
    bool waitFor(Check check, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return check(m_counts); });
    }
    // Sends kFirstPart more bytes on every connection that holds a partial answer.
    void sendMore() {
        m_sendMore = true;
        wake();
    }
    // Sends the rest of every held reply.
    void release() {
        m_release = true;
        wake();
    }

private:
    struct Connection {
        int fd;
        std::string input;
        bool held = false; // a partial or silent answer: the connection takes nothing more
        std::string rest;  // of a held reply, for release()
    };

    void wake() { wakeUp(m_wake); }

    static void sendAll(int fd, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const long n = sendSome(fd, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }

    void respond(Connection& connection) {
        for (;;) {
            if (connection.held)
                return;
            auto end = connection.input.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            const std::string head = connection.input.substr(0, end);
            connection.input.erase(0, end + 4);
            auto first = head.find(' ');
            auto second = head.find(' ', first + 1);
            const std::string target = head.substr(first + 1, second - first - 1);

            Reply reply(200, Answer{});
            bool known = false;
            {
                std::lock_guard lock(m_mutex);
                ++m_counts.requests;
                const int hit = m_hits[target]++;
                m_arrivals[target].push_back(std::chrono::steady_clock::now());
                m_heads.push_back(head);
                if (auto it = m_sequences.find(target); it != m_sequences.end()) {
                    const auto& answers = it->second;
                    reply = answers.at(std::min<std::size_t>(hit, answers.size() - 1));
                    known = true;
                } else if (auto it = m_answers.find(target); it != m_answers.end()) {
                    reply.answer = it->second;
                    known = true;
                }
            }
            m_changed.notify_all();
            if (!known && m_unknown == Unknown::Silent) {
                connection.held = true;
                return;
            }
            if (!known && m_unknown == Unknown::Partial) {
                connection.held = true;
                sendAll(connection.fd, "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\n"
                                       "Content-Length: 100000000\r\n\r\nGIF89a" +
                                           std::string(kFirstPart - 6, 'p'));
                return;
            }
            if (!known)
                reply = Reply(404, Answer{"<html>not here</html>", "text/html", {}});
            const Answer& answer = reply.answer;
            std::string replyText = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
            replyText += "Content-Type: " + answer.contentType + "\r\n";
            for (const auto& [name, value] : answer.headers)
                replyText += name + ": " + value + "\r\n";
            replyText += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
            if (reply.cutAfter && reply.held) {
                sendAll(connection.fd, replyText + answer.body.substr(0, *reply.cutAfter));
                connection.rest = answer.body.substr(*reply.cutAfter);
                connection.held = true;
                return;
            }
            if (reply.cutAfter) {
                sendAll(connection.fd, replyText + answer.body.substr(0, *reply.cutAfter));
                shutdownSocket(connection.fd);
                connection.held = true;
                return;
            }
            sendAll(connection.fd, replyText + answer.body);
        }
    }

    void serve() {
        while (!m_stopping) {
            std::vector<pollfd> fds{watchReading(m_wake[0]), watchReading(m_listener)};
            for (auto& connection : m_connections)
                fds.push_back(watchReading(connection.fd));
            if (pollSockets(fds.data(), fds.size()) < 0)
                continue;
            if (fds[0].revents) {
                drainWake(m_wake);
                if (m_sendMore.exchange(false))
                    for (auto& connection : m_connections)
                        if (connection.held && m_unknown == Unknown::Partial)
                            sendAll(connection.fd, std::string(kFirstPart, 'q'));
                if (m_release.exchange(false))
                    for (auto& connection : m_connections)
                        if (connection.held && !connection.rest.empty()) {
                            sendAll(connection.fd, connection.rest);
                            connection.rest.clear();
                            connection.held = false;
                            respond(connection);
                        }
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                Connection& connection = m_connections[i - 2];
                char buffer[16384];
                const long n = receiveSome(connection.fd, buffer, sizeof buffer);
                if (n <= 0) {
                    closeSocket(connection.fd);
                    connection.fd = -1;
                    {
                        std::lock_guard lock(m_mutex);
                        ++m_counts.closedByClient;
                    }
                    m_changed.notify_all();
                    continue;
                }
                connection.input.append(buffer, static_cast<std::size_t>(n));
                respond(connection);
            }
            std::erase_if(m_connections, [](const Connection& c) { return c.fd < 0; });
            if (fds[1].revents & POLLIN) {
                const int fd = acceptSocket(m_listener);
                if (fd >= 0)
                    m_connections.push_back({fd, {}, false, {}});
            }
        }
    }

    const Unknown m_unknown;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_sendMore{false};
    std::atomic<bool> m_release{false};
    std::vector<Connection> m_connections; // the serving thread's own
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Answer> m_answers;
    std::map<std::string, std::vector<Reply>> m_sequences;
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> m_arrivals;
    std::map<std::string, int> m_hits;
    std::vector<std::string> m_heads;
    Counts m_counts;
};

// Answers what it is told to and 404 for the rest.
class PictureServer : public TestServer {
public:
    PictureServer() : TestServer(Unknown::NotFound) {}
};

// Holds every request: with a 200 header and the first part of a large body, or (silent)
// with nothing at all.
class StallServer : public TestServer {
public:
    explicit StallServer(bool silent = false)
        : TestServer(silent ? Unknown::Silent : Unknown::Partial) {}
};

} // namespace lovidar::test
