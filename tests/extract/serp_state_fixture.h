// Builds results pages of the current layout: the page state JSON, HTML-escaped into the
// "data-state" attribute of one element; a text search or a search by picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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

// As encodeURIComponent writes a value into an address.
inline std::string uriComponent(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') ||
            std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// The searched picture and the service's id of the search, as a by-picture page carries them.
inline const std::string kSearchedPicture = "https://example.org/cats/ginger cat.jpg";
inline const std::string kCbirId = "4238472/Wj3yZ1LqRk9mPqs0aZbFhQ";

// A picture like the searched one: `original` is given through the viewer link's img_url
// (none: a link without it); the thumbnail stands as the service writes it, "//avatars...".
// Emoji are written as their UTF-8 bytes, which the Windows build's code page cannot hold.
struct Similar {
    std::optional<std::string> original;
    std::string thumbnail;
    std::string title = "Рыжий кот на подоконнике \xF0\x9F\x90\xB1";
};

// A copy of the searched picture on another site.
struct Site {
    std::string original;
    int width;
    int height;
    std::string thumbnail;
    std::string title = "Кот — фото \xF0\x9F\x98\xBA";
};

inline std::string similarJson(const Similar& s, int n) {
    std::string link = "/images/search?";
    if (s.original) {
        link += "img_url=" + uriComponent(*s.original) + "&";
    }
    link += "cbir_id=" + kCbirId + "&rpt=imageview&url=" + uriComponent(kSearchedPicture) +
            "&cbir_page=similar&pos=" + std::to_string(n);
    return R"({"imageUrl":")" + s.thumbnail + R"(","width":320,"height":213,"title":")" + s.title +
           R"(","linkUrl":")" + link + R"("})";
}

inline std::string siteJson(const Site& s) {
    return R"({"title":")" + s.title +
           R"(","description":"Рыжий кот смотрит в окно. Обои на рабочий стол","url":"https://site.example/page?id=7","domain":"site.example",)"
           R"("thumb":{"url":")" +
           s.thumbnail + R"(","width":230,"height":153},"originalImage":{"url":")" + s.original +
           R"(","width":)" + std::to_string(s.width) + R"(,"height":)" + std::to_string(s.height) +
           "}}";
}

// A search by picture's landing page state: the results list empty and pending, the similar
// pictures and the copies found on sites beside it; `otherSizes` is the JSON object of
// cbirOtherSizes.items.
inline std::string byPictureState(
    const std::vector<Similar>& similar, const std::vector<Site>& sites,
    const std::vector<Site>& sitesList = {},
    const std::string& otherSizes = R"({"small_dups":[],"medium_dups":[],"large_dups":[]})") {
    const auto list = [](const auto& items, const auto& json) {
        std::string out = "[";
        int n = 0;
        for (const auto& item : items) {
            out += (n ? "," : "") + json(item, n);
            ++n;
        }
        return out + "]";
    };
    const auto site = [](const Site& s, int) { return siteJson(s); };
    return R"({"location":"/images/search?cbir_id=)" + kCbirId + R"(&rpt=imageview&url=)" +
           uriComponent(kSearchedPicture) +
           R"(","initialState":{"header":{"logo":"//yastatic.net/logo.svg"},"serpList":{)"
           R"("items":{"keys":[],"entities":{},"pending":true},"navi":{"next":"/images/search?cbir_id=)" +
           kCbirId + R"(&rpt=imageview&p=1"}},"cbirSimilar":{"thumbs":)" +
           list(similar, similarJson) + R"(},"cbirSites":{"sites":)" + list(sites, site) +
           R"(},"cbirSitesList":{"sites":)" + list(sitesList, site) +
           R"(},"cbirOtherSizes":{"items":)" + otherSizes + R"(},"footer":{"links":[]}}})";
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
