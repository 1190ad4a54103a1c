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

// One member of the entities object; origUrl and the thumbnail are left out when they have
// no value.
inline std::string entityJson(const std::string& id, const std::optional<std::string>& origUrl,
                              const std::vector<Image>& dups, const std::vector<Image>& preview,
                              const std::optional<std::string>& thumb = std::nullopt) {
    std::string s =
        "\"" + id + R"(":{"id":")" + id + R"(","snippet":{"title":"it's <b>cats</b> & dogs"},)";
    if (origUrl) {
        s += R"("origUrl":")" + *origUrl + "\",";
    }
    s += R"("viewerData":{"dups":)" + imagesJson(dups) + R"(,"preview":)" + imagesJson(preview);
    if (thumb) {
        s += R"(,"thumb":{"url":")" + *thumb + R"("})";
    }
    return s + "}}";
}

inline std::string stateJson(const std::vector<std::string>& entities) {
    std::string list;
    for (const std::string& entity : entities) {
        list += (list.empty() ? "" : ",") + entity;
    }
    return R"({"location":"/images/search/?text=cats","initialState":{"serpList":{"items":{"entities":{)" +
           list + R"(},"itemsIds":["x"]},"isFetching":false},"user":{"region":213}}})";
}

// A result as today's pages carry it; each source of a candidate may be absent.
struct Result {
    std::string id;
    std::optional<std::string> imgHref = {};
    std::optional<std::string> origUrl = {};
    std::vector<Image> dups = {};
    std::vector<Image> preview = {};
    std::optional<std::string> image = {};    // the service's thumbnail, a string
    std::optional<std::string> thumbUrl = {}; // viewerData.thumb.url
};

inline std::string resultJson(const Result& r) {
    const auto member = [](const char* name, const std::optional<std::string>& value) {
        return value ? "\"" + std::string(name) + "\":\"" + *value + "\"," : std::string();
    };
    std::string viewer = member("img_href", r.imgHref);
    if (!r.dups.empty()) {
        viewer += R"("dups":)" + imagesJson(r.dups) + ",";
    }
    if (!r.preview.empty()) {
        viewer += R"("preview":)" + imagesJson(r.preview) + ",";
    }
    if (r.thumbUrl) {
        viewer += R"("thumb":{"url":")" + *r.thumbUrl + R"(","w":320,"h":240},)";
    }
    return "\"" + r.id + R"(":{"id":")" + r.id + R"(","pos":0,)" + member("origUrl", r.origUrl) +
           member("image", r.image) +
           R"("snippet":{"title":"Cats","text":"see \"img_href\" <b>here</b>"},"viewerData":{)" +
           viewer + R"("counterPath":"thumb"}})";
}

// Today's page state: {"initialState": ...} with the results among other parts of the
// page; keys, when given, is the JSON value of items.keys.
inline std::string todayState(const std::vector<Result>& results,
                              const std::optional<std::string>& keys = std::nullopt) {
    std::string entities;
    for (const Result& r : results) {
        entities += (entities.empty() ? "" : ",") + resultJson(r);
    }
    return R"({"initialState":{"header":{"logo":"//yastatic.net/logo.svg"},"serpList":{)"
           R"("isFetching":false,"items":{)" +
           (keys ? R"("keys":)" + *keys + "," : std::string()) + R"("entities":{)" + entities +
           R"(}}},"footer":{"links":[]}},"location":"/images/search?text=cats"})";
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

// Today's page: the results state behind two other elements' states (the first mentions
// "img_href", the second even "serpList" in another shape) and before a third.
inline std::string todayPage(const std::string& state) {
    const std::string user = R"({"user":{"avatar":{"img_href":"https://avatars.example/u.jpg"}}})";
    const std::string related =
        R"({"related":{"serpList":{"items":{"entities":{"r":{"origUrl":"https://rel/1.jpg"}}}}}})";
    return R"(<!DOCTYPE html><html><head><title>cats</title></head><body>)"
           R"(<header class="Header" data-state=")" +
           htmlEscape(user) + R"("></header><div class="Related" data-state=')" +
           htmlEscape(related) + R"('></div><div class="Root" id="ImagesApp-r1" data-state=")" +
           htmlEscape(state) +
           R"("></div><footer data-state="{&quot;links&quot;:[]}"></footer></body></html>)";
}

} // namespace lovidar::testing
