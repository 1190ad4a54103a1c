// Builds results pages of the current layout: the page state JSON, HTML-escaped into the
// "data-state" attribute of one element.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lovidar::testing {

struct Image {
    std::string url;
    int w;
    int h;
};

inline std::string imagesJson(const std::vector<Image>& images) {
    std::string s = "[";
    for (const Image& image : images) {
        s += (s.size() > 1 ? "," : "") + std::string(R"({"url":")") + image.url + R"(","w":)" +
             std::to_string(image.w) + R"(,"h":)" + std::to_string(image.h) +
             R"(,"fileSizeInBytes":12345})";
    }
    return s + "]";
}

// One member of the entities object; origUrl is left out when it has no value.
inline std::string entityJson(const std::string& id, const std::optional<std::string>& origUrl,
                              const std::vector<Image>& dups, const std::vector<Image>& preview) {
    std::string s =
        "\"" + id + R"(":{"id":")" + id + R"(","snippet":{"title":"it's <b>cats</b> & dogs"},)";
    if (origUrl) {
        s += R"("origUrl":")" + *origUrl + "\",";
    }
    return s + R"("viewerData":{"dups":)" + imagesJson(dups) + R"(,"preview":)" +
           imagesJson(preview) + R"(,"thumb":{"url":"//thumb"}}})";
}

inline std::string stateJson(const std::vector<std::string>& entities) {
    std::string list;
    for (const std::string& entity : entities) {
        list += (list.empty() ? "" : ",") + entity;
    }
    return R"({"location":"/images/search/?text=cats","initialState":{"serpList":{"items":{"entities":{)" +
           list + R"(},"itemsIds":["x"]},"isFetching":false},"user":{"region":213}}})";
}

inline std::string htmlEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

inline std::string statePage(const std::string& state) {
    return R"(<!DOCTYPE html><html><head><title>cats</title></head><body>)"
           R"(<div class="Root" id="ImagesApp-1" data-state=")" +
           htmlEscape(state) + R"("></div><script>var x="y";</script></body></html>)";
}

} // namespace lovidar::testing
