// One HTTP or HTTPS GET of a whole resource on libcurl, into memory or into a file, with
// progress, body and end notices raised on the calling thread in a fixed order.
#include "net/http_get.h"

#include <curl/curl.h>
#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "net/connection_pool.h"
#include "net/http_global.h"
#include "net/picture_end.h"
#include "net/picture_signature.h"
#include "net/target_file.h"
#include "net/transfer_pace.h"
#include "net/wire_address.h"

namespace lovidar {

namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 5.1; rv:52.0) Gecko/20100101 Firefox/52.0";
constexpr std::size_t kPartSize = 1025;
constexpr long kConnectSeconds = 30;
constexpr long kMaxRedirects = 20;
constexpr long kReceiveBuffer = 64 * 1024;
// Only a safety net: curl_multi_poll also wakes for libcurl's own timers, for abort() and
// when the transfer's pace is due to be looked at.
constexpr std::chrono::milliseconds kPollWait{1000};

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
#ifdef _WIN32
    const SOCKET socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket != INVALID_SOCKET)
        ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    return socket;
#else
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
#endif
}

// What a getter keeps between its requests.
struct GetterState {
    std::function<std::string()> addressSource;
    std::function<std::string()> fileNameSource;
    THIHTTP_Get::Notices notices;
    std::string caFile;
    std::string cookieFile;
    TransferLimits limits;
    std::optional<PictureSize> minimumSize;

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> aborted{false};
    std::atomic<bool> captcha{false};
    HttpOutcome outcome;      // the latest request's; written only by the thread that runs it
    std::string finalAddress; // written by the request, read from its body notice on

    std::mutex multiLock;
    CURLM* multi = nullptr; // guarded by multiLock; set only while a transfer runs
};

using Failure = HttpOutcome::Failure;

Failure failureBeforeAnswer(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Failure::UnknownHost;
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return Failure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return Failure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Failure::SecureChannel;
    case CURLE_TOO_MANY_REDIRECTS:
        return Failure::TooManyRedirects;
    default:
        return Failure::NoAnswer;
    }
}

// The state of one request; lives on the stack of download(), so that a notice may start
// the next request of the same getter once this one has released its handles.
class Request {
public:
    Request(GetterState& getter, const THIHTTP_Get::Notices& notices)
        : m_getter(getter), m_notices(notices), m_outcome(getter.outcome) {
        m_outcome = HttpOutcome{};
        m_outcome.limits = getter.limits;
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    void run();

private:
    // Where the body goes. The phase changes in this order only, and a request may end in
    // any of them.
    enum class Phase {
        AwaitingAnswer, // no final answer yet (redirects and 1xx answers pass by)
        Memory,         // memory mode: the body is kept in m_body
        Sniffing,       // file mode: leading bytes held until they show a picture or not
        Writing,        // file mode: a picture; the target file is open
        Refusing,       // the outcome is decided; no byte more is taken
    };

    // libcurl calls these from C: nothing may be thrown through them.
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) try {
        static_cast<Request*>(self)->m_brought += size * count;
        return static_cast<Request*>(self)->takeBody(data, size * count);
    } catch (...) {
        static_cast<Request*>(self)->refuse(Failure::NoAnswer);
        return 0;
    }
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) try {
        static_cast<Request*>(self)->m_brought += size * count;
        return static_cast<Request*>(self)->takeHeader(std::string_view(data, size * count))
                   ? size * count
                   : 0;
    } catch (...) {
        static_cast<Request*>(self)->refuse(Failure::NoAnswer);
        return 0;
    }

    bool configure(CURL* easy, const std::string& address);
    void transfer(CURL* easy, CURLM* multi);
    std::size_t takeBody(const char* data, std::size_t size);
    bool takeHeader(std::string_view line);
    void answerArrived();
    void takePart(std::string_view part);
    bool sniff(bool complete);
    bool keepInFile(std::string_view data);
    bool showsTooSmall(std::string_view part);
    void refuse(Failure failure);
    void settle(CURLcode result);
    bool endMarked() const;
    Failure pictureEnded();

    GetterState& m_getter;
    const THIHTTP_Get::Notices& m_notices;
    HttpOutcome& m_outcome;
    CURL* m_easy = nullptr;
    CURLcode m_result = CURLE_FAILED_INIT;
    bool m_finished = false;

    Phase m_phase = Phase::AwaitingAnswer;
    bool m_arrived = false; // an answer (final headers or body bytes) arrived
    bool m_locationInBlock = false;
    bool m_chunked = false; // the latest answer's body comes in chunks, its end marked
    bool m_decided = false; // m_outcome.failure is final
    bool m_stoppedByFlag = false;
    std::string m_body; // memory mode's body, or file mode's leading bytes
    std::string m_fileName;
    TargetFile m_file;
    PictureEnd m_end;            // follows the bytes that go into the file
    std::uint64_t m_brought = 0; // header and body bytes received, for the speed floor
    PictureHeaderSize m_header;  // file mode with a minimum size: follows the body's start
};

