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

std::string cutOffText(const HttpOutcome& o) {
    std::string text = "cut off after " + std::to_string(o.received);
    if (o.announced) {
        text += " of " + std::to_string(*o.announced);
    }
    return text + " bytes";
}

std::string sizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB"};
    const SizeInUnits size = sizeInUnits(bytes);
    return std::to_string(size.count) + " " + kUnits[static_cast<int>(size.unit)];
}

std::string durationText(std::chrono::milliseconds duration) {
    static constexpr const char* kUnits[] = {"ms", "s", "min"};
    const DurationInUnits length = durationInUnits(duration);
    return std::to_string(length.count) + " " + kUnits[static_cast<int>(length.unit)];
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

SizeInUnits sizeInUnits(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024;
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0)
        return {bytes / (kKiB * kKiB), SizeInUnits::Unit::MiB};
    if (bytes >= kKiB && bytes % kKiB == 0)
        return {bytes / kKiB, SizeInUnits::Unit::KiB};
    return {bytes, SizeInUnits::Unit::Bytes};
}

DurationInUnits durationInUnits(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    if (ms >= 60000 && ms % 60000 == 0)
        return {ms / 60000, DurationInUnits::Unit::Minutes};
    if (ms >= 1000 && ms % 1000 == 0)
        return {ms / 1000, DurationInUnits::Unit::Seconds};
    return {ms, DurationInUnits::Unit::Milliseconds};
}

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
        return "too slow: less than " + sizeText(o.limits.floorBytesPerSecond) + "/s over " +
               durationText(o.limits.floorWindow);
    case Failure::Overdue:
        return "not finished after " + durationText(o.limits.deadline);
    case Failure::SecureChannel:
        return o.detail.empty() ? "secure connection failed"
                                : "secure connection failed: " + o.detail;
    case Failure::TooManyRedirects:
        return "too many redirects";
    case Failure::NoAnswer:
        return o.detail.empty() ? "no answer" : "no answer: " + o.detail;
    case Failure::CutOff:
        return cutOffText(o);
    case Failure::TooLarge:
        return "cut off after " + std::to_string(o.received) + " bytes: larger than allowed";
    case Failure::HttpStatus:
        return "HTTP " + std::to_string(o.status);
    case Failure::TooLargePicture: {
        const std::string allowed = sizeText(o.limits.maxFileBytes) + " allowed";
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

} // namespace lovidar
