// A small TCP server on 127.0.0.1 that runs a handler per connection, for answers a proper
// server library will not give: stalls, bodies cut off, requests captured byte for byte.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lovidar::test {

class RawServer {
public:
    // Runs on a thread of its own for each accepted connection; the socket is closed after.
    using Handler = std::function<void(int socket)>;

    // `receiveBuffer` (bytes; 0: the system's): each connection's receive buffer, set before
    // the listen so that the window a client is offered stays that small.
    explicit RawServer(Handler handler, int receiveBuffer = 0);
    // Unblocks handlers still waiting on their sockets, then joins every thread.
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return m_port; }
    std::string address(std::string_view path) const;
    int connections() const { return m_connections; }

private:
    void acceptLoop();

    Handler m_handler;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_workers;
};

// The request line and headers, up to and including the blank line ("" if the peer left).
std::string readRequestHead(int socket);
bool sendAll(int socket, std::string_view data);
// Blocks until the peer closes the connection (or the server shuts it down).
void waitForClose(int socket);
// Sends `piece` every `every` until the peer closes the connection (or the server shuts it
// down): a host that trickles.
void trickle(int socket, std::chrono::milliseconds every, std::string_view piece = "x");
// "HTTP/1.1 <status> X\r\nContent-Length: <length>\r\n<extra>Connection: close\r\n\r\n"
std::string responseHead(int status, std::size_t contentLength, std::string_view extra = {});
// The same without "Connection: close": the client may send its next request on the socket.
std::string keepAliveHead(int status, std::size_t contentLength);

} // namespace lovidar::test
