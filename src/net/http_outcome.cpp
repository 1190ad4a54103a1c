// Judging and describing how a request ended.
#include "net/http_outcome.h"

#include <cctype>
#include <chrono>
#include <cstring>
#ifdef _WIN32
#include <winerror.h>
#endif

namespace lovidar {

namespace {

using Failure = HttpOutcome::Failure;

#ifdef _WIN32
// Windows tells socket failures by codes of its own, which its C runtime cannot describe.
const char* socketErrorText(int error) {
    switch (error) {
    case WSAECONNREFUSED:
        return "Connection refused";
    case WSAECONNRESET:
        return "Connection reset by peer";
    case WSAECONNABORTED:
        return "Software caused connection abort";
    case WSAETIMEDOUT:
        return "Connection timed out";
    case WSAENETUNREACH:
        return "Network is unreachable";
    case WSAEHOSTUNREACH:
        return "No route to host";
    case WSAENETDOWN:
        return "Network is down";
    case WSAEADDRNOTAVAIL:
        return "Cannot assign requested address";
    default:
        return nullptr;
    }
}
#endif

// "Connection refused" as a reason inside a line: "connection refused".
std::string systemText(int error) {
#ifdef _WIN32
    const char* socketText = socketErrorText(error);
    std::string text = socketText != nullptr ? socketText : std::strerror(error);
#else
    std::string text = std::strerror(error);
#endif
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

std::string mediaType(const std::string& contentType) {
    const std::string type = contentType.substr(0, contentType.find(';'));
    const auto first = type.find_first_not_of(' ');
    const auto last = type.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
}

std::string cutOffText(const HttpOutcome& o, const char* after, const char* of, const char* bytes) {
    std::string text = after + std::to_string(o.received);
    if (o.announced) {
        text += of + std::to_string(*o.announced);
    }
    return text + bytes;
}

// The units of the limits' texts, in English and in Russian.
struct Units {
    const char* bytes;
    const char* kib;
    const char* mib;
    const char* perSecond;
    const char* ms;
    const char* s;
    const char* min;
};
constexpr Units kEnglish{"bytes", "KiB", "MiB", "/s", "ms", "s", "min"};
constexpr Units kRussian{"байт", "КиБ", "МиБ", "/с", "мс", "с", "мин"};

// "256 MiB", "1 KiB", "1000 bytes".
std::string sizeText(std::uint64_t bytes, const Units& units) {
    constexpr std::uint64_t kKiB = 1024;
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) {
        return std::to_string(bytes / (kKiB * kKiB)) + " " + units.mib;
    }
    if (bytes >= kKiB && bytes % kKiB == 0) {
        return std::to_string(bytes / kKiB) + " " + units.kib;
    }
    return std::to_string(bytes) + " " + units.bytes;
}

// "10 min", "30 s", "250 ms".
std::string durationText(std::chrono::milliseconds duration, const Units& units) {
    const auto ms = duration.count();
    if (ms >= 60000 && ms % 60000 == 0) {
        return std::to_string(ms / 60000) + " " + units.min;
    }
    if (ms >= 1000 && ms % 1000 == 0) {
        return std::to_string(ms / 1000) + " " + units.s;
    }
    return std::to_string(ms) + " " + units.ms;
}

std::string floorText(const TransferLimits& limits, const Units& units) {
    return sizeText(limits.floorBytesPerSecond, units) + units.perSecond;
}

// ": 4000x100", or nothing.
std::string pictureSizeText(const HttpOutcome& o) {
    if (!o.pictureSize) {
        return {};
    }
    return ": " + std::to_string(o.pictureSize->width) + "x" +
           std::to_string(o.pictureSize->height);
}

} // namespace

bool HttpOutcome::transient() const {
    switch (failure) {
    case Failure::NoConnection:
    case Failure::TimedOut:
    case Failure::CutOff:
        return true;
    case Failure::None: // memory mode takes an error page as its body
    case Failure::HttpStatus:
        return status == 408 || status == 425 || status == 429 || status == 500 || status == 502 ||
               status == 503 || status == 504;
    default:
        return false;
    }
}

std::string describeFailure(const HttpOutcome& o) {
    switch (o.failure) {
    case Failure::None:
        return o.status >= 200 && o.status <= 299 ? std::string()
                                                  : "HTTP " + std::to_string(o.status);
    case Failure::NotFetched:
        return "not an http or https address";
    case Failure::UnknownHost:
        return "unknown host";
    case Failure::NoConnection:
        return o.systemError != 0 ? systemText(o.systemError) : "no connection";
    case Failure::TimedOut:
        return "timed out";
    case Failure::TooSlow:
        return "too slow: less than " + floorText(o.limits, kEnglish) + " over " +
               durationText(o.limits.floorWindow, kEnglish);
    case Failure::Overdue:
        return "not finished after " + durationText(o.limits.deadline, kEnglish);
    case Failure::SecureChannel:
        return o.detail.empty() ? "secure connection failed"
                                : "secure connection failed: " + o.detail;
    case Failure::TooManyRedirects:
        return "too many redirects";
    case Failure::NoAnswer:
        return o.detail.empty() ? "no answer" : "no answer: " + o.detail;
    case Failure::CutOff:
        return cutOffText(o, "cut off after ", " of ", " bytes");
    case Failure::TooLarge:
        return "cut off after " + std::to_string(o.received) + " bytes: larger than allowed";
    case Failure::HttpStatus:
        return "HTTP " + std::to_string(o.status);
    case Failure::TooLargePicture: {
        const std::string allowed = sizeText(o.limits.maxFileBytes, kEnglish) + " allowed";
        if (o.received == 0 && o.announced) {
            return "announced " + std::to_string(*o.announced) + " bytes, more than the " + allowed;
        }
        return "larger than the " + allowed;
    }
    case Failure::Unfinished:
        return "incomplete " + o.pictureFormat + ": no end after " + std::to_string(o.received) +
               " bytes";
    case Failure::NotPicture: {
        const std::string type = mediaType(o.contentType);
        if (o.received == 0) {
            return "empty, not a picture";
        }
        if (!o.pictureFormat.empty()) {
            return "not a picture: a broken " + o.pictureFormat;
        }
        if (o.gzipBody) {
            return "not a picture: gzip-compressed, as .svgz files are";
        }
        return type.empty() ? "not a picture" : "not a picture: " + type;
    }
    case Failure::TooSmall:
        return "too small" + pictureSizeText(o);
    case Failure::NameTaken:
        return "name taken";
    case Failure::FileError:
        return systemText(o.systemError);
    case Failure::Stopped:
        return "stopped";
    }
    return "failed";
}

std::string describeFailureRu(const HttpOutcome& o) {
    switch (o.failure) {
    case Failure::None:
        return o.status >= 200 && o.status <= 299 ? std::string()
                                                  : "HTTP " + std::to_string(o.status);
    case Failure::NotFetched:
        return "адрес не http и не https";
    case Failure::UnknownHost:
        return "неизвестный узел";
    case Failure::NoConnection:
        return "нет соединения";
    case Failure::TimedOut:
        return "время ожидания истекло";
    case Failure::TooSlow:
        return "слишком медленно: меньше " + floorText(o.limits, kRussian) + " за " +
               durationText(o.limits.floorWindow, kRussian);
    case Failure::Overdue:
        return "не закончилась за " + durationText(o.limits.deadline, kRussian);
    case Failure::SecureChannel:
        return "не удалось установить защищённое соединение";
    case Failure::TooManyRedirects:
        return "слишком много перенаправлений";
    case Failure::NoAnswer:
        return "нет ответа";
    case Failure::CutOff:
        return cutOffText(o, "оборвалась после ", " из ", " байт");
    case Failure::TooLarge:
        return "оборвана после " + std::to_string(o.received) + " байт: слишком большая";
    case Failure::HttpStatus:
        return "HTTP " + std::to_string(o.status);
    case Failure::TooLargePicture:
        return "больше допустимых " + sizeText(o.limits.maxFileBytes, kRussian);
    case Failure::Unfinished:
        return "неполная картинка " + o.pictureFormat;
    case Failure::NotPicture:
        return o.gzipBody ? "не картинка: сжата gzip, как файлы .svgz" : "не картинка";
    case Failure::TooSmall:
        return "слишком маленькая" + pictureSizeText(o);
    case Failure::NameTaken:
        return "имя файла занято";
    case Failure::FileError:
        return std::strerror(o.systemError);
    case Failure::Stopped:
        return "остановлена";
    }
    return "ошибка";
}

} // namespace lovidar
