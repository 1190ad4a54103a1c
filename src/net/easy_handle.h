// The libcurl easy handle of one GET: the options it is given, and what its result codes mean
// for a request that got no answer.
#pragma once

#include <curl/curl.h>

#include <string>

#include "net/http_outcome.h"

namespace lovidar {

// What a request's easy handle is set up with besides its address.
struct EasySetup {
    const std::string& caFile;     // extra trusted CA bundle; empty: the system store only
    const std::string& cookieFile; // read-only cookies; empty: no cookie engine
    curl_write_callback onBody;
    curl_write_callback onHeader;
    void* callbackData; // given to both callbacks
};

// Sets up `easy` to GET `address` (put into its wire form here); false when libcurl refused
// an option.
bool setUpEasyHandle(CURL* easy, const std::string& address, const EasySetup& setup);

// The failure of a request whose transfer ended with `code` before any answer arrived.
HttpOutcome::Failure failureBeforeAnswer(CURLcode code);

} // namespace lovidar