void Request::run() {
    if (m_getter.aborted) {
        m_outcome.failure = Failure::Stopped;
        return;
    }
    const std::string address = m_getter.addressSource ? m_getter.addressSource() : std::string();
    if (!isWebAddress(address)) {
        m_outcome.failure = Failure::NotFetched;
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
    // Read after transfer() has withdrawn the handle from abort(): a handle that an abort may
    // have woken, or whose transfer broke off, is never lent again.
    const bool clean = m_finished && m_result == CURLE_OK && !m_getter.aborted;
    if (clean) {
        answerArrived(); // a finished transfer is an answer, whatever its headers showed
    }
    settle(m_finished ? m_result : CURLE_ABORTED_BY_CALLBACK);
    curl_easy_cleanup(easy);
    m_easy = nullptr;
    if (pool != nullptr && clean) {
        pool->giveBack(multi);
    } else if (multi != nullptr) {
        curl_multi_cleanup(multi);
    }

    if (!m_arrived) {
        return; // no answer: no progress, no body, no file
    }
    m_getter.finalAddress = finalAddress;
    if (!m_stoppedByFlag && m_notices.progress) {
        // The read that found the end of the body (or failed) reports the unchanged total.
        m_notices.progress(m_outcome.received);
    }
    if (m_notices.body) {
        m_notices.body(m_phase == Phase::Memory ||
                               (m_phase == Phase::Refusing && m_fileName.empty())
                           ? std::string_view(m_body)
                           : std::string_view());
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
    // An abort (the slot button, exit, Ctrl-C) never waits for a name look-up in progress:
    // libcurl lets its resolver thread finish on its own instead of joining it.
    ok = ok && curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openSocket) == CURLE_OK;
    // The speed floor and the deadline are watched by transfer(), which tells them apart from
    // a connection that does not open in time.
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds) == CURLE_OK;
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
    if (!m_getter.cookieFile.empty()) {
        // Read only: without CURLOPT_COOKIEJAR nothing is ever written back, and what a
        // server sets lives only as long as this request's handle.
        ok = ok &&
             curl_easy_setopt(easy, CURLOPT_COOKIEFILE, m_getter.cookieFile.c_str()) == CURLE_OK;
    }
    // Otherwise no cookie engine; no credentials, no Accept-Encoding: cookies are not kept,
    // nobody is offered a login, and the body arrives as the server sent it.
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
    TransferPace pace(m_getter.limits, TransferPace::Clock::now());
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
        const auto now = TransferPace::Clock::now();
        const TransferPace::Verdict verdict = pace.check(now, m_brought);
        if (verdict != TransferPace::Verdict::OnPace) {
            // A slow host fails at once, whatever it has sent: the slot goes on.
            refuse(verdict == TransferPace::Verdict::TooSlow ? Failure::TooSlow : Failure::Overdue);
            break;
        }
        const auto wait = std::min(kPollWait, pace.checkWithin(now));
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) !=
            CURLM_OK) {
            break;
        }
    }
    std::lock_guard lock(m_getter.multiLock);
    m_getter.multi = nullptr;
}

