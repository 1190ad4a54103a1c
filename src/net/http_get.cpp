// One HTTP or HTTPS GET of a whole resource on libcurl, into memory or into a file, with
// progress, body and end notices raised on the calling thread in a fixed order.
#include "net/http_get.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>

#include "net/connection_pool.h"
#include "net/http_global.h"
#include "net/wire_address.h"

namespace lovidar {

namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 5.1; rv:52.0) Gecko/20100101 Firefox/52.0";
constexpr std::size_t kPartSize = 1025;
constexpr long kConnectSeconds = 30;
constexpr long kSilentSeconds = 60;
constexpr long kMaxRedirects = 20;
constexpr long kReceiveBuffer = 64 * 1024;
// Only a safety net: curl_multi_poll also wakes for libcurl's own timers and for abort().
constexpr int kPollMilliseconds = 1000;

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// libcurl opens its sockets without close-on-exec; pooled connections outlive the request,
// and a program started meanwhile (a browser opening an address) must not inherit them.
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// What a getter keeps between its requests.
struct GetterState {
    std::function<std::string()> addressSource;
    std::function<std::string()> fileNameSource;
    THIHTTP_Get::Notices notices;
    std::string caFile;

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> aborted{false};
    std::atomic<bool> captcha{false};
    std::string finalAddress; // written by the request, read from its body notice on

    std::mutex multiLock;
    CURLM* multi = nullptr; // guarded by multiLock; set only while a transfer runs
};

// The state of one request; lives on the stack of download(), so that a notice may start
// the next request of the same getter once this one has released its handles.
class Request {
public:
    Request(GetterState& getter, const THIHTTP_Get::Notices& notices)
        : m_getter(getter), m_notices(notices) {}
    ~Request() { closeFile(); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    void run();

private:
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        return static_cast<Request*>(self)->takeBody(data, size * count);
    }
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        static_cast<Request*>(self)->takeHeader(std::string_view(data, size * count));
        return size * count;
    }

    bool configure(CURL* easy, const std::string& address);
    void transfer(CURL* easy, CURLM* multi);
    std::size_t takeBody(const char* data, std::size_t size);
    void takeHeader(std::string_view line);
    void responseArrived();
    void flushFile();
    void closeFile();

    GetterState& m_getter;
    const THIHTTP_Get::Notices& m_notices;
    CURL* m_easy = nullptr;
    CURLcode m_result = CURLE_FAILED_INIT;
    bool m_finished = false;

    bool m_arrived = false;
    bool m_locationInBlock = false;
    bool m_stopped = false;
    std::uint32_t m_total = 0;
    std::string m_body;

    bool m_fileMode = false;
    int m_fd = -1;
    std::string m_unwritten; // parts of the current delivery not yet in the file
};

void Request::run() {
    if (m_getter.aborted || !m_getter.addressSource) {
        return;
    }
    const std::string address = m_getter.addressSource();
    if (!isWebAddress(address)) {
        return;
    }
    // The easy handle is this request's own; the multi handle is borrowed together with the
    // connections earlier requests left open in it.
    ConnectionPool* pool = HttpGlobal::connectionPool();
    CURL* easy = curl_easy_init();
    CURLM* multi = pool != nullptr ? pool->take() : ConnectionPool::newHandle();
    if (easy != nullptr && multi != nullptr && configure(easy, address)) {
        m_easy = easy;
        transfer(easy, multi);
    }
    if (multi != nullptr) {
        curl_multi_remove_handle(multi, easy);
    }
    char* reached = nullptr;
    if (easy != nullptr) {
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &reached);
    }
    const std::string finalAddress = reached != nullptr ? reached : "";
    curl_easy_cleanup(easy);
    m_easy = nullptr;
    // Read after transfer() has withdrawn the handle from abort(): a handle that an abort may
    // have woken, or whose transfer broke off, is never lent again.
    const bool clean = m_finished && m_result == CURLE_OK && !m_getter.aborted;
    if (pool != nullptr && clean) {
        pool->giveBack(multi);
    } else if (multi != nullptr) {
        curl_multi_cleanup(multi);
    }

    if (clean) {
        responseArrived(); // a finished transfer is a response, whatever its headers showed
    }
    if (!m_arrived) {
        return; // no response: no progress, no body, no file
    }
    m_getter.finalAddress = finalAddress;
    if (!m_stopped) {
        // The read that found the end of the body (or failed) reports the unchanged total.
        if (m_notices.progress) {
            m_notices.progress(m_total);
        }
    }
    closeFile();
    if (m_notices.body) {
        m_notices.body(m_fileMode ? std::string_view() : std::string_view(m_body));
    }
}

