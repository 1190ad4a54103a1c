// What an HTTP getter keeps between its requests: its sources, notices and settings, the flags
// other threads set, and the latest request's outcome.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/http_getter.h"
#include "net/http_outcome.h"
#include "net/picture_header_size.h"
#include "net/transfer_limits.h"

namespace lovidar {

struct GetterState {
    std::function<std::string()> addressSource;
    std::function<std::string()> fileNameSource;
    HttpGetter::Notices notices;
    std::string caFile;
    std::string cookieFile;
    TransferLimits limits;
    std::optional<PictureSize> minimumSize;
    std::optional<PostBody> post;
    std::vector<std::string> headers;
    std::function<void(std::uint64_t, std::uint64_t)> sendProgress;

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> aborted{false};
    std::atomic<bool> captcha{false};
    HttpOutcome outcome;      // the latest request's; written only by the thread that runs it
    std::string finalAddress; // written by the request, read from its body notice on
    // Where a POST's answer redirected to: the getter then asks for it with a GET.
    std::string redirectAfterPost;

    std::mutex multiLock;
    CURLM* multi = nullptr; // guarded by multiLock; set only while a transfer runs
};

} // namespace lovidar