std::size_t Request::takeBody(const char* data, std::size_t size) {
    answerArrived();
    const Phase sink = m_phase;
    std::size_t done = 0;
    while (done < size && m_phase != Phase::Refusing) {
        if (m_getter.aborted) {
            refuse(Failure::Stopped); // no part after this one is taken
            break;
        }
        std::size_t part = std::min(kPartSize, size - done);
        if (m_phase == Phase::Memory && m_outcome.received + part > THIHTTP_Get::kMemoryLimit) {
            part = static_cast<std::size_t>(THIHTTP_Get::kMemoryLimit - m_outcome.received);
            refuse(Failure::TooLarge);
        } else if (m_phase != Phase::Memory &&
                   m_outcome.received + part > m_getter.limits.maxFileBytes) {
            refuse(Failure::TooLargePicture); // what the file holds goes with it
            break;
        } else if (m_phase != Phase::Memory && showsTooSmall(std::string_view(data + done, part))) {
            refuse(Failure::TooSmall); // the rest of the picture is never fetched
            break;
        }
        takePart(std::string_view(data + done, part));
        done += part;
        if (m_getter.stopFlag) {
            m_stoppedByFlag = true;
            refuse(Failure::Stopped);
        }
    }
    // File mode writes each delivery at once, not each part; the parts taken so far reach the
    // file, so that it always holds what the progress notices reported.
    if (sink == Phase::Writing) {
        keepInFile(m_body);
        m_body.clear();
    } else if (m_phase == Phase::Sniffing) {
        sniff(false);
    }
    return m_phase == Phase::Refusing ? 0 : size;
}

void Request::takePart(std::string_view part) {
    if (part.empty()) {
        return;
    }
    m_body.append(part);
    m_outcome.received += part.size();
    if (m_notices.progress) {
        m_notices.progress(m_outcome.received);
    }
}

bool Request::takeHeader(std::string_view line) {
    if (line.substr(0, 5) == "HTTP/") {
        m_locationInBlock = false;
        m_chunked = false;
        return true;
    }
    if (trimmed(line).empty()) {
        // The end of one answer's headers: it is the final answer unless libcurl follows it.
        long code = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
        const bool redirect = code >= 300 && code < 400 && m_locationInBlock;
        if (code >= 200 && !redirect) {
            answerArrived();
        }
        return m_phase != Phase::Refusing;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return true;
    }
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (equalsNoCase(name, "location") && !value.empty()) {
        m_locationInBlock = true;
    } else if (equalsNoCase(name, "x-yandex-captcha") && equalsNoCase(value, "captcha")) {
        m_getter.captcha = true;
    } else if (equalsNoCase(name, "transfer-encoding")) {
        // "chunked" is always the last coding named; libcurl reads the chunks.
        const std::string_view last = trimmed(value.substr(value.rfind(',') + 1));
        m_chunked = equalsNoCase(last, "chunked");
    }
    return true;
}

void Request::answerArrived() {
    if (m_arrived || m_getter.aborted) {
        return;
    }
    m_arrived = true;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_outcome.status);
    const char* type = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        m_outcome.contentType = type;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
        m_outcome.announced = static_cast<std::uint64_t>(length);
    }
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK &&
        retryAfter > 0) {
        m_outcome.retryAfterSeconds = static_cast<long>(retryAfter);
    }
    // The file name is taken only now, so that no answer leaves no file behind.
    m_fileName = m_getter.fileNameSource ? m_getter.fileNameSource() : std::string();
    if (m_fileName.empty()) {
        m_phase = Phase::Memory;
    } else if (m_outcome.status < 200 || m_outcome.status > 299) {
        refuse(Failure::HttpStatus); // an error page is never kept as a picture
    } else if (m_outcome.announced && *m_outcome.announced > m_getter.limits.maxFileBytes) {
        refuse(Failure::TooLargePicture); // before any byte of it is taken
    } else {
        m_phase = Phase::Sniffing;
    }
}

// Decides from the leading bytes held so far; a picture's file is created and they go into it.
bool Request::sniff(bool complete) {
    switch (pictureSignature(m_body, complete)) {
    case PictureSignature::NeedMore:
        return true;
    case PictureSignature::NotPicture:
        refuse(Failure::NotPicture);
        return false;
    case PictureSignature::Picture:
        break;
    }
    switch (m_file.create(m_fileName)) {
    case TargetFile::Created::Yes:
        m_phase = Phase::Writing;
        break;
    case TargetFile::Created::NameTaken:
        refuse(Failure::NameTaken);
        return false;
    case TargetFile::Created::Failed:
        m_outcome.systemError = m_file.error();
        refuse(Failure::FileError);
        return false;
    }
    const bool written = keepInFile(m_body);
    m_body.clear();
    return written;
}