bool Request::configure(CURL* easy, const std::string& address) {
    const std::string wire = wireAddress(address);
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, wire.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openSocket) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kSilentSeconds) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::onBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::onHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK;
    if (void* share = HttpGlobal::shareHandle()) {
        ok = ok && curl_easy_setopt(easy, CURLOPT_SHARE, share) == CURLE_OK;
    }
    if (!m_getter.caFile.empty()) {
        // CAINFO replaces the default bundle; the system store stays in use through CAPATH.
        ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, m_getter.caFile.c_str()) == CURLE_OK;
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info != nullptr && info->capath != nullptr) {
            ok = ok && curl_easy_setopt(easy, CURLOPT_CAPATH, info->capath) == CURLE_OK;
        }
    }
    // No cookie engine, no credentials, no Accept-Encoding: cookies are not kept, nobody
    // is offered a login, and the body arrives as the server sent it.
    return ok;
}

void Request::transfer(CURL* easy, CURLM* multi) {
    {
        std::lock_guard lock(m_getter.multiLock);
        if (m_getter.aborted || curl_multi_add_handle(multi, easy) != CURLM_OK) {
            return;
        }
        m_getter.multi = multi;
    }
    while (!m_getter.aborted) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                m_finished = true;
                m_result = message->data.result;
            }
        }
        if (m_finished || running == 0) {
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
            break;
        }
    }
    std::lock_guard lock(m_getter.multiLock);
    m_getter.multi = nullptr;
}

std::size_t Request::takeBody(const char* data, std::size_t size) {
    responseArrived();
    std::size_t done = 0;
    bool aborted = false;
    while (done < size) {
        if (m_getter.aborted) {
            aborted = true; // no part after this one is taken
            break;
        }
        const std::size_t part = std::min(kPartSize, size - done);
        if (m_fileMode) {
            m_unwritten.append(data + done, part);
        } else {
            m_body.append(data + done, part);
        }
        done += part;
        m_total += static_cast<std::uint32_t>(part);
        if (m_notices.progress) {
            m_notices.progress(m_total);
        }
        if (m_getter.stopFlag) {
            m_stopped = true;
            break;
        }
    }
    // The parts taken so far reach the file, so that it always holds the reported total.
    flushFile();
    return m_stopped || aborted ? 0 : size;
}

void Request::takeHeader(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
        m_locationInBlock = false;
        return;
    }
    if (trimmed(line).empty()) {
        // The end of one answer's headers: it is the response unless libcurl follows it on.
        long code = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
        const bool redirect = code >= 300 && code < 400 && m_locationInBlock;
        if (code >= 200 && !redirect) {
            responseArrived();
        }
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (equalsNoCase(name, "location") && !value.empty()) {
        m_locationInBlock = true;
    } else if (equalsNoCase(name, "x-yandex-captcha") && equalsNoCase(value, "captcha")) {
        m_getter.captcha = true;
    }
}

void Request::responseArrived() {
    if (m_arrived || m_getter.aborted) {
        return;
    }
    m_arrived = true;
    // The file name is taken only now, so that no response leaves no file behind.
    const std::string name = m_getter.fileNameSource ? m_getter.fileNameSource() : std::string();
    if (name.empty()) {
        return;
    }
    m_fileMode = true;
    // Truncating: an existing file never keeps old bytes after the new ones. A file that
    // cannot be created leaves m_fd at -1, and the body is read and discarded.
    m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void Request::flushFile() {
    const char* data = m_unwritten.data();
    std::size_t left = m_unwritten.size();
    while (m_fd >= 0 && left > 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            closeFile(); // a full disk: the rest of the body is discarded
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    m_unwritten.clear();
}

void Request::closeFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace

struct THIHTTP_Get::Impl : GetterState {};

THIHTTP_Get::THIHTTP_Get() : m_impl(new Impl) {}

THIHTTP_Get::~THIHTTP_Get() {
    delete m_impl;
}

void THIHTTP_Get::setAddressSource(std::function<std::string()> source) {
    m_impl->addressSource = std::move(source);
}

void THIHTTP_Get::setFileNameSource(std::function<std::string()> source) {
    m_impl->fileNameSource = std::move(source);
}

void THIHTTP_Get::setNotices(Notices notices) {
    m_impl->notices = std::move(notices);
}

void THIHTTP_Get::setCaFile(std::string path) {
    m_impl->caFile = std::move(path);
}

bool THIHTTP_Get::captchaHeaderSeen() const {
    return m_impl->captcha;
}

std::string THIHTTP_Get::finalAddress() const {
    return m_impl->finalAddress;
}

void THIHTTP_Get::download() {
    // A copy, so that a notice may even replace the getter's notices.
    const Notices notices = m_impl->notices;
    m_impl->stopFlag = false;
    m_impl->captcha = false;
    m_impl->finalAddress.clear();
    {
        Request request(*m_impl, notices);
        request.run();
    }
    if (notices.end) {
        notices.end();
    }
}

void THIHTTP_Get::stop() {
    m_impl->stopFlag = true;
}

void THIHTTP_Get::abort() {
    m_impl->aborted = true;
    std::lock_guard lock(m_impl->multiLock);
    if (m_impl->multi != nullptr) {
        curl_multi_wakeup(m_impl->multi);
    }
}

} // namespace lovidar
