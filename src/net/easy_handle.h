// The libcurl easy handle of one request: the options it is given, and what its result codes
// mean for a request that got no answer.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

#include "net/http_getter.h"
#include "net/http_outcome.h"

namespace lovidar {

// What an easy handle is given that it uses until it is cleaned up: the form of a multipart
// POST and the list of header lines. Outlives the handle.
struct EasyParts {
    EasyParts() = default;
    ~EasyParts() {
        curl_mime_free(form);
        curl_slist_free_all(headers);
    }
    EasyParts(const EasyParts&) = delete;
    EasyParts& operator=(const EasyParts&) = delete;

    // Appends a header line; false when there was no memory for it.
    bool addHeader(const std::string& line) {
        curl_slist* longer = curl_slist_append(headers, line.c_str());
        if (longer != nullptr) {
            headers = longer;
        }
        return longer != nullptr;
    }

    curl_mime* form = nullptr;
    curl_slist* headers = nullptr;
};

// What a request's easy handle is set up with besides its address.
struct EasySetup {
    const std::string& caFile;     // extra trusted CA bundle; empty: the system store only
    const std::string& cookieFile; // read-only cookies; empty: no cookie engine
    curl_write_callback onBody;
    curl_write_callback onHeader;
    void* callbackData;                      // given to both callbacks
    const PostBody* post;                    // none: a GET
    const std::vector<std::string>& headers; // lines besides the usual ones
    EasyParts& parts;
};

// Sets up `easy` to GET or POST `address` (put into its wire form here); false when libcurl
// refused an option.
bool setUpEasyHandle(CURL* easy, const std::string& address, const EasySetup& setup);

// The failure of a request whose transfer ended with `code` before any answer arrived.
HttpOutcome::Failure failureBeforeAnswer(CURLcode code);

} // namespace lovidar