bool Request::keepInFile(std::string_view data) {
    m_end.take(data);
    if (m_file.write(data)) {
        return true;
    }
    m_outcome.systemError = m_file.error();
    refuse(Failure::FileError);
    return false;
}

// Whether the body so far, ending with `part`, shows a picture below the minimum size.
bool Request::showsTooSmall(std::string_view part) {
    if (!m_getter.minimumSize || m_header.state() != PictureHeaderSize::State::NotYetKnown ||
        m_header.feed(part) != PictureHeaderSize::State::Known) {
        return false;
    }
    const PictureSize size = m_header.size();
    m_outcome.pictureSize = size;
    return size.width < m_getter.minimumSize->width || size.height < m_getter.minimumSize->height;
}

// The outcome is decided: the transfer ends, and the body takes nothing more.
void Request::refuse(Failure failure) {
    if (!m_decided) {
        m_decided = true;
        m_outcome.failure = failure;
    }
    m_phase = Phase::Refusing;
}

// Decides the outcome from how the transfer ended, and what stays on disk.
void Request::settle(CURLcode result) {
    if (m_getter.aborted) {
        refuse(Failure::Stopped);
    }
    if (!m_decided) {
        if (!m_arrived) {
            m_outcome.failure = failureBeforeAnswer(result);
            long osError = 0;
            if (m_easy != nullptr &&
                curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError) == CURLE_OK) {
                m_outcome.systemError = static_cast<int>(osError);
            }
            if (result != CURLE_OK && result != CURLE_ABORTED_BY_CALLBACK) {
                m_outcome.detail = curl_easy_strerror(result);
            }
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            m_outcome.failure = Failure::TimedOut;
        } else if (result != CURLE_OK ||
                   (m_outcome.announced && m_outcome.received < *m_outcome.announced)) {
            m_outcome.failure = Failure::CutOff;
        } else if (m_phase != Phase::Sniffing || sniff(true)) {
            m_outcome.failure = pictureEnded();
        }
        m_decided = true;
    }
    // A stopped download keeps what it received; any other failure keeps nothing.
    if (m_outcome.failure == Failure::None || m_outcome.failure == Failure::Stopped) {
        m_outcome.fileKept = m_file.created();
        m_file.close();
    } else {
        m_file.remove();
    }
}

// Whether the transport marked the end of the body, so that the connection's close did not
// merely end it: its Content-Length was met, its last chunk came, or its HTTP/2 stream ended.
bool Request::endMarked() const {
    long version = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_VERSION, &version);
    return m_outcome.announced.has_value() || m_chunked || version >= CURL_HTTP_VERSION_2_0;
}

// A transfer that ended well: a picture counts only when its format's end has arrived.
Failure Request::pictureEnded() {
    if (m_phase != Phase::Writing) {
        return Failure::None; // memory mode takes any body
    }
    const bool marked = endMarked();
    m_outcome.pictureFormat = m_end.format();
    switch (m_end.verdict(marked)) {
    case PictureEnd::Verdict::Whole:
        return Failure::None;
    case PictureEnd::Verdict::Broken:
        return Failure::NotPicture;
    case PictureEnd::Verdict::Short:
        // Libcurl drops bytes past a Content-Length: a body whose length was met ends short
        // for good; one ended by a closed connection may come whole when asked again.
        return marked ? Failure::Unfinished : Failure::CutOff;
    }
    return Failure::NotPicture;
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

void THIHTTP_Get::setLimits(const TransferLimits& limits) {
    m_impl->limits = limits;
}

const TransferLimits& THIHTTP_Get::limits() const {
    return m_impl->limits;
}

void THIHTTP_Get::setMinimumSize(std::optional<PictureSize> size) {
    m_impl->minimumSize = size;
}

void THIHTTP_Get::setCaFile(std::string path) {
    m_impl->caFile = std::move(path);
}

const HttpOutcome& THIHTTP_Get::outcome() const {
    return m_impl->outcome;
}

void THIHTTP_Get::setCookieFile(std::string path) {
    m_impl->cookieFile = std::move(path);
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
