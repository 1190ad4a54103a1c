// A small TCP server on 127.0.0.1 that runs a handler per connection.
#include "net/raw_server.h"

#include "net/test_sockets.h"

#include <cerrno>
#include <stdexcept>

namespace lovidar::test {

// Accepts connections on a loopback port and gives each one a thread that runs the handler, until
// the destructor ends them all. The accept loop waits on the listener and on a wake pair, and the
// latter is how the destructor stops it. m_lock guards m_sockets and m_workers, and a socket is
// listed in m_sockets for as long as it still has to be closed. The free functions below are
// blocking helpers for handlers to use on their socket.
RawServer::RawServer(Handler handler, int receiveBuffer) : m_handler(std::move(handler)) {
    m_listener = streamSocket();
    if (m_listener >= 0 && receiveBuffer > 0) {
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF,
                     reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = 0;
    socklen_t length = sizeof local;
    // Port 0 lets the system choose a free port; getsockname() then writes the chosen one back
    // into `local`, where m_port is read from.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&local), length) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        !makeWakePair(m_wake)) {
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(local.sin_port);
    // Started last, since the loop reads the listener and the wake pair set up above.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

RawServer::~RawServer() {
    // The acceptor goes first: once it is joined, no socket or worker can be added behind the
    // steps below.
    wakeUp(m_wake);
    m_acceptor.join();
    std::vector<std::thread> workers;
    {
        // Workers take a socket off the list and close it under this lock, so each one listed is
        // still open and its number cannot have been reused.
        std::lock_guard lock(m_lock);
        for (int socket : m_sockets) {
            shutdownSocket(socket);
#ifdef _WIN32
            // Under Wine a receive that waits on the socket wakes only when it is closed.
            closeSocket(socket);
#endif
        }
#ifdef _WIN32
        // Already closed above; with the list empty, the workers' erase finds nothing and they do
        // not close a second time.
        m_sockets.clear();
#endif
        // The threads are moved out and joined without the lock, because each worker needs it to
        // finish; joining under it would deadlock.
        workers.swap(m_workers);
    }
    for (auto& worker : workers) {
        worker.join();
    }
    closeSocket(m_listener);
    closeWakePair(m_wake);
}

std::string RawServer::address(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void RawServer::acceptLoop() {
    for (;;) {
        pollfd watched[2] = {watchReading(m_listener), watchReading(m_wake[0])};
        if (pollSockets(watched, 2) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Looked at before the listener, so a connection that arrives together with the wake-up is
        // not accepted.
        if (watched[1].revents != 0) {
            return;
        }
        const int socket = acceptSocket(m_listener);
        if (socket < 0) {
            continue;
        }
        ++m_connections;
        // Held until the thread is stored, so even a handler that returns at once cannot clean up
        // before its socket and thread are recorded. Finished threads stay in m_workers until the
        // destructor joins them.
        std::lock_guard lock(m_lock);
        m_sockets.push_back(socket);
        m_workers.emplace_back([this, socket] {
            m_handler(socket);
            std::lock_guard lock(m_lock);
            if (std::erase(m_sockets, socket) > 0) {
                closeSocket(socket); // not closed by the server's end already
            }
        });
    }
}

std::string readRequestHead(int socket) {
    std::string head;
    char byte = 0;
    while (head.find("\r\n\r\n") == std::string::npos) {
        // One byte at a time, so that nothing past the blank line is taken: a request body stays
        // in the socket for the handler to read.
        const long got = receiveSome(socket, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return {};
        }
        head += byte;
    }
    return head;
}

// A send may take only part of the data: if 60 of 100 bytes go, the remaining 40 are tried next.
// False means the peer may have received a part.
bool sendAll(int socket, std::string_view data) {
    while (!data.empty()) {
        const long sent = sendSome(socket, data.data(), data.size());
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void waitForClose(int socket) {
    char buffer[4096];
    for (;;) {
        const long got = receiveSome(socket, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            return;
        }
    }
}

void trickle(int socket, std::chrono::milliseconds every, std::string_view piece) {
    for (;;) {
        pollfd watched = watchReading(socket);
        // The poll's time-out is the clock: `piece` goes out only when `every` passes with nothing
        // to read. Incoming bytes are read and dropped, and they start the wait anew.
        const int ready = pollSockets(&watched, 1, static_cast<int>(every.count()));
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (ready > 0) {
            char buffer[4096];
            if (receiveSome(socket, buffer, sizeof buffer) <= 0) {
                return; // closed
            }
        } else if (ready == 0 && !sendAll(socket, piece)) {
            return;
        }
    }
}

// `extra` is inserted as it is, so each header line in it must bring its own line end. The length
// is only announced; a handler may send fewer bytes to act out a body cut short.
std::string responseHead(int status, std::size_t contentLength, std::string_view extra) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(contentLength) + "\r\n" + std::string(extra) +
           "Connection: close\r\n\r\n";
}

std::string keepAliveHead(int status, std::size_t contentLength) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

} // namespace lovidar::test
