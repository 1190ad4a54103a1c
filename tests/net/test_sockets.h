// The socket calls of the local test servers where POSIX and Windows (winsock) spell them
// differently, and a wake-up pair that poll can watch on both.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace lovidar::test {

#ifdef _WIN32
// Winsock is started once for the whole test program.
struct WinsockStarted {
    WinsockStarted() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
};
// Being inline, this is one object however many files include the header, so WSAStartup runs once.
// Other Winsock calls fail until it has.
inline const WinsockStarted kWinsockStarted;

// Socket handles are small numbers in practice; the servers keep them as int.
inline int streamSocket() {
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // SOCKET is unsigned, so a failure cannot be found with "< 0"; it is turned into the -1 that
    // the POSIX side returns.
    if (socket == INVALID_SOCKET)
        return -1;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(socket);
}
inline int acceptSocket(int listener) {
    const SOCKET socket = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return socket == INVALID_SOCKET ? -1 : static_cast<int>(socket);
}
inline void closeSocket(int socket) {
    ::closesocket(static_cast<SOCKET>(socket));
}
inline long sendSome(int socket, const char* data, std::size_t size) {
    return ::send(static_cast<SOCKET>(socket), data, static_cast<int>(size), 0);
}
inline long receiveSome(int socket, char* buffer, std::size_t size) {
    return ::recv(static_cast<SOCKET>(socket), buffer, static_cast<int>(size), 0);
}
// Ends both directions but keeps the handle, which still has to go to closeSocket.
inline void shutdownSocket(int socket) {
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}
inline pollfd watchReading(int socket) {
    pollfd watched{};
    watched.fd = static_cast<SOCKET>(socket);
    watched.events = POLLIN;
    return watched;
}
// Returns how many entries have events, 0 when the time ran out and -1 on failure. The default of
// -1 ms waits without limit.
inline int pollSockets(pollfd* watched, std::size_t count, int timeoutMs = -1) {
    return ::WSAPoll(watched, static_cast<ULONG>(count), timeoutMs);
}
// WSAPoll takes sockets only: the pair is a loopback connection.
inline bool makeWakePair(int pair[2]) {
    const int listener = streamSocket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // The port is left at 0, so the system picks a free one; getsockname then writes it into
    // address, where connect finds it.
    const bool listening =
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    pair[1] = listening ? streamSocket() : -1;
    // One thread can connect before it accepts, because the listening socket's queue completes the
    // connection by itself.
    const bool connected = pair[1] >= 0 && ::connect(pair[1], reinterpret_cast<sockaddr*>(&address),
                                                     sizeof address) == 0;
    // The ends match a pipe's: pair[0] is read and pair[1] is written.
    pair[0] = connected ? acceptSocket(listener) : -1;
    // The accepted connection does not depend on the listener, which is of no more use.
    closeSocket(listener);
    return pair[0] >= 0;
}
inline void wakeUp(int pair[2]) {
    const char byte = 1;
    sendSome(pair[1], &byte, 1);
}
inline void drainWake(int pair[2]) {
    char buffer[64];
    receiveSome(pair[0], buffer, sizeof buffer);
}
inline void closeWakePair(int pair[2]) {
    closeSocket(pair[0]);
    closeSocket(pair[1]);
}
#else
inline int streamSocket() {
    // The flag is set as the socket is made, leaving no moment in which a child process started by
    // another thread could inherit it.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
inline int acceptSocket(int listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
inline void closeSocket(int socket) {
    ::close(socket);
}
inline long sendSome(int socket, const char* data, std::size_t size) {
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE and end the test
    // program. The count returned may be less than size.
    return ::send(socket, data, size, MSG_NOSIGNAL);
}
inline long receiveSome(int socket, char* buffer, std::size_t size) {
    return ::recv(socket, buffer, size, 0);
}
inline void shutdownSocket(int socket) {
    ::shutdown(socket, SHUT_RDWR);
}
inline pollfd watchReading(int socket) {
    return pollfd{socket, POLLIN, 0};
}
inline int pollSockets(pollfd* watched, std::size_t count, int timeoutMs = -1) {
    return ::poll(watched, count, timeoutMs);
}
inline bool makeWakePair(int pair[2]) {
    return ::pipe2(pair, O_CLOEXEC) == 0;
}
inline void wakeUp(int pair[2]) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pair[1], &byte, 1);
}
// Takes up to 64 waiting bytes at once, so several wake-ups become one. The pipe is a blocking
// one: call this only after poll has reported pair[0] readable, or it waits for the next wakeUp.
inline void drainWake(int pair[2]) {
    char buffer[64];
    [[maybe_unused]] const ssize_t n = ::read(pair[0], buffer, sizeof buffer);
}
inline void closeWakePair(int pair[2]) {
    ::close(pair[0]);
    ::close(pair[1]);
}
#endif

} // namespace lovidar::test
