// Reading the page state JSON of the current results page layout.
#include "extract/serp_state.h"

#include "extract/html_entities.h"
#include "extract/marker_search.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <optional>

namespace lovidar {

namespace {

using Json = nlohmann::ordered_json; // keeps the entities in page order
constexpr auto npos = std::string_view::npos;
constexpr std::string_view kStatePrefix = R"({"location":"/images/search/)";

// A page state needs about ten levels; the parser keeps a stack entry per level, so deeper text
// is refused before parsing.
constexpr int kMaxNesting = 512;

bool nestingWithin(std::string_view json, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit) {
                return false;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// Keeps only the members on the way to the images, so a large state costs little memory.
// `depth` is the nesting level of the object that holds the key, counted from 1 at the root.
bool keepKey(int depth, const std::string& key) {
    switch (depth) {
    case 1:
        return key == "initialState";
    case 2:
        return key == "serpList";
    case 3:
        return key == "items";
    case 4:
        return key == "entities";
    case 5:
        return true; // one member per result
    case 6:
        return key == "origUrl" || key == "viewerData";
    case 7:
        return key == "preview" || key == "dups";
    case 9:
        return key == "url" || key == "w" || key == "h";
    default:
        return false;
    }
}

double dimension(const Json& image, const char* key) {
    const auto it = image.find(key);
    if (it == image.end() || !it->is_number()) {
        return 0;
    }
    const double value = it->get<double>();
    return std::isfinite(value) && value > 0 ? value : 0;
}

const std::string* nonEmptyString(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return nullptr;
    }
    return &it->get_ref<const std::string&>();
}

// The first of the equally large images wins, looking at "dups" before "preview".
const std::string* largestImageUrl(const Json& entity) {
    const auto viewerData = entity.find("viewerData");
    if (viewerData == entity.end() || !viewerData->is_object()) {
        return nullptr;
    }
    const std::string* best = nullptr;
    double bestArea = -1;
    for (const char* list : {"dups", "preview"}) {
        const auto images = viewerData->find(list);
        if (images == viewerData->end() || !images->is_array()) {
            continue;
        }
        for (const Json& image : *images) {
            const std::string* url = image.is_object() ? nonEmptyString(image, "url") : nullptr;
            const double area = url ? dimension(image, "w") * dimension(image, "h") : 0;
            if (url && area > bestArea) {
                best = url;
                bestArea = area;
            }
        }
    }
    return best;
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The decoded value of the first "data-state" attribute that holds a search page state.
std::optional<std::string> findStateJson(std::string_view pageText) {
    static const MarkerSearch attribute("data-state=");
    std::size_t at = attribute.find(pageText, 0);
    while (at != npos) {
        const std::size_t valueStart = at + attribute.marker().size() + 1;
        if (valueStart > pageText.size()) {
            break;
        }
        const char quote = pageText[valueStart - 1];
        std::size_t next = valueStart;
        if (quote == '"' || quote == '\'') {
            const std::size_t valueEnd = pageText.find(quote, valueStart);
            if (valueEnd == npos) {
                break;
            }
            std::string value =
                decodeHtmlEntities(pageText.substr(valueStart, valueEnd - valueStart));
            if (value.starts_with(kStatePrefix)) {
                return value;
            }
            next = valueEnd + 1;
        }
        at = attribute.find(pageText, next);
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> serpStateAddresses(std::string_view stateJson) {
    if (!nestingWithin(stateJson, kMaxNesting)) {
        return {};
    }
    const Json::parser_callback_t keepWayToImages =
        [](int depth, nlohmann::json::parse_event_t event, Json& parsed) {
            return event != nlohmann::json::parse_event_t::key ||
                   keepKey(depth, parsed.get_ref<const std::string&>());
        };
    const Json state = Json::parse(stateJson.begin(), stateJson.end(), keepWayToImages,
                                   /*allow_exceptions=*/false);
    if (state.is_discarded()) {
        return {};
    }
    const Json* entities = &state;
    for (const char* key : {"initialState", "serpList", "items", "entities"}) {
        entities = member(*entities, key);
        if (entities == nullptr) {
            return {};
        }
    }
    if (!entities->is_object()) {
        return {};
    }
    std::vector<std::string> addresses;
    for (const auto& [id, entity] : entities->items()) {
        if (!entity.is_object()) {
            continue;
        }
        const std::string* address = nonEmptyString(entity, "origUrl");
        if (address == nullptr) {
            address = largestImageUrl(entity);
        }
        if (address != nullptr) {
            addresses.push_back(*address);
        }
    }
    return addresses;
}

void parseSerpStatePage(std::string_view pageText, const AddressSink& deliver) {
    const std::optional<std::string> stateJson = findStateJson(pageText);
    if (!stateJson) {
        return;
    }
    for (std::string& address : serpStateAddresses(*stateJson)) {
        deliver(std::move(address));
    }
}

} // namespace lovidar
