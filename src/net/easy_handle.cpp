// The libcurl easy handle of one request: the options it is given, and what its result codes
// mean for a request that got no answer.
#include "net/easy_handle.h"

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "net/http_global.h"
#include "net/wire_address.h"

namespace lovidar {

namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 5.1; rv:52.0) Gecko/20100101 Firefox/52.0";
constexpr long kConnectSeconds = 30;
constexpr long kMaxRedirects = 20;
constexpr long kReceiveBuffer = 64 * 1024;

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

// The body of a POST, and the header lines it adds to `parts`' list.
bool setUpPost(CURL* easy, const PostBody& post, EasyParts& parts) {
    // A browser sends its form at once; waiting for "100 Continue" would cost a second with
    // servers that never send it.
    if (!parts.addHeader("Expect:")) {
        return false;
    }
    if (post.form == PostBody::Form::Raw) {
        // Copied: the getter's body may change while a notice runs.
        return parts.addHeader("Content-Type: " + post.contentType) &&
               curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(post.bytes.size())) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, post.bytes.data()) == CURLE_OK;
    }
    parts.form = curl_mime_init(easy);
    curl_mimepart* field = parts.form != nullptr ? curl_mime_addpart(parts.form) : nullptr;
    return field != nullptr && curl_mime_name(field, post.fieldName.c_str()) == CURLE_OK &&
           curl_mime_filename(field, post.fileName.c_str()) == CURLE_OK &&
           curl_mime_type(field, post.contentType.c_str()) == CURLE_OK &&
           curl_mime_data(field, post.bytes.data(), post.bytes.size()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_MIMEPOST, parts.form) == CURLE_OK;
}

} // namespace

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

bool setUpEasyHandle(CURL* easy, const std::string& address, const EasySetup& setup) {
    const std::string wire = wireAddress(address);
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, wire.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // libcurl would POST again after a 307 or 308: the getter follows a POST's redirect itself.
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, setup.post ? 0L : 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // An abort (the slot button, exit, Ctrl-C) never waits for a name look-up in progress:
    // libcurl lets its resolver thread finish on its own instead of joining it.
    ok = ok && curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openSocket) == CURLE_OK;
    // The speed floor and the deadline are watched by the transfer's own loop, which tells
    // them apart from a connection that does not open in time.
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, setup.onBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, setup.callbackData) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, setup.onHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, setup.callbackData) == CURLE_OK;
    if (void* share = HttpGlobal::shareHandle()) {
        ok = ok && curl_easy_setopt(easy, CURLOPT_SHARE, share) == CURLE_OK;
    }
    if (!setup.caFile.empty()) {
        // CAINFO replaces the default bundle; the system store stays in use through CAPATH.
        ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, setup.caFile.c_str()) == CURLE_OK;
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info != nullptr && info->capath != nullptr) {
            ok = ok && curl_easy_setopt(easy, CURLOPT_CAPATH, info->capath) == CURLE_OK;
        }
    }
    if (!setup.cookieFile.empty()) {
        // Read only: without CURLOPT_COOKIEJAR nothing is ever written back, and what a
        // server sets lives only as long as this request's handle.
        ok = ok && curl_easy_setopt(easy, CURLOPT_COOKIEFILE, setup.cookieFile.c_str()) == CURLE_OK;
    }
    // Otherwise no cookie engine; no credentials, no Accept-Encoding: cookies are not kept,
    // nobody is offered a login, and the body arrives as the server sent it.
    if (setup.post != nullptr) {
        ok = ok && setUpPost(easy, *setup.post, setup.parts);
    }
    for (const std::string& line : setup.headers) {
        ok = ok && setup.parts.addHeader(line);
    }
    if (setup.parts.headers != nullptr) {
        ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, setup.parts.headers) == CURLE_OK;
    }
    return ok;
}

} // namespace lovidar
